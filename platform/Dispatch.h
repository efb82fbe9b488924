#pragma once
// Work off the main thread and the way back to it.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// A job handed to a background thread.
class BackgroundJob {
public:
    virtual ~BackgroundJob() = default;
    // Returns once the job has run to its end (what it handed back to the main
    // thread may still be waiting there). Call it from the main thread only.
    virtual void wait() = 0;
};

// A job that a thread of its own runs: finish() once it has run.
class ThreadJob : public BackgroundJob {
public:
    void wait() override
    {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return done_; });
    }
    void finish()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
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
