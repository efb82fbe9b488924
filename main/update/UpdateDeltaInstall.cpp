/*
 * Stages a new bundle through a chain of main-thread callbacks: manifest, signature, index, a
 * background job that copies reusable files, one blob download after another, and a background job
 * that assembles and checks the result. Each step starts the next, leaving its handle in transfer_
 * or job_ so that cancel() and abandon() can reach whatever is running. Callbacks hold the object
 * weakly and turn back once ended_ is set. Errors end in fail(), which removes the files before
 * reporting.
 */
#include "main/update/UpdateDeltaInstall.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

#include "main/update/UpdateLimits.h"

namespace {

namespace fs = std::filesystem;

std::string appPath(const UpdatePrepare::Paths& paths)
{
    return paths.staging + "/" + fs::path(paths.currentApp).filename().string();
}

} // namespace

// The key comes from the running bundle itself and is kept with the entries, because the new
// manifest and the assembled bundle are later checked against the same key.
std::optional<UpdateDeltaInstall::Running> UpdateDeltaInstall::running(const std::string& currentApp)
{
    Running out;
    out.key = UpdatePrepare::readKey(currentApp);
    auto entries = UpdateManifest::signedEntriesOf(currentApp, out.key);
    if (!entries) return std::nullopt;
    out.entries = std::move(*entries);
    return out;
}

UpdateDeltaInstall::UpdateDeltaInstall(platform::UpdateServices& services, Urls urls, std::string userAgent,
                                       std::string currentApp, Running running, std::function<void(double)> progress,
                                       std::function<void(Result)> done)
    : services_(services), urls_(std::move(urls)), userAgent_(std::move(userAgent)),
      paths_(UpdatePrepare::Paths::fresh(services.temporaryFolder(), currentApp)), running_(std::move(running)),
      progress_(std::move(progress)), done_(std::move(done))
{
}

// Sends one in-memory request and hands the answer to the member function `next`. The caller must
// store the returned handle in transfer_, or cancel() could not stop the request.
std::shared_ptr<platform::HttpTransfer> UpdateDeltaInstall::get(const std::string& url, std::size_t maxBody,
                                                                 void (UpdateDeltaInstall::*next)(platform::HttpResponse))
{
    const std::weak_ptr<UpdateDeltaInstall> weak = weak_from_this();
    return services_.http().get({url, {{"User-Agent", userAgent_}}, 60}, maxBody,
                                [weak, next](platform::HttpResponse response) {
                                    const auto self = weak.lock();
                                    if (!self || self->ended_) return;
                                    // Cleared before `next` runs: that step usually stores a new
                                    // request in transfer_, which a later reset would drop.
                                    self->transfer_.reset();
                                    (self.get()->*next)(std::move(response));
                                });
}

void UpdateDeltaInstall::start()
{
    transfer_ = get(urls_.manifest, maxManifestBytes, &UpdateDeltaInstall::gotManifest);
}

std::optional<std::string> UpdateDeltaInstall::problem(const platform::HttpOutcome& outcome, const std::string& what)
{
    // A transport error is reported ahead of the status, which says nothing useful when the
    // exchange itself failed.
    if (!outcome.error.empty()) return what + ": " + outcome.error;
    // Only 200 to 299 pass, so a 304 or a 404 ends the install just as a refused connection does.
    if (outcome.status < 200 || outcome.status > 299)
        return what + ": the server answered " + std::to_string(outcome.status);
    return std::nullopt;
}

void UpdateDeltaInstall::gotManifest(platform::HttpResponse response)
{
    if (auto why = problem(response, "manifest")) return fail(*why);
    manifest_ = std::move(response.body);
    transfer_ = get(urls_.signature, maxSignatureBytes, &UpdateDeltaInstall::gotSignature);
}

void UpdateDeltaInstall::gotSignature(platform::HttpResponse response)
{
    if (auto why = problem(response, "signature")) return fail(*why);
    signature_ = std::move(response.body);
    // Nothing the release names is fetched before its manifest proves whose it is.
    auto entries = UpdateManifest::signedEntries(manifest_, signature_, running_.key);
    if (!entries) return fail("the manifest is not signed with this application's key, or is malformed");
    // Held through a shared pointer to const, so both background jobs can read the entries while
    // this object keeps using them.
    next_ = std::make_shared<const UpdateManifest::Entries>(std::move(*entries));
    // Only files have content to fetch. Files with equal content share a digest and so one entry
    // here; emplace keeps the first.
    for (const auto& [path, entry] : *next_)
        if (entry.type == 'f') sizes_.emplace(entry.value, entry.size);
    // One line per file content the manifest names, so its size is bound by them.
    const std::size_t indexBytes = std::min(maxIndexBytes, (sizes_.size() + 1) * maxIndexLineBytes);
    // A line takes at most 88 bytes, so ten distinct contents allow (10 + 1) * 88 = 968 bytes of
    // index. The fixed maximum takes over only beyond some 762,000 contents.
    transfer_ = get(urls_.files + "/index", indexBytes, &UpdateDeltaInstall::gotIndex);
}

void UpdateDeltaInstall::gotIndex(platform::HttpResponse response)
{
    if (auto why = problem(response, "index")) return fail(*why);
    auto index = UpdateDelta::parseIndex(response.body);
    if (!index) return fail("malformed index");
    index_ = std::make_shared<const UpdateDelta::Index>(std::move(*index));
    // Made before any blob is requested, since fetched() moves each finished download into this
    // folder.
    if (auto error = UpdatePrepare::makeOwnFolder(paths_.unpacked)) return fail(error->description);

    // The running entries are moved into the job, as nothing later needs them; running_.key must
    // stay behind for assemble().
    runJob(
        [paths = paths_, have = std::make_shared<const UpdateManifest::Entries>(std::move(running_.entries)),
         next = next_, written = written_](const std::atomic<bool>* stop)
            -> std::variant<std::set<std::string>, std::string> {
            // The staging folder has to exist first: reuse() creates the bundle inside it and
            // expects only the bundle's own folder to be absent.
            if (auto error = UpdatePrepare::makeOwnFolder(paths.staging)) return error->description;
            return UpdateDelta::reuse(paths.currentApp, *have, *next, appPath(paths), stop, written.get());
        },
        &UpdateDeltaInstall::reused);
}

void UpdateDeltaInstall::reused(const std::variant<std::set<std::string>, std::string>& outcome)
{
    if (const auto* error = std::get_if<std::string>(&outcome)) return fail(*error);
    const auto& missing = std::get<std::set<std::string>>(outcome);
    std::int64_t most = 0;
    // Two sums are kept. For a content of 1000 bytes published as a 400-byte blob, `most` grows by
    // 1000 for the disk space and totalBytes_ by 400 for the progress. A blob listed with 5000
    // bytes would add just 1000, the most its download may bring.
    for (const auto& digest : missing) {
        const auto blob = index_->find(digest);
        // Found out for the whole set before the first blob is requested, so an incomplete index
        // costs no download.
        if (blob == index_->end()) return fail("the index names no blob for " + digest);
        const std::int64_t size = sizeOf(digest);
        most += size;
        totalBytes_ += std::min(blob->second.bytes, size);
        queue_.push_back(digest);
    }
    // When room() gives no figure the check is passed over, and a full disk shows up later as a
    // failed write.
    if (const auto room = UpdateLimits::room(UpdateLimits::freeSpace(services_.temporaryFolder())); room && *room < most)
        return fail("not enough free space for the changed files");
    fetchNext();
}

// Gives 0 for a digest the new manifest doesn't list; fetchNext() raises that to a limit of one
// byte.
std::int64_t UpdateDeltaInstall::sizeOf(const std::string& digest) const
{
    const auto found = sizes_.find(digest);
    return found == sizes_.end() ? 0 : found->second;
}

// Takes one digest off the queue and downloads its blob; fetched() calls back here, so blobs
// arrive strictly one at a time. With nothing missing, the first call goes straight to assembly.
void UpdateDeltaInstall::fetchNext()
{
    if (queue_.empty()) return assemble();
    current_ = queue_.back();
    queue_.pop_back();
    // at() finds its entry because reused() queued only digests it had looked up in this same
    // index.
    const auto& blob = index_->at(current_);
    const std::weak_ptr<UpdateDeltaInstall> weak = weak_from_this();
    // A compressed blob is smaller than its content, so the listed size bounds every blob.
    transfer_ = services_.http().download(
        {urls_.files + "/" + blob.name, {{"User-Agent", userAgent_}}, 60}, std::max<std::int64_t>(sizeOf(current_), 1),
        [weak](std::int64_t written, std::int64_t) {
            const auto self = weak.lock();
            // The total can be 0 when the index lists empty blobs, and the division below must not
            // see it.
            if (!self || self->ended_ || self->totalBytes_ <= 0) return;
            // Finished blobs plus the part of the current one: 300 done and 100 written of 1000
            // gives 0.4. The cap matters when a blob turns out longer than the index said.
            self->progress_(std::min(1.0, static_cast<double>(self->doneBytes_ + written) /
                                              static_cast<double>(self->totalBytes_)));
        },
        [weak](platform::DownloadResult result) {
            const auto self = weak.lock();
            if (!self || self->ended_) return;
            self->transfer_.reset();
            self->fetched(std::move(result));
        });
}

void UpdateDeltaInstall::fetched(platform::DownloadResult result)
{
    const std::string& name = index_->at(current_).name;
    // Tested ahead of problem(), so an oversized blob gets this message whatever error or status
    // came with it.
    if (result.tooLarge) return fail("the blob " + name + " is larger than its file");
    if (auto why = problem(result, "blob " + name)) return fail(*why);
    // Stored under the bare digest even when the published name ends in .gz, because complete()
    // looks for <digest> and learns of the compression from the index.
    const std::string kept = paths_.unpacked + "/" + current_;
    // RENAME_NOREPLACE makes the move fail if the name is already taken, instead of overwriting
    // what is there.
    if (::renameat2(AT_FDCWD, result.file.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) != 0)
        return fail("cannot keep the blob " + name);
    // Recorded only after the move succeeded, so complete() is never told of a blob that isn't in
    // place.
    fetched_.insert(current_);
    struct stat info{};
    // Counts the bytes really received. A failed stat leaves the progress behind but doesn't stop
    // the install.
    if (::stat(kept.c_str(), &info) == 0) doneBytes_ += info.st_size;
    if (totalBytes_ > 0) progress_(std::min(1.0, static_cast<double>(doneBytes_) / static_cast<double>(totalBytes_)));
    fetchNext();
}

// Can run only once per object, since it moves the manifest and signature out of their members.
void UpdateDeltaInstall::assemble()
{
    runJob(
        [paths = paths_, next = next_, blobs = fetched_, index = index_, manifest = std::move(manifest_),
         signature = std::move(signature_), key = running_.key, written = written_](const std::atomic<bool>* stop) {
            const std::string newApp = appPath(paths);
            auto problem = UpdateDelta::complete(newApp, *next, blobs, paths.unpacked, *index, manifest, signature,
                                                 stop, written.get());
            // The blobs are no longer needed once complete() returns, whether it succeeded or not.
            UpdatePrepare::removeTree(paths.unpacked);
            struct stat bundle{};
            // Gives the new bundle's top folder the running one's permissions. The mask drops the
            // file type: a mode of 040775 becomes 0775.
            if (!problem && ::stat(paths.currentApp.c_str(), &bundle) == 0) ::chmod(newApp.c_str(), bundle.st_mode & 07777);
            // The same check as a downloaded bundle's: signature, then every file;
            // a file hashed on its way in and untouched since is not read again.
            if (!problem) problem = UpdateManifest::verify(newApp, key, stop, written.get());
            // Cleaned up within the job, while it still has the paths at hand and nothing else is
            // writing there.
            if (problem) {
                UpdatePrepare::removeAll(paths);
                return UpdatePrepare::Outcome{"the assembled bundle failed its check (" + *problem + ")", {},
                                              paths.currentApp};
            }
            return UpdatePrepare::Outcome{{}, newApp, paths.currentApp};
        },
        &UpdateDeltaInstall::completed);
}

// On success the staged bundle stays on disk for whoever receives the result; only the failing
// branch removes files.
void UpdateDeltaInstall::completed(const UpdatePrepare::Outcome& outcome)
{
    if (!outcome.error.empty()) return fail(outcome.error);
    finish({outcome.newApp, {}});
}

// Runs `work` in the background, then `then` on the main thread with its outcome. `work` must take
// the stop flag and own or share everything it uses, since this object may be gone before it ends.
template <class Work, class Then>
void UpdateDeltaInstall::runJob(Work work, Then then)
{
    job_ = std::make_shared<UpdatePrepare::JobControl>();
    const std::weak_ptr<UpdateDeltaInstall> weak = weak_from_this();
    auto& dispatch = services_.dispatch();
    dispatch.background([weak, &dispatch, paths = paths_, control = job_, work = std::move(work), then]() mutable {
        using Outcome = decltype(work(nullptr));
        // Stays empty when begin() refuses to start the work; the main-thread part then cleans up
        // as after a cancellation.
        std::optional<Outcome> outcome;
        if (control->begin()) {
            outcome = work(&control->stopFlag());
            control->end();
        }
        dispatch.main([weak, paths, outcome = std::move(outcome), then] {
            const auto self = weak.lock();
            // Cancelled while it ran: what the job wrote goes now that it has let go.
            if (!self || self->ended_ || !outcome) return UpdatePrepare::removeAll(paths);
            // Must precede the call: reused() can reach assemble() directly, which stores a new
            // control in job_. It also tells cancel() that no job is left to do the cleanup.
            self->job_.reset();
            (self.get()->*then)(*outcome);
        });
    });
}

void UpdateDeltaInstall::fail(const std::string& reason)
{
    removeFiles();
    finish({{}, reason});
}

void UpdateDeltaInstall::finish(Result result)
{
    if (ended_) return;
    // Set before the callback, so a cancel() made from inside done_ returns at once and leaves the
    // staged bundle alone.
    ended_ = true;
    done_(std::move(result));
}

void UpdateDeltaInstall::removeFiles()
{
    UpdatePrepare::removeAll(paths_);
}

void UpdateDeltaInstall::cancel()
{
    if (ended_) return;
    ended_ = true;
    if (transfer_) transfer_->cancel(); // removes a partial blob
    transfer_.reset();
    // With a job still running, removal is left to the main-thread part of runJob(), which sees
    // ended_ and deletes the files after the last write.
    if (job_) job_->abandon(0); // the job's end removes the files
    else removeFiles();
}

// Removes the files itself rather than leaving that to a later main-thread callback. There is no
// early return on ended_, so a call after success deletes the staged bundle too.
void UpdateDeltaInstall::abandon(double seconds)
{
    ended_ = true;
    if (transfer_) transfer_->cancel();
    transfer_.reset();
    if (job_) job_->abandon(seconds);
    removeFiles();
}
