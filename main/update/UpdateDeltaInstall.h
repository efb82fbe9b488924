#pragma once
// An update that fetches only what the running bundle lacks: the release's
// signed manifest first, checked against the running bundle's key, then the
// files whose digests the running bundle cannot supply, then the staged
// bundle built from both and checked as a whole, as a downloaded one is.
// Runs on the main thread; the file work runs as background jobs.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "main/update/UpdateDelta.h"
#include "main/update/UpdateManifest.h"
#include "main/update/UpdatePrepare.h"
#include "platform/UpdateServices.h"

class UpdateDeltaInstall : public std::enable_shared_from_this<UpdateDeltaInstall> {
public:
    struct Urls {
        std::string manifest;
        std::string signature;
        std::string files; // the blobs' folder, without a trailing slash
    };
    struct Result {
        std::string newApp; // the staged bundle; empty on failure
        std::string error;  // why this path failed; empty on success
    };
    // The bundle at `currentApp` as it is signed: its manifest's entries when
    // its signature verifies with the key beside it.
    struct Running {
        UpdateManifest::Entries entries;
        std::string key;
    };
    static std::optional<Running> running(const std::string& currentApp);

    // Callers hold it in a shared_ptr: callbacks keep it weakly. `progress` gets
    // the share of the blobs' bytes fetched so far; `done` is called once,
    // unless cancel() or abandon() came first.
    UpdateDeltaInstall(platform::UpdateServices& services, Urls urls, std::string userAgent, std::string currentApp,
                       Running running, std::function<void(double)> progress, std::function<void(Result)> done);
    UpdateDeltaInstall(const UpdateDeltaInstall&) = delete;
    UpdateDeltaInstall& operator=(const UpdateDeltaInstall&) = delete;

    void start();
    // Stops the transfers and the file work and removes every file written.
    void cancel();
    // As cancel(), waiting up to `seconds` for a running job to let go first.
    void abandon(double seconds);

    // Limits on what is read into memory.
    static constexpr std::size_t maxSignatureBytes = 64 * 1024;
    static constexpr std::size_t maxManifestBytes = 64 * 1024 * 1024;
    static constexpr std::size_t maxIndexBytes = 64 * 1024 * 1024;
    // A digest in hex, ".gz", a blank, a length and the line's end.
    static constexpr std::size_t maxIndexLineBytes = 64 + 3 + 1 + 19 + 1;

private:
    void gotManifest(platform::HttpResponse response);
    void gotSignature(platform::HttpResponse response);
    void gotIndex(platform::HttpResponse response);
    void reused(const std::variant<std::set<std::string>, std::string>& outcome);
    void fetchNext();
    void assemble();
    std::int64_t sizeOf(const std::string& digest) const;
    void fetched(platform::DownloadResult result);
    void completed(const UpdatePrepare::Outcome& outcome);
    void fail(const std::string& reason);
    void finish(Result result);
    // The first answer's problem, if any: a transport error, a non-2xx status.
    static std::optional<std::string> problem(const platform::HttpOutcome& outcome, const std::string& what);
    std::shared_ptr<platform::HttpTransfer> get(const std::string& url, std::size_t maxBody,
                                                void (UpdateDeltaInstall::*next)(platform::HttpResponse));
    template <class Work, class Then>
    void runJob(Work work, Then then);
    void removeFiles();

    platform::UpdateServices& services_;
    Urls urls_;
    std::string userAgent_;
    UpdatePrepare::Paths paths_;
    Running running_;
    std::function<void(double)> progress_;
    std::function<void(Result)> done_;

    std::string manifest_, signature_;
    // Shared with the background jobs, never copied: a release's lists can be large.
    std::shared_ptr<const UpdateManifest::Entries> next_;
    std::shared_ptr<const UpdateDelta::Index> index_;
    // What the jobs wrote and hashed on the way, so the check of the staged
    // bundle does not read it again; one job at a time touches it.
    std::shared_ptr<UpdateManifest::WrittenFiles> written_ = std::make_shared<UpdateManifest::WrittenFiles>();
    std::map<std::string, std::int64_t> sizes_; // of the new files, by digest
    std::vector<std::string> queue_; // digests still to fetch
    std::string current_;            // the digest being fetched
    std::set<std::string> fetched_;
    std::int64_t totalBytes_ = 0, doneBytes_ = 0;
    std::shared_ptr<platform::HttpTransfer> transfer_;
    std::shared_ptr<UpdatePrepare::JobControl> job_;
    bool ended_ = false;
};
