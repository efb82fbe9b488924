#pragma once
// Work off the main thread and the way back to it.
#include <functional>
#include <memory>

namespace platform {

// A job handed to a background thread.
class BackgroundJob {
public:
    virtual ~BackgroundJob() = default;
    // Returns once the job has run to its end (what it handed back to the main
    // thread may still be waiting there). Call it from the main thread only.
    virtual void wait() = 0;
};

class Dispatch {
public:
    virtual ~Dispatch() = default;
    // Runs `job` on a background thread.
    virtual std::shared_ptr<BackgroundJob> background(std::function<void()> job) = 0;
    // Runs `action` on the main thread soon, never inside this call; callable from any thread.
    virtual void main(std::function<void()> action) = 0;
};

} // namespace platform
