#pragma once
// Work off the main thread and the way back to it.
#include <functional>

namespace platform {

class Dispatch {
public:
    virtual ~Dispatch() = default;
    // Runs `job` on a background thread.
    virtual void background(std::function<void()> job) = 0;
    // Runs `action` on the main thread soon; callable from any thread.
    virtual void main(std::function<void()> action) = 0;
};

} // namespace platform
