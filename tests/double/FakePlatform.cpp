/*
 * Stands in for windows, pages, timers and background threads: most calls add a line to one shared
 * Journal, and the callbacks they carry are usually stored. A test then runs those on its own
 * stack, through advance() for timers, drain() or runNewest() for jobs, frame() for frames and
 * answerGraphics() for graphics requests. Time is a number moved by advance(), so runFor() costs
 * no real waiting. Quitting passes through end(), which tells the delegate once. The Journal is
 * held by reference and must outlive whatever writes to it.
 */
#include "tests/double/FakePlatform.h"

#include <algorithm>
#include <sstream>

namespace fake {

namespace {
// Default stream formatting keeps six significant digits and drops trailing zeros: 10.0 reads
// "10", 0.5 reads "0.5" and 1234567 reads "1.23457e+06".
std::string number(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}
std::string size(platform::Size s) { return number(s.width) + "x" + number(s.height); }
std::string color(platform::Color c)
{
    // Channels are scaled without rounding, so a red of 0.5 is written as 127.5; alpha is written
    // as it is.
    return "rgba(" + number(c.red * 255) + "," + number(c.green * 255) + "," + number(c.blue * 255) + "," +
           number(c.alpha) + ")";
}
} // namespace

bool Journal::contains(const std::string& line) const
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> Journal::startingWith(const std::string& prefix) const
{
    std::vector<std::string> out;
    // rfind from position 0 can match only at the start of the line. An empty prefix matches every
    // line.
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

void FakeUserContent::removeAllUserScripts()
{
    scripts.clear();
    journal_.add("content.removeAllUserScripts");
}

void FakeUserContent::addUserScript(const platform::UserScript& script)
{
    scripts.push_back(script);
    journal_.add(std::string("content.addUserScript ") +
                 (script.time == platform::InjectionTime::documentStart ? "start" : "end") +
                 (script.mainFrameOnly ? " main" : " all"));
}

void FakeUserContent::addMessageHandler(const std::string& name, std::shared_ptr<platform::MessageHandler> handler)
{
    // Registering a name again replaces the earlier handler.
    handlers[name] = std::move(handler);
    journal_.add("content.addMessageHandler " + name);
}

void FakeUserContent::post(const std::string& name, const JsonValue& body)
{
    // The nodes live in this local and the page value only points at them, so a handler must read
    // what it needs before didReceive() returns.
    PageData data;
    post(name, FakePageValue(data.from(body)));
}

void FakeUserContent::post(const std::string& name, const platform::PageValue& body)
{
    // A message for an unregistered name is dropped without a journal line.
    if (auto it = handlers.find(name); it != handlers.end()) it->second->didReceive(body);
}

void FakeWebView::setDebug(bool debug) { journal_.add(std::string("view.setDebug ") + (debug ? "true" : "false")); }
void FakeWebView::setAllowsMagnification(bool allow)
{
    journal_.add(std::string("view.setAllowsMagnification ") + (allow ? "true" : "false"));
}
void FakeWebView::setAllowsBackForwardGestures(bool allow)
{
    journal_.add(std::string("view.setAllowsBackForwardGestures ") + (allow ? "true" : "false"));
}
void FakeWebView::setDrawsBackground(bool draws)
{
    journal_.add(std::string("view.setDrawsBackground ") + (draws ? "true" : "false"));
}
void FakeWebView::setUnderPageBackground(platform::Color c) { journal_.add("view.setUnderPageBackground " + color(c)); }
void FakeWebView::load(const std::string& url, double timeoutSeconds)
{
    journal_.add("view.load " + url + " " + number(timeoutSeconds));
}
void FakeWebView::reportGraphics(std::function<void(const platform::GraphicsReport&)> done)
{
    journal_.add("view.reportGraphics");
    graphicsRequests.push_back(std::move(done));
}

void FakeWebView::answerGraphics(const platform::GraphicsReport& report)
{
    // Moved out first, so a callback that asks for another report joins the emptied list and waits
    // for the next answer instead of growing the list being walked.
    auto requests = std::move(graphicsRequests);
    graphicsRequests.clear();
    for (auto& done : requests) done(report);
}

void FakeWebView::evaluateScript(const std::string& source)
{
    evaluated.push_back(source);
    journal_.add("view.evaluate " + source);
}

platform::PageDialogAnswer FakeWebView::askDialog(const platform::PageDialog& dialog)
{
    if (auto d = delegate.lock()) return d->answerPageDialog(dialog);
    return {};
}

bool FakeWebView::askPermission(platform::PermissionKind kind)
{
    auto d = delegate.lock();
    return d && d->decidePermission(kind);
}

void FakeWindow::setTitle(const std::string& title) { journal_.add("window.setTitle " + title); }
void FakeWindow::setMinContentSize(platform::Size s) { journal_.add("window.setMinContentSize " + size(s)); }
void FakeWindow::setBackground(platform::Color c) { journal_.add("window.setBackground " + color(c)); }
void FakeWindow::center() { journal_.add("window.center"); }
void FakeWindow::setFrameAutosaveName(const std::string& name) { journal_.add("window.setFrameAutosaveName " + name); }
void FakeWindow::setContent(platform::WebView&) { journal_.add("window.setContent"); }
void FakeWindow::show(bool front) { journal_.add(std::string("window.show ") + (front ? "front" : "back")); }
void FakeWindow::makeFirstResponder(platform::WebView&) { journal_.add("window.makeFirstResponder"); }
void FakeWindow::toggleFullScreen()
{
    fullScreen = !fullScreen;
    journal_.add("window.toggleFullScreen");
}

class FakeToolkit::Handle : public platform::Timer {
public:
    explicit Handle(std::shared_ptr<PendingTimer> timer) : timer_(std::move(timer)) {}
    // Destroying the handle cancels the timer, so the caller must keep it for as long as the
    // action should still run.
    ~Handle() override { timer_->cancelled = true; }

private:
    std::shared_ptr<PendingTimer> timer_;
};

// There is no event loop: run() returns as soon as the launch callback does, with 0 unless exit()
// was called by then.
int FakeToolkit::run(std::function<void()> didFinishLaunching)
{
    journal_.add("toolkit.run");
    didFinishLaunching();
    return exitStatus.value_or(0);
}
void FakeToolkit::activate() { journal_.add("toolkit.activate"); }
void FakeToolkit::terminate()
{
    journal_.add("toolkit.terminate");
    // After the end the delegate is not asked again; end() then only cuts short a wait in
    // progress.
    if (ended) {
        end();
        return;
    }
    auto delegate = appDelegate.lock();
    // With no live delegate to object, the quit goes through. A reply other than now leaves the
    // application running until replyToShouldTerminate().
    if (!delegate || delegate->applicationShouldTerminate() == platform::TerminateReply::now) end();
    else awaitingReply = true;
}
void FakeToolkit::exit(int status)
{
    // The first status wins: exit(2) followed by exit(0) leaves 2, though both are journaled.
    if (!exitStatus) exitStatus = status;
    journal_.add("toolkit.exit " + std::to_string(status));
}

std::unique_ptr<platform::Window> FakeToolkit::createWindow(platform::Size contentSize)
{
    journal_.add("toolkit.createWindow " + size(contentSize));
    auto w = std::make_unique<FakeWindow>(journal_);
    // The caller owns the window; this pointer is valid only while the caller keeps it.
    window = w.get();
    return w;
}

std::unique_ptr<platform::Timer> FakeToolkit::schedule(double seconds, std::function<void()> action)
{
    journal_.add("toolkit.schedule " + number(seconds));
    auto timer = std::make_shared<PendingTimer>(PendingTimer{now_ + seconds, std::move(action)});
    timers_.push_back(timer);
    return std::make_unique<Handle>(timer);
}

void FakeToolkit::openURL(const std::string& url) { journal_.add("toolkit.openURL " + url); }

void FakeToolkit::launchURL(const std::string& url, LaunchDone done)
{
    // The same line as openURL() writes, so the journal does not tell the two apart. The callback
    // runs before this call returns.
    journal_.add("toolkit.openURL " + url);
    done(launchFailure);
}

void FakeToolkit::advance(double seconds)
{
    const double until = now_ + seconds;
    for (;;) {
        std::shared_ptr<PendingTimer> next;
        // The strict comparison lets the timer scheduled first win when two are due together. The
        // search restarts after each action, so a timer added by an action also fires here if it
        // is due by then.
        for (const auto& t : timers_)
            if (!t->cancelled && t->action && t->due <= until && (!next || t->due < next->due)) next = t;
        if (!next) break;
        // The clock shows the timer's own due time while its action runs: a 0.5 second timer set
        // by an action due at 1 falls due at 1.5, however far this call advances.
        now_ = next->due;
        // Taken out before the call, so that a nested advance() cannot fire the same timer again
        // while its action runs.
        auto action = std::move(next->action);
        next->action = nullptr;
        action();
        // A repeating timer comes back unless its action cancelled it.
        if (next->interval > 0 && !next->cancelled) {
            // Counted from the due time, so firings do not drift: with an interval of 0.25,
            // advance(1) from a fresh start fires at 0.25, 0.5, 0.75 and 1.
            next->due += next->interval;
            next->action = std::move(action);
        }
    }
    now_ = until;
}

std::unique_ptr<platform::Timer> FakeToolkit::scheduleRepeating(double interval, std::function<void()> action)
{
    journal_.add("toolkit.scheduleRepeating " + number(interval));
    auto timer = std::make_shared<PendingTimer>(PendingTimer{now_ + interval, std::move(action), false, interval});
    timers_.push_back(timer);
    return std::make_unique<Handle>(timer);
}

std::size_t FakeToolkit::pendingTimers() const
{
    // Cancelled and spent timers stay in the list, hence the filter. A repeating timer gets its
    // action back after each firing and goes on counting.
    return static_cast<std::size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t->cancelled && t->action; }));
}

std::shared_ptr<platform::UserContent> FakeEngine::createUserContent()
{
    return std::make_shared<FakeUserContent>(journal_);
}

std::unique_ptr<platform::WebView> FakeEngine::createWebView(const platform::WebViewConfiguration& config)
{
    configuration = config;
    journal_.add("engine.createWebView");
    // The configuration must carry a FakeUserContent, as createUserContent() makes; the cast
    // yields null for another class, and userContent() dereferences the result.
    auto content = std::dynamic_pointer_cast<FakeUserContent>(config.userContent);
    auto v = std::make_unique<FakeWebView>(journal_, content);
    view = v.get();
    return v;
}

// Loopback file server.
namespace {
class FakeLoopbackServer : public platform::LoopbackServer {
public:
    int port() const override { return 4711; }
};
} // namespace

platform::LoopbackServerStart FakeEngine::startLoopbackServer(std::shared_ptr<platform::SchemeHandler> handler)
{
    journal_.add("engine.startLoopbackServer");
    // A refused start leaves serverHandler as it was.
    if (serverFailure) return *serverFailure;
    serverHandler = std::move(handler);
    return std::make_unique<FakeLoopbackServer>();
}

} // namespace fake

namespace fake {

void FakeWindow::fire(platform::WindowEvent event)
{
    if (auto o = observer.lock()) o->windowEvent(event);
}

namespace {
class FrameWatch : public platform::Subscription {
public:
    FrameWatch(Journal& journal, std::shared_ptr<std::function<void()>> slot) : journal_(journal), slot_(std::move(slot)) {}
    ~FrameWatch() override
    {
        *slot_ = nullptr;
        journal_.add("window.unwatchFrames");
    }

private:
    Journal& journal_;
    // Shared with the window, so ending the watch empties the very slot that frame() reads, and
    // the watch may outlive the window.
    std::shared_ptr<std::function<void()>> slot_;
};
} // namespace

std::unique_ptr<platform::Subscription> FakeWindow::watchFrames(std::function<void()> onFrame)
{
    journal_.add("window.watchFrames");
    *frameAction_ = std::move(onFrame);
    return std::make_unique<FrameWatch>(journal_, frameAction_);
}

void FakeWindow::frame()
{
    // A copy: the action may end the watch.
    if (auto action = *frameAction_) action();
}

void FakeToolkit::replyToShouldTerminate(bool terminate)
{
    journal_.add(std::string("toolkit.replyToShouldTerminate ") + (terminate ? "true" : "false"));
    // A reply nobody waits for is journaled and otherwise ignored.
    if (!awaitingReply) return;
    awaitingReply = false;
    if (terminate) end();
}

void FakeToolkit::runFor(double seconds)
{
    journal_.add("toolkit.runFor " + number(seconds));
    stopWaiting_ = false;
    if (duringWait) duringWait();
    // A quit repeated inside duringWait skips the advance, so the clock stands still and timers
    // due in that span stay pending.
    if (!stopWaiting_) advance(seconds);
}

void FakeToolkit::closeWindow()
{
    journal_.add("toolkit.closeWindow");
    auto delegate = appDelegate.lock();
    if (!delegate || delegate->applicationShouldTerminateAfterLastWindowClosed()) terminate();
}

void FakeToolkit::systemQuit()
{
    journal_.add("toolkit.systemQuit");
    // Goes straight to the end: the delegate is not asked whether to quit, only told that it
    // happens.
    end();
}

void FakeToolkit::end()
{
    // A second quit during the last wait cuts the wait short.
    if (ended) {
        stopWaiting_ = true;
        return;
    }
    // Set before the delegate is told, so a quit requested from applicationWillTerminate() takes
    // the branch above instead of telling it again.
    ended = true;
    awaitingReply = false;
    if (auto delegate = appDelegate.lock()) delegate->applicationWillTerminate();
    journal_.add("toolkit.ended");
}

class FakeDispatch::Job : public platform::BackgroundJob {
public:
    Job(Journal& journal, std::function<void()> work) : journal_(journal), work_(std::move(work)) {}
    void wait() override
    {
        journal_.add("dispatch.wait");
        run();
    }
    void run()
    {
        if (ran_) return;
        // Marked before the work starts, so a wait() from inside the work returns instead of
        // running it twice.
        ran_ = true;
        auto work = std::move(work_);
        work();
    }
    bool ran() const { return ran_; }

private:
    Journal& journal_;
    std::function<void()> work_;
    bool ran_ = false;
};

std::shared_ptr<platform::BackgroundJob> FakeDispatch::background(std::function<void()> job)
{
    journal_.add("dispatch.background");
    auto made = std::make_shared<Job>(journal_, std::move(job));
    jobs_.push_back(made);
    return made;
}

// Only queued, even when called outside a job; drain() or runNewest() runs it.
void FakeDispatch::main(std::function<void()> action) { actions_.push_back(std::move(action)); }

std::size_t FakeDispatch::pendingJobs() const
{
    std::size_t count = 0;
    // Jobs run by wait() or runNewest() stay queued until drain() removes them, so the queue's
    // size would count too many.
    for (const auto& job : jobs_)
        if (!job->ran()) ++count;
    return count;
}

void FakeDispatch::runNewest()
{
    for (auto job = jobs_.rbegin(); job != jobs_.rend(); ++job)
        if (!(*job)->ran()) {
            (*job)->run();
            // Leaving at once matters: the job may have queued another, which invalidates the
            // deque's iterators.
            break;
        }
    while (!actions_.empty()) {
        auto action = std::move(actions_.front());
        actions_.pop_front();
        action();
    }
}

void FakeDispatch::drain()
{
    // Actions may queue new jobs and jobs new actions, so both queues are checked again after each
    // round.
    while (!jobs_.empty() || !actions_.empty()) {
        while (!jobs_.empty()) {
            // Removed before it runs, so the work can add to the queue freely. A job that has
            // already run does nothing here.
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            job->run();
        }
        while (!actions_.empty()) {
            auto action = std::move(actions_.front());
            actions_.pop_front();
            action();
        }
    }
}

} // namespace fake
