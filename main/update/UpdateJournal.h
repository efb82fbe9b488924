#pragma once
// The update's journal: one small file beside the bundle that says how far a
// swap got, written and flushed to disk before each step, so that whichever
// version starts next can finish or undo it.
#include <cstdint>
#include <optional>
#include <string>

#include "main/common/SystemError.h"

struct UpdateJournal {
    enum class Step {
        staged, // the new copy is complete and on disk; the bundle is untouched
        trial,  // the copies are exchanged and the new version runs on trial
        ready,  // the new version reached "ready"; the old copy is kept a while longer
    };
    Step step = Step::staged;
    std::string version;    // the new version
    std::string oldVersion; // the running one, named in the save copies
    std::string currentApp; // the bundle's path, where the new copy goes
    std::string stagedApp;  // the new copy in its staging folder; after the exchange, the old copy
    std::string saveFolder;
    long shellPid = 0; // the running shell the swap waits for
    // Folder identities before the exchange: which one the bundle path holds tells whether it happened.
    std::uint64_t oldIdentity = 0;
    std::uint64_t newIdentity = 0;

    // "<folder>/.<name>.journal" for the bundle at `bundle`.
    static std::string pathFor(const std::string& bundle);
    // The staging folder that holds `stagedApp`.
    std::string stagingFolder() const;

    std::string text() const;
    static std::optional<UpdateJournal> parse(const std::string& text);

    // Written whole or not at all, and on disk when this returns.
    std::optional<SystemError> store(const std::string& path) const;
    // None when there is none or it cannot be read as a journal.
    static std::optional<UpdateJournal> load(const std::string& path);
};

// The identity of the folder at `path` (device and inode); 0 when there is none.
std::uint64_t folderIdentity(const std::string& path);
