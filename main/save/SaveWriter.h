#pragma once
// The page's saves, checked and written off the main thread. The main thread
// hands each one over and hears how it ended; background jobs check it (one
// at a time) and write it (one at a time). While a save is written the newest
// one waits, together with the one posted just before it when that was never
// written: that one becomes the backup, so "save.json.bak" still holds the
// save posted before "save.json"'s, however many arrived meanwhile. At most
// five saves are held at once: one being checked, two being written, two waiting.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/save/SaveStore.h"
#include "platform/Dispatch.h"

class SaveWriter : public std::enable_shared_from_this<SaveWriter> {
public:
    struct Outcome {
        std::size_t bytes = 0;              // of the save as it was to be stored
        std::optional<SaveFailure> failure; // none: stored, or followed by a newer save that was
    };
    struct Callbacks {
        // How each save ended, on the main thread: a refused one as soon as it
        // is checked, the others once their write is done; each kind in the
        // order they were posted.
        std::function<void(const Outcome&)> ended;
        // On the background thread, with each save written as "save.json":
        // what the main thread will want of it. Touches nothing shared.
        std::function<std::string(const std::string& save)> prepare;
        // On the main thread, before the `ended` of the saves that write
        // stored: what `prepare` made of the save "save.json" now holds.
        std::function<void(std::string prepared)> stored;
    };

    // Callers hold it in a shared_ptr: hand-backs keep it weakly.
    SaveWriter(SaveStore store, platform::Dispatch& dispatch, Callbacks callbacks);
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

    // Hands `text` over; `pageText`: a page's string, whose lone surrogates
    // are written as their escapes. Returns at once unless the previous save
    // is still being checked, which it waits for.
    void post(std::string text, bool pageText);
    // Returns once every save posted so far has ended.
    void finish();
    bool idle() const { return !check_ && !write_; }

private:
    struct Check;
    struct Write;
    using Text = std::shared_ptr<const std::string>;
    void checked(const std::shared_ptr<Check>& check);
    void accept(Text text);
    void startWrite(Text newest, Text previous, std::vector<std::size_t> dropped);
    void written(const std::shared_ptr<Write>& write);

    const SaveStore store_;
    platform::Dispatch& dispatch_;
    Callbacks callbacks_;
    std::shared_ptr<Check> check_;
    std::shared_ptr<Write> write_;
    // The next write: the newest save, the never written one before it, and
    // the sizes of those before that, which newer ones replaced while they waited.
    Text waitingNewest_, waitingPrevious_;
    std::vector<std::size_t> waitingDropped_;
};
