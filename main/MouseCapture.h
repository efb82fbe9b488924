#pragma once
// Relative pointer capture for the game. The delegate creates it on first use.
#include <memory>

class AppDelegate;

class MouseCapture {
public:
    explicit MouseCapture(std::weak_ptr<AppDelegate> app) : app_(std::move(app)) {}

    void capture();
    // Undoes a capture; `notify` tells the page when it did not ask for it.
    void release(bool notify);

private:
    std::weak_ptr<AppDelegate> app_;
};
