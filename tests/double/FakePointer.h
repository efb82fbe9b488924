#pragma once
// Test doubles of the pointer and the audio output: they record what the shell
// asks of them in the journal and let a test move the mouse or answer a read.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/AudioOutput.h"
#include "platform/Pointer.h"

namespace fake {

struct Journal;

class FakePointer : public platform::Pointer {
public:
    explicit FakePointer(Journal& journal) : journal_(journal) {}
    std::vector<platform::Rect> displays() const override { return screens; }
    void hide() override;
    void show() override;
    void warp(platform::Point target) override;
    void holdBackMotion(bool on) override;
    std::unique_ptr<platform::Subscription> watchMotion(std::function<void(double, double)> onMotion,
                                                      std::function<void()> onLost) override;
    bool relativeMotion() override { return relative; }
    std::unique_ptr<platform::Subscription> watchEscape(std::function<void()> onEscape) override;

    // One mouse event with this relative motion, seen by the current watcher if any.
    void move(double dx, double dy);
    // The system lifts the detachment on its own (a compositor's unlock).
    void lose();
    // The player presses Escape: true when it was kept from the page.
    bool pressEscape();

    bool relative = true;

    std::vector<platform::Rect> screens{{0, 0, 2560, 1440}};
    int hiddenCount = 0; // hides minus shows
    bool motionHeldBack = false;
    std::optional<platform::Point> position;

private:
    class Watch;
    class EscapeWatch;
    Journal& journal_;
    std::shared_ptr<std::function<void()>> escape_;
    std::shared_ptr<std::function<void(double, double)>> watcher_;
    std::shared_ptr<std::function<void()>> lost_;
};

class FakeAudioOutput : public platform::AudioOutput {
public:
    explicit FakeAudioOutput(Journal& journal) : journal_(journal) {}
    std::unique_ptr<platform::Subscription> watchDefaultOutput(std::function<void(std::uint32_t)> read) override;

    // The service answers a read with `id`.
    void answer(std::uint32_t id);
    bool watched() const { return static_cast<bool>(reader_); }

private:
    class Watch;
    class EscapeWatch;
    Journal& journal_;
    std::shared_ptr<std::function<void()>> escape_;
    std::shared_ptr<std::function<void(std::uint32_t)>> reader_;
};

} // namespace fake
