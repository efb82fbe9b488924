#pragma once
// Checking a downloaded update and staging it beside the running application.
// Everything here blocks and runs off the main thread.
#include <string>
#include <variant>

#include "main/UpdateError.h"
#include "main/UpdateFeed.h"
#include "platform/Archive.h"
#include "platform/Processes.h"

namespace UpdatePrepare {

struct Tools {
    platform::ArchiveExtractor& archives;
    platform::Processes& processes;
    std::string temporaryFolder;
};

// Unpacks the archive `image` into a fresh folder, copies the application it
// holds into the hidden staging folder beside `currentApp` and verifies the
// copy against the maker's key inside `currentApp`. Returns the copy's path.
// The unpacked folder is gone afterwards whatever happens; the staging folder
// is left only on success.
std::variant<std::string, UpdateError> prepare(Tools& tools, const std::string& image, const std::string& currentApp);

// What the background job hands back to the main thread.
struct Outcome {
    std::string error;  // empty on success
    std::string newApp; // empty on failure
    std::string currentApp;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Checks the image's size and digest against `feed`, then prepares it; the
// image is removed at the end whatever the outcome.
Outcome job(Tools& tools, const UpdateFeed& feed, const std::string& image, const std::string& currentApp);

// The hidden staging folder for an application at `currentApp`.
std::string stagingFolder(const std::string& currentApp);

// Removes a folder and everything in it, read-only folders included; errors ignored.
void removeTree(const std::string& path);

} // namespace UpdatePrepare
