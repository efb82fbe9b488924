#pragma once
// Background jobs on real threads, with what they hand back to the main thread
// held until the test's own thread runs it: the work runs truly beside the
// test, and what reaches the main thread does so at moments the test picks.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Dispatch.h"

namespace fake {

class ThreadedDispatch : public platform::Dispatch {
public:
    ThreadedDispatch() = default;
    ThreadedDispatch(const ThreadedDispatch&) = delete;
    ThreadedDispatch& operator=(const ThreadedDispatch&) = delete;
    // The jobs hand back through this object: it outlives every one.
    ~ThreadedDispatch()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return running_ == 0; });
    }

    std::shared_ptr<platform::BackgroundJob> background(std::function<void()> job) override
    {
        auto handle = std::make_shared<platform::ThreadJob>();
        {
            std::lock_guard lock(mutex_);
            ++running_;
        }
        std::thread([this, job = std::move(job), handle] {
            job();
            handle->finish();
            std::lock_guard lock(mutex_);
            --running_;
            changed_.notify_all();
        }).detach();
        return handle;
    }

    void main(std::function<void()> action) override
    {
        std::lock_guard lock(mutex_);
        actions_.push_back(std::move(action));
        changed_.notify_all();
    }

    // Runs, on the calling thread, what was handed back so far; returns how many.
    std::size_t runHandBacks()
    {
        std::deque<std::function<void()>> ready;
        {
            std::lock_guard lock(mutex_);
            ready.swap(actions_);
        }
        for (auto& action : ready) action();
        return ready.size();
    }

    // Waits until something is handed back or every job has ended.
    void waitForHandBack()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !actions_.empty() || running_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> actions_;
    int running_ = 0;
};

} // namespace fake
