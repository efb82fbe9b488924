/*
 * Takes each save through two background stages, a check and then a write, while the queue members
 * change only in the steps that follow a job's end. A checked text goes to accept, which starts a
 * write or parks it, and written reports the outcomes and starts the next write from what is
 * parked. Every job posts a hand-back to the main thread, but post and finish may wait for the job
 * and take its result themselves. The comparison with check_ or write_ then turns the late
 * hand-back into a no-op.
 */
#include "main/save/SaveWriter.h"

#include "main/common/Json.h"

// What a job fills in before it ends; the main thread reads it only after the
// job's end (its hand-back, or a wait), never while it runs.
struct SaveWriter::Check {
    std::shared_ptr<platform::BackgroundJob> job;
    Text text;
    std::optional<SaveError> refusal;
};

struct SaveWriter::Write {
    std::shared_ptr<platform::BackgroundJob> job;
    Text newest, previous; // `previous`: never written, to become the backup
    // Only sizes are kept: these texts will not be written, but each save still gets its own
    // outcome.
    std::vector<std::size_t> dropped;
    std::optional<SystemError> newestFailure, previousFailure;
    bool stored = false;
    // What `prepare` made of the text that ended up as "save.json"; empty when neither text was
    // stored.
    std::string prepared;
};

SaveWriter::SaveWriter(SaveStore store, platform::Dispatch& dispatch, Callbacks callbacks)
    : store_(std::move(store)), dispatch_(dispatch), callbacks_(std::move(callbacks))
{
}

void SaveWriter::post(std::string text, bool pageText)
{
    // One check at a time keeps the order, and a flood's memory, bounded.
    if (auto running = check_) {
        running->job->wait();
        // Taken here so that this save is accepted before the new one is checked; its queued
        // hand-back later finds another check_ and returns.
        checked(running);
    }
    auto check = std::make_shared<Check>();
    const std::weak_ptr<SaveWriter> weak = weak_from_this();
    platform::Dispatch& dispatch = dispatch_;
    // The job captures no `this`, since the writer may be gone when it ends. The text sits behind
    // a pointer so that the lambda can still move it out.
    check->job = dispatch_.background(
        [check, weak, &dispatch, raw = std::make_shared<std::string>(std::move(text)), pageText] {
            std::string save = pageText ? Json::escapeLoneSurrogates(*raw) : std::move(*raw);
            // Checked after the escaping, so the limit and the reported size refer to the bytes
            // that would be stored.
            check->refusal = SaveStore::check(save);
            check->text = std::make_shared<const std::string>(std::move(save));
            dispatch.main([weak, check] {
                if (const auto self = weak.lock()) self->checked(check);
            });
        });
    check_ = std::move(check);
}

void SaveWriter::checked(const std::shared_ptr<Check>& check)
{
    // Already taken by a wait.
    if (check_ != check) return;
    // Cleared before the callback, so an `ended` that posts again does not wait for this finished
    // check.
    check_.reset();
    if (check->refusal) {
        if (callbacks_.ended) callbacks_.ended({check->text->size(), *check->refusal});
        return;
    }
    accept(check->text);
}

void SaveWriter::accept(Text text)
{
    if (!write_) {
        startWrite(std::move(text), nullptr, {});
        return;
    }
    if (!waitingNewest_) {
        waitingNewest_ = std::move(text);
        return;
    }
    // Say A is being written while B, C and D arrive. B waits as newest, C moves B to previous,
    // and D leaves only B's size in the dropped list. The next write then stores D, with C as the
    // backup.
    if (waitingPrevious_) waitingDropped_.push_back(waitingPrevious_->size());
    waitingPrevious_ = std::move(waitingNewest_);
    waitingNewest_ = std::move(text);
}

void SaveWriter::startWrite(Text newest, Text previous, std::vector<std::size_t> dropped)
{
    auto write = std::make_shared<Write>();
    write->newest = std::move(newest);
    write->previous = std::move(previous);
    write->dropped = std::move(dropped);
    const std::weak_ptr<SaveWriter> weak = weak_from_this();
    platform::Dispatch& dispatch = dispatch_;
    write->job = dispatch_.background([write, weak, &dispatch, store = store_, prepare = callbacks_.prepare] {
        const std::string* stored = nullptr;
        if (!write->previous) {
            write->newestFailure = store.store(*write->newest);
            if (!write->newestFailure) stored = write->newest.get();
        } else {
            write->newestFailure = store.storeAfter(*write->previous, *write->newest);
            if (!write->newestFailure) {
                stored = write->newest.get();
            } else {
                // As if each had been written in turn: the older one may still fit.
                write->previousFailure = store.store(*write->previous);
                if (!write->previousFailure) stored = write->previous.get();
            }
        }
        // `stored` points to whichever text now is "save.json": the newest, or the previous one
        // when only that could be written.
        write->stored = stored != nullptr;
        if (stored && prepare) write->prepared = prepare(*stored);
        dispatch.main([weak, write] {
            if (const auto self = weak.lock()) self->written(write);
        });
    });
    write_ = std::move(write);
}

void SaveWriter::written(const std::shared_ptr<Write>& write)
{
    if (write_ != write) return;
    write_.reset();
    if (write->stored && callbacks_.stored) callbacks_.stored(std::move(write->prepared));
    if (callbacks_.ended) {
        const auto failure = [](const std::optional<SystemError>& error) -> std::optional<SaveFailure> {
            if (error) return SaveFailure(*error);
            return std::nullopt;
        };
        if (write->previous) {
            // The older saves share the fate of the one that followed them.
            const auto older = write->newestFailure ? failure(write->previousFailure) : std::nullopt;
            // Oldest first, to keep the posting order. With B dropped, C previous and D newest, a
            // stored D ends all three without failure. If D fails but C is stored, only D reports
            // one; if both fail, B and C report C's error.
            for (const std::size_t bytes : write->dropped) callbacks_.ended({bytes, older});
            callbacks_.ended({write->previous->size(), older});
        }
        callbacks_.ended({write->newest->size(), failure(write->newestFailure)});
    }
    if (waitingNewest_) {
        auto dropped = std::move(waitingDropped_);
        waitingDropped_.clear();
        startWrite(std::move(waitingNewest_), std::move(waitingPrevious_), std::move(dropped));
        waitingNewest_.reset();
        waitingPrevious_.reset();
    }
}

void SaveWriter::finish()
{
    // Taking a check can start a write, and ending a write can start the next from the waiting
    // texts, so both are looked at again after each step.
    while (check_ || write_) {
        if (auto running = check_) {
            running->job->wait();
            checked(running);
            continue;
        }
        // A copy, because written resets write_ and still uses the record afterwards.
        auto running = write_;
        running->job->wait();
        written(running);
    }
}
