#pragma once
// The update's journal: one small file beside the bundle that says how far a
// swap got, written and flushed to disk before each step, so that whichever
// version starts next can finish or undo it. Only a journal this user wrote
// is acted on, and only when every path it names is the bundle, the update's
// own staging folder beside it, or inside that folder.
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
    // The ids written into each copy (UpdateCopyId); empty in a journal of an earlier release.
    std::string oldCopy;
    std::string newCopy;
    // Device and inode of each copy, all that an earlier release's journal has to tell them apart.
    std::uint64_t oldIdentity = 0;
    std::uint64_t newIdentity = 0;

    // "<folder>/.<name>.journal" for the bundle at `bundle`.
    static std::string pathFor(const std::string& bundle);
    // The staging folder that holds `stagedApp`.
    std::string stagingFolder() const;
    // Where the exchange without the file system's own step keeps a copy for a moment.
    std::string asidePath() const;

    // Which copy is at `path`.
    enum class Copy {
        none,    // nothing is there
        old,     // the copy that ran before the update
        fresh,   // the new version's
        neither, // something else
    };
    Copy holds(const std::string& path) const;

    // Why this journal is not one of an update of the bundle at `bundle`: it
    // names another bundle, a staging folder that is not of the update's own
    // form beside the bundle (".<name>.update-PID-UUID", this user's, 0700),
    // a copy outside it, or a version unfit for a file name. None when it is.
    std::optional<std::string> problemWith(const std::string& bundle) const;

    std::string text() const;
    static std::optional<UpdateJournal> parse(const std::string& text);

    // Creates the journal at `path`, never replacing one that is there (that
    // of another swap); on disk when this returns.
    std::optional<SystemError> create(const std::string& path) const;
    // Replaces this swap's journal at `path`, whole or not at all, on disk when this returns.
    std::optional<SystemError> store(const std::string& path) const;

    // What is at the journal's path `path`.
    static struct FoundJournal find(const std::string& path);
    // The journal at `path` when it is this user's and reads as one.
    static std::optional<UpdateJournal> load(const std::string& path);
    // True when the journal at `path` is this one (the same staging folder,
    // which no two installs share).
    bool isAt(const std::string& path) const;
};

struct FoundJournal {
    enum Kind {
        nothing,    // no file
        foreign,    // a link, or a file of another user or that others may write: never acted on
        unreadable, // this user's file, but no journal
        own,        // this user's journal
    } kind = nothing;
    std::optional<UpdateJournal> journal;
};

// The identity of the folder at `path` (device and inode) as earlier releases
// wrote it in their journals; 0 when there is none.
std::uint64_t folderIdentity(const std::string& path);
