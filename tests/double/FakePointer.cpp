/*
 * Simulates the mouse pointer, the Escape key and the audio output watch, with the test as the
 * source of events. Each watch call stores its callback in a shared slot and returns a
 * subscription whose destruction empties that slot. move(), pressEscape(), lose() and answer()
 * call whatever the slot holds at that moment. Subscriptions refer back to the fake that made
 * them, which must outlive them.
 */
#include "tests/double/FakePointer.h"

#include <sstream>

#include "tests/double/FakePlatform.h"

namespace fake {

class FakePointer::Watch : public platform::Subscription {
public:
    Watch(FakePointer& owner, std::shared_ptr<std::function<void(double, double)>> callback) : owner_(owner), callback_(std::move(callback)) {}
    ~Watch() override
    {
        // Compares identity, so an older watch that ends after a newer one has begun leaves the
        // newer callbacks in place. The unwatch line is journaled either way.
        if (owner_.watcher_ == callback_) {
            owner_.watcher_.reset();
            owner_.lost_.reset();
        }
        owner_.journal_.add("pointer.unwatchMotion");
    }

private:
    FakePointer& owner_;
    std::shared_ptr<std::function<void(double, double)>> callback_;
};

void FakePointer::hide()
{
    // Hiding is counted, not switched: two hide() calls need two show() calls to return to 0.
    ++hiddenCount;
    journal_.add("pointer.hide");
}

void FakePointer::show()
{
    --hiddenCount;
    journal_.add("pointer.show");
}

void FakePointer::holdBackMotion(bool on)
{
    // Only recorded; move() delivers motion whether or not this is set.
    motionHeldBack = on;
    journal_.add(on ? "pointer.holdBackMotion on" : "pointer.holdBackMotion off");
}

void FakePointer::warp(platform::Point target)
{
    // The motion callback is not told of a warp.
    position = target;
    std::ostringstream line;
    line << "pointer.warp " << target.x << "," << target.y;
    journal_.add(line.str());
}

std::unique_ptr<platform::Subscription> FakePointer::watchMotion(std::function<void(double, double)> onMotion,
                                                                std::function<void()> onLost)
{
    journal_.add("pointer.watchMotion");
    watcher_ = std::make_shared<std::function<void(double, double)>>(std::move(onMotion));
    lost_ = std::make_shared<std::function<void()>>(std::move(onLost));
    return std::make_unique<Watch>(*this, watcher_);
}

void FakePointer::move(double dx, double dy)
{
    // The local copy keeps the callback alive if it ends its own watch while running. The recorded
    // position does not change.
    if (auto watcher = watcher_) (*watcher)(dx, dy);
}

class FakePointer::EscapeWatch : public platform::Subscription {
public:
    EscapeWatch(FakePointer& owner, std::shared_ptr<std::function<void()>> callback) : owner_(owner), callback_(std::move(callback)) {}
    ~EscapeWatch() override
    {
        if (owner_.escape_ == callback_) owner_.escape_.reset();
        owner_.journal_.add("pointer.unwatchEscape");
    }

private:
    FakePointer& owner_;
    std::shared_ptr<std::function<void()>> callback_;
};

std::unique_ptr<platform::Subscription> FakePointer::watchEscape(std::function<void()> onEscape)
{
    journal_.add("pointer.watchEscape");
    escape_ = std::make_shared<std::function<void()>>(std::move(onEscape));
    return std::make_unique<EscapeWatch>(*this, escape_);
}

bool FakePointer::pressEscape()
{
    auto escape = escape_;
    // The result tells the test whether a watch took the key press.
    if (!escape) return false;
    (*escape)();
    return true;
}

void FakePointer::lose()
{
    journal_.add("pointer.lost");
    // The watch stays in place after the loss until its subscription is destroyed.
    if (auto lost = lost_) (*lost)();
}

class FakeAudioOutput::Watch : public platform::Subscription {
public:
    Watch(FakeAudioOutput& owner, std::shared_ptr<std::function<void(std::uint32_t)>> callback) : owner_(owner), callback_(std::move(callback)) {}
    ~Watch() override
    {
        if (owner_.reader_ == callback_) owner_.reader_.reset();
        owner_.journal_.add("audio.unwatch");
    }

private:
    FakeAudioOutput& owner_;
    std::shared_ptr<std::function<void(std::uint32_t)>> callback_;
};

std::unique_ptr<platform::Subscription> FakeAudioOutput::watchDefaultOutput(std::function<void(std::uint32_t)> read)
{
    journal_.add("audio.watch");
    // Nothing is read at once: the callback first runs when the test calls answer(), and again for
    // each further answer.
    reader_ = std::make_shared<std::function<void(std::uint32_t)>>(std::move(read));
    return std::make_unique<Watch>(*this, reader_);
}

void FakeAudioOutput::answer(std::uint32_t id)
{
    if (auto reader = reader_) (*reader)(id);
}

} // namespace fake
