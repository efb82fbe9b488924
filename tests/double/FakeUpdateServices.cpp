/*
 * Stands in for the network, dialogs, archive and process services: calls from the shell are
 * written to the journal, and a test decides the outcome. Starting a get or download only stores a
 * FakeTransfer with its callbacks; respond, answer, fail or endCancelled later completes the
 * newest one. Download endings all pass through end, which applies a pending cancel and delivers
 * the result at most once. Alerts take their replies from a queue, while extraction, rm and cp act
 * on the real file system, so paths given to them must be disposable.
 */
#include "tests/double/FakeUpdateServices.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fake {
namespace fs = std::filesystem;

// Only marks the transfer; the callback runs later, when the test ends it. A cancel after the end
// is still journaled but changes nothing.
void FakeTransfer::cancel()
{
    journal_.add("http.cancel " + request.url);
    if (!ended) cancelled = true;
}

std::shared_ptr<platform::HttpTransfer> FakeHttpClient::get(const platform::HttpRequest& request, std::size_t maxBody,
                                                            std::function<void(platform::HttpResponse)> done)
{
    std::string line = "http.get " + request.url;
    for (const auto& [name, value] : request.headers) line += " " + name + "=" + value;
    // The cast drops any fraction, so a timeout of 2.5 is logged as 2.
    line += " timeout " + std::to_string(static_cast<int>(request.timeoutSeconds)) + " max " + std::to_string(maxBody);
    journal_.add(line);
    auto transfer = std::make_shared<FakeTransfer>(journal_);
    transfer->request = request;
    transfer->maxBody = maxBody;
    transfer->answered = std::move(done);
    gets.push_back(transfer);
    return transfer;
}

// Needs at least one earlier get. A second answer to the same transfer is ignored.
void FakeHttpClient::respond(platform::HttpResponse response)
{
    // A shared_ptr copy, not a reference into the vector: the callback may start another get, and
    // the push_back could move the elements.
    auto transfer = gets.back();
    if (transfer->ended) return;
    transfer->ended = true;
    // Cancelling wins over whatever the test supplied; the replacement has an empty body, so the
    // limit check below cannot fire for it.
    if (transfer->cancelled) response = platform::HttpResponse{{0, "Operation was cancelled", true}, {}, false};
    // A body of exactly maxBody bytes passes; with a limit of 10, one of 11 is emptied and flagged
    // tooLarge.
    if (response.body.size() > transfer->maxBody) {
        response.body.clear();
        response.error = "The answer is larger than " + std::to_string(transfer->maxBody) + " bytes";
        response.tooLarge = true;
    }
    transfer->answered(std::move(response));
}

std::shared_ptr<platform::HttpTransfer> FakeHttpClient::download(
    const platform::HttpRequest& request, std::int64_t maxBytes, std::function<void(std::int64_t, std::int64_t)> progress,
    std::function<void(platform::DownloadResult)> done)
{
    std::string line = "http.download " + request.url;
    for (const auto& [name, value] : request.headers) line += " " + name + "=" + value;
    line += " timeout " + std::to_string(static_cast<int>(request.timeoutSeconds)) + " max " + std::to_string(maxBytes);
    journal_.add(line);
    auto transfer = std::make_shared<FakeTransfer>(journal_);
    transfer->request = request;
    transfer->maxBytes = maxBytes;
    transfer->progress = std::move(progress);
    transfer->done = std::move(done);
    downloads.push_back(transfer);
    return transfer;
}

void FakeHttpClient::progress(std::int64_t written, std::int64_t expected)
{
    auto& transfer = *downloads.back();
    if (!transfer.ended && !transfer.cancelled) transfer.progress(written, expected);
}

// Sets ended before calling back, so a nested call for the same transfer returns early.
void FakeHttpClient::end(platform::DownloadResult result)
{
    auto transfer = downloads.back();
    if (transfer->ended) return;
    transfer->ended = true;
    if (transfer->cancelled) result = platform::DownloadResult{{0, "Operation was cancelled", true}, {}};
    // Copied because result is moved into the callback, yet the path is needed afterwards for the
    // deletion. A receiver that wants to keep the file must move or copy it before returning.
    const std::string file = result.file;
    transfer->done(std::move(result));
    if (!file.empty()) {
        std::error_code ec;
        fs::remove(file, ec);
    }
}

void FakeHttpClient::answer(int status, const std::string& body)
{
    const std::int64_t limit = downloads.back()->maxBytes;
    // A limit of 0 or less means none. With a limit of 10, a 10-byte body is delivered and an
    // 11-byte one ends with written = 11 and no file.
    if (limit > 0 && static_cast<std::int64_t>(body.size()) > limit) {
        platform::DownloadResult over{{status, "The download is larger than " + std::to_string(limit) + " bytes", false}, {}};
        over.tooLarge = true;
        over.written = limit + 1; // the client stops at the first chunk past the limit
        end(std::move(over));
        return;
    }
    // Counting up gives each answer its own name: download-1, then download-2.
    const std::string file = folder_ + "/download-" + std::to_string(++count_);
    std::ofstream(file, std::ios::binary).write(body.data(), static_cast<std::streamsize>(body.size()));
    end(platform::DownloadResult{{status, {}, false}, file});
}

void FakeHttpClient::answerWithFile(int status, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    answer(status, std::string(std::istreambuf_iterator<char>(in), {}));
}

void FakeHttpClient::fail(const std::string& error)
{
    end(platform::DownloadResult{{0, error, false}, {}});
}

void FakeHttpClient::endCancelled()
{
    end(platform::DownloadResult{{0, "Operation was cancelled", true}, {}});
}

void FakeProgressPanel::setValue(double v)
{
    value = v;
    // std::to_string prints six decimals, so 0.5 is journaled as 0.500000.
    journal_.add("progress.value " + std::to_string(v));
}

void FakeProgressPanel::setIndeterminate()
{
    determinate = false;
    journal_.add("progress.indeterminate");
}

void FakeProgressPanel::close()
{
    open = false;
    journal_.add("progress.close");
}

void FakeDialogs::endAll()
{
    ended = true;
    journal_.add("alerts.end");
}

int FakeDialogs::runAlert(const platform::Alert& alert)
{
    // A refused alert is neither added to alerts nor takes a queued answer.
    if (ended) {
        journal_.add("alert refused (quitting) " + alert.title);
        return -1;
    }
    std::string line = std::string("alert ") +
                       (alert.style == platform::AlertStyle::warning ? "warning " : "informational ") + alert.title +
                       " | " + alert.text + " |";
    for (const auto& button : alert.buttons) line += " [" + button + "]";
    journal_.add(line);
    alerts.push_back(alert);
    // With answers {1, 0}, the first alert returns 1, the second 0, and later ones 0 because the
    // queue is empty.
    if (answers.empty()) return 0;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

namespace {
// Lets the dialogs forget a panel once the shell drops it.
class OwnedPanel : public FakeProgressPanel {
public:
    OwnedPanel(Journal& journal, FakeDialogs& dialogs) : FakeProgressPanel(journal), dialogs_(dialogs) {}
    ~OwnedPanel() override
    {
        // An older panel may be destroyed after a newer one was shown; the comparison keeps the
        // pointer to the newer.
        if (dialogs_.panel == this) dialogs_.panel = nullptr;
    }

private:
    FakeDialogs& dialogs_;
};
} // namespace

std::unique_ptr<platform::ProgressPanel> FakeDialogs::showProgress(const platform::ProgressPanelContent& content,
                                                                   std::function<void()> cancel)
{
    journal_.add("progress.show " + content.title + " | " + content.text + " | " +
                 (content.determinate ? "determinate" : "pulsing"));
    auto made = std::make_unique<OwnedPanel>(journal_, *this);
    made->determinate = content.determinate;
    made->cancel = std::move(cancel);
    // The caller owns the panel; this raw pointer merely observes it until ~OwnedPanel clears it.
    panel = made.get();
    return made;
}

// Does nothing without a panel, or once close() was called on one the shell still holds.
void FakeDialogs::pressCancel()
{
    if (panel && panel->open) panel->cancel();
}

// Returns the reason for a failure, nullopt on success. The limits are journaled but not enforced.
std::optional<std::string> FakeArchiveExtractor::extract(const std::string& archive, const std::string& folder,
                                                         const platform::ExtractLimits& limits)
{
    journal_.add("archive.extract " + archive + " " + folder + " max " + std::to_string(limits.maxBytes));
    if (refuse) return refuse;
    std::error_code ec;
    fs::copy(contents, folder, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) return ec.message();
    return std::nullopt;
}

platform::ProcessResult FakeProcesses::run(const std::string& path, const std::vector<std::string>& arguments)
{
    std::string line = "process.run " + path;
    for (const auto& argument : arguments) line += " " + argument;
    journal_.add(line);
    // Fixed answers come first, so a test can make /bin/rm or /bin/cp fail without touching the
    // disk.
    if (const auto found = answers.find(path); found != answers.end()) return found->second;
    std::error_code ec;
    if (path == "/bin/rm" && arguments.size() == 2 && arguments[0] == "-rf") {
        // The error is dropped and a missing path counts as success, as with rm -f.
        fs::remove_all(arguments[1], ec);
        return {0, {}};
    }
    if (path == "/bin/cp" && arguments.size() == 3 && arguments[0] == "-a") {
        fs::copy(arguments[1], arguments[2], fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec) return {1, "cp: " + ec.message() + "\n"};
        return {0, {}};
    }
    // No program is ever launched: other paths or argument shapes end here with -1.
    return {-1, "No such file or directory"};
}

bool FakeProcesses::startDetached(const std::string& path, const std::vector<std::string>& arguments)
{
    std::string line = "process.detached " + path;
    for (const auto& argument : arguments) line += " " + argument;
    journal_.add(line);
    // The path goes first, so "/bin/sh" with {"-c", "x"} is stored as {"/bin/sh", "-c", "x"}.
    std::vector<std::string> call{path};
    call.insert(call.end(), arguments.begin(), arguments.end());
    detached.push_back(std::move(call));
    return true;
}

} // namespace fake
