#pragma once
// Checking a downloaded update and staging it beside the running application.
// Everything here blocks and runs off the main thread, except JobControl's
// abandon() and the clean-up after it.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "main/update/UpdateError.h"
#include "main/update/UpdateFeed.h"
#include "platform/Archive.h"
#include "platform/Processes.h"

namespace UpdatePrepare {

// Lets the main thread stop a running job and wait for it to let go of its
// files before removing them.
class JobControl {
public:
    // The job's start; false when it was abandoned before it began.
    bool begin();
    // The job's end: it touches no file after this.
    void end();
    // Asks the job to stop and waits up to `seconds` for it to end; true when
    // it has ended or never began.
    bool abandon(double seconds);
    const std::atomic<bool>& stopFlag() const { return stop_; }
    bool stopped() const { return stop_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ended_;
    bool running_ = false;
    bool finished_ = false;
};

struct Tools {
    platform::ArchiveExtractor& archives;
    platform::Processes& processes;
    std::string temporaryFolder;
    JobControl* control = nullptr; // none: the job is never stopped
};

// Where one install keeps its files; names carry the process id, so a later
// start can tell whose they are.
struct Paths {
    std::string image;    // the downloaded archive
    std::string unpacked; // the folder it is unpacked into
    std::string currentApp;
    std::string staging; // beside currentApp, hidden, of this install alone
    static Paths fresh(const std::string& temporaryFolder, const std::string& currentApp);
};

// Unpacks the archive into `paths.unpacked`, verifies the application it holds
// against the maker's key inside `currentApp`, copies it into the hidden
// staging folder beside `currentApp` and verifies the copy again. Returns the
// copy's path. The unpacked folder is gone afterwards whatever happens; the
// staging folder is left only on success.
std::variant<std::string, UpdateError> prepare(Tools& tools, const Paths& paths);

// What the background job hands back to the main thread.
struct Outcome {
    std::string error;  // empty on success
    std::string newApp; // empty on failure
    std::string currentApp;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Checks the image's size and digest against `feed`, then prepares it; the
// image is removed at the end whatever the outcome.
Outcome job(Tools& tools, const UpdateFeed& feed, const Paths& paths);

// Removes everything an abandoned install may have left: the image, the
// unpacked folder and the staging folder.
void removeAll(const Paths& paths);

// A hidden staging folder beside `currentApp` for one install of process `pid`.
std::string stagingFolder(const std::string& currentApp, long pid, const std::string& id);

// The process that made the staging folder `name` (beside an application
// named `appName`); none when the name is not one of a staging folder
// (".<appName>.update-<pid>-<UUID>", as stagingFolder() makes it).
std::optional<long> stagingOwner(std::string_view name, std::string_view appName);

// Creates `path` (0700) as a fresh folder of this process, never taking over
// whatever is already there; the error says why not.
std::optional<UpdateError> makeOwnFolder(const std::string& path);

// The running bundle's key that updates must be signed with; empty when unreadable.
std::string readKey(const std::string& currentApp);

// Removes a folder and everything in it, read-only folders included; a link
// or a file at `path` is removed itself, never followed. Errors ignored.
void removeTree(const std::string& path);

} // namespace UpdatePrepare
