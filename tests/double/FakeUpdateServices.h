#pragma once
// Test double of the update services: records every request as a journal line
// and lets a test answer downloads, press Cancel and run background work
// (FakeDispatch), all synchronously on the test's thread.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/UpdateServices.h"
#include "tests/double/FakePlatform.h"

namespace fake {

class FakeTransfer : public platform::HttpTransfer {
public:
    explicit FakeTransfer(Journal& journal) : journal_(journal) {}
    void cancel() override;

    platform::HttpRequest request;
    std::function<void(std::int64_t, std::int64_t)> progress;
    std::function<void(platform::DownloadResult)> done;
    // A get's limit and answer; a download's limit.
    std::size_t maxBody = 0;
    std::int64_t maxBytes = 0;
    std::function<void(platform::HttpResponse)> answered;
    bool cancelled = false;
    bool ended = false;

private:
    Journal& journal_;
};

class FakeHttpClient : public platform::HttpClient {
public:
    FakeHttpClient(Journal& journal, std::string folder) : journal_(journal), folder_(std::move(folder)) {}
    std::shared_ptr<platform::HttpTransfer> get(const platform::HttpRequest& request, std::size_t maxBody,
                                                std::function<void(platform::HttpResponse)> done) override;
    std::shared_ptr<platform::HttpTransfer> download(const platform::HttpRequest& request, std::int64_t maxBytes,
                                                     std::function<void(std::int64_t, std::int64_t)> progress,
                                                     std::function<void(platform::DownloadResult)> done) override;

    // The last download: reports progress; answers with `status` and `body`
    // (written to a file that is deleted once the callback returns; a body
    // over the download's limit ends it as the client does, without a file); fails
    // with a transport error. A cancelled download always ends cancelled.
    void progress(std::int64_t written, std::int64_t expected);
    void answer(int status, const std::string& body);
    void answerWithFile(int status, const std::string& path);
    void fail(const std::string& error);
    // Ends a cancelled download the way the client does, later than the cancel.
    void endCancelled();

    std::vector<std::shared_ptr<FakeTransfer>> downloads;

    // The last get: answers it as the client would, a body over its limit
    // failing the request; a cancelled get ends cancelled.
    void respond(platform::HttpResponse response);
    std::vector<std::shared_ptr<FakeTransfer>> gets;

private:
    void end(platform::DownloadResult result);
    Journal& journal_;
    std::string folder_;
    int count_ = 0;
};

class FakeProgressPanel : public platform::ProgressPanel {
public:
    explicit FakeProgressPanel(Journal& journal) : journal_(journal) {}
    void setValue(double value) override;
    void setIndeterminate() override;
    void close() override;

    bool open = true;
    bool determinate = false;
    double value = 0;
    std::function<void()> cancel;

private:
    Journal& journal_;
};

class FakeDialogs : public platform::Dialogs {
public:
    explicit FakeDialogs(Journal& journal) : journal_(journal) {}
    int runAlert(const platform::Alert& alert) override;
    void endAll() override;
    std::unique_ptr<platform::ProgressPanel> showProgress(const platform::ProgressPanelContent& content,
                                                          std::function<void()> cancel) override;
    // Presses Cancel on the newest panel still open.
    void pressCancel();

    std::vector<platform::Alert> alerts;
    std::deque<int> answers; // buttons pressed, in order; 0 when none is queued
    bool ended = false;      // endAll() was called: alerts are refused with -1
    FakeProgressPanel* panel = nullptr; // the newest panel, while it exists

private:
    Journal& journal_;
};

// "Extracts" by copying a prepared folder, or refuses with a reason.
class FakeArchiveExtractor : public platform::ArchiveExtractor {
public:
    explicit FakeArchiveExtractor(Journal& journal) : journal_(journal) {}
    std::optional<std::string> extract(const std::string& archive, const std::string& folder,
                                       const platform::ExtractLimits& limits = {}) override;

    std::string contents;              // the folder whose content the archive holds
    std::optional<std::string> refuse; // reason to refuse every archive

private:
    Journal& journal_;
};

// cp -a and rm -rf done with the file system; any program can be given a fixed answer.
class FakeProcesses : public platform::Processes {
public:
    explicit FakeProcesses(Journal& journal) : journal_(journal) {}
    platform::ProcessResult run(const std::string& path, const std::vector<std::string>& arguments) override;
    bool startDetached(const std::string& path, const std::vector<std::string>& arguments) override;

    std::map<std::string, platform::ProcessResult> answers; // by program path
    std::vector<std::vector<std::string>> detached;         // path then arguments

private:
    Journal& journal_;
};

struct FakeUpdateServices : platform::UpdateServices {
    FakeUpdateServices(Journal& journal, std::string temporary)
        : folder(std::move(temporary)), fakeHttp(journal, folder), fakeDialogs(journal), fakeDispatch(journal),
          fakeArchives(journal), fakeProcesses(journal)
    {
    }
    platform::HttpClient& http() override { return fakeHttp; }
    platform::Dialogs& dialogs() override { return fakeDialogs; }
    platform::Dispatch& dispatch() override { return fakeDispatch; }
    platform::ArchiveExtractor& archives() override { return fakeArchives; }
    platform::Processes& processes() override { return fakeProcesses; }
    std::string temporaryFolder() override { return folder; }

    std::string folder;
    FakeHttpClient fakeHttp;
    FakeDialogs fakeDialogs;
    FakeDispatch fakeDispatch;
    FakeArchiveExtractor fakeArchives;
    FakeProcesses fakeProcesses;
};

} // namespace fake
