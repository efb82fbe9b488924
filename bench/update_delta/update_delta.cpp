// The differential update next to the whole archive, over loopback, on the
// shell's own code: the bytes each fetches and the time from the start of the
// install to a verified staged bundle (the swap after it renames two folders).
// Two releases of one bundle: one changes a single 2 MiB file, one changes
// every file. The yardstick for the first is what any copy that is checked
// must do: `cp -a` of the bundle on the same disk, one SHA-256 pass over the
// copy and 0.2 s for a flush. The two run in turns, one pair per round, after
// one pair that warms the caches and is not counted.
// Prints figures; asserts nothing.
//
//   bench_update_delta            1 GiB in 2,000 files
//   VESK_BENCH_DELTA_MIB=128      a smaller bundle (the file count shrinks with it)
//   VESK_BENCH_DIR=/some/disk     where the bundles live (default: the temporary folder)
//   VESK_BENCH_ROUNDS=n           counted pairs (default 15 up to 256 MiB, 5 above)
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

#include "bench/LoopbackListener.h"
#include "main/update/UpdateDeltaInstall.h"
#include "main/common/SystemError.h"
#include "main/update/UpdatePrepare.h"
#include "main/update/Versions.h"
#include "platform/linux/LibarchiveExtractor.h"

namespace {
namespace fs = std::filesystem;

// Each set-up step builds on the one before, so a command that ends with a nonzero status ends the
// whole benchmark instead of letting a half-made bundle be timed.
void sh(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// Keeps spaces and shell characters in a path literal. The text must hold no single quote itself,
// as that would end the quoting.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Serves a folder on a loopback port with keep-alive, as a web server would,
// and counts the body bytes it sends.
class FolderServer {
public:
    // The socket already listens when the constructor returns, so a client may connect at once and
    // wait in the backlog. Each connection gets its own thread, which lets a client that opens
    // several be served in parallel. The threads use `this` and are detached, so the server has to
    // live as long as anything downloads from it.
    explicit FolderServer(std::string root) : root_(std::move(root))
    {
        listener_ = listenOnLoopback(64, port_);
        std::thread([this] {
            for (;;) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) std::thread([this, client] { serve(client); }).detach();
            }
        }).detach();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // Atomic because connection threads add to them while the main thread reads. They run on over
    // the server's whole life, so a caller notes them before its run and subtracts. Headers and
    // 404 answers are not counted.
    std::atomic<long long> bytes{0};
    std::atomic<long> requests{0};

private:
    // Answers the requests of one connection in order until the client closes it or a send fails.
    void serve(int client)
    {
        // Lives across requests: a read may bring the start of the next request along with the end
        // of this one.
        std::string buffer;
        char chunk[8192];
        for (;;) {
            std::size_t end;
            while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t count = ::read(client, chunk, sizeof chunk);
                if (count <= 0) {
                    ::close(client);
                    return;
                }
                buffer.append(chunk, static_cast<std::size_t>(count));
            }
            const std::string head = buffer.substr(0, end);
            // The 4 is the length of the blank line's "\r\n\r\n"; whatever follows stays for the
            // next turn.
            buffer.erase(0, end + 4);
            // For "GET /one.manifest HTTP/1.1" the spaces are at 3 and 17, so the path is the 13
            // characters from 4 on. It keeps its leading slash, which joins it to `root_`.
            const auto first = head.find(' '), second = head.find(' ', first + 1);
            const std::string path = head.substr(first + 1, second - first - 1);
            const int file = path.find("..") == std::string::npos
                                 ? ::open((root_ + path).c_str(), O_RDONLY | O_CLOEXEC)
                                 : -1;
            struct stat info{};
            // Opening a folder for reading succeeds too, hence the check for a regular file. The
            // 404 states an empty body, so the client knows where the answer ends and the
            // connection can carry the next request.
            if (file < 0 || ::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
                const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
                if (::write(client, answer.data(), answer.size()) < 0) break;
                if (file >= 0) ::close(file);
                continue;
            }
            ++requests;
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                       std::to_string(info.st_size) + "\r\n\r\n";
            bool sent = ::write(client, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
            // sendfile moves `offset` on by what it sent, which may be less than asked, so the
            // loop repeats for the rest. An empty file skips the loop and leaves `sent` true.
            off_t offset = 0;
            while (sent && offset < info.st_size)
                sent = ::sendfile(client, file, &offset, static_cast<std::size_t>(info.st_size - offset)) > 0;
            bytes += offset;
            ::close(file);
            // After a cut-off body the client still waits for the promised length, so another
            // answer on this connection would be read as part of the file.
            if (!sent) break;
        }
        ::close(client);
    }

    std::string root_;
    int listener_ = -1;
    int port_ = 0;
};

// The same seed gives the same bytes, another seed a different file. Random data hardly
// compresses, so the archive comes out about as large as the bundle.
void writeRandom(const std::string& path, std::size_t size, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    // Rounded up to whole words: 10 bytes need (10 + 7) / 8 = 2 words, of which the write takes
    // the first 10 bytes.
    std::vector<std::uint64_t> words((size + 7) / 8);
    for (auto& word : words) word = random();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(size));
}

// Signs the bundle as a release does and, unless `signOnly`, publishes it under
// `site`/`name`: the archive, the manifest with its signature, and the files one by one.
void publish(const std::string& bundle, const std::string& keys, const std::string& site, const std::string& name,
             bool signOnly = false)
{
    const std::string source = VESK_SOURCE_DIR;
    // A bundle made with `cp -a` brings along the manifest and signature of the one it was copied
    // from; both go before the script lists the files. The new manifest is written to the site
    // first, so it does not grow inside the folder being listed.
    sh("rm -f " + quoted(bundle + "/manifest") + " " + quoted(bundle + "/manifest.minisig"));
    sh(source + "/scripts/bundle-manifest.sh " + quoted(bundle) + " > " + quoted(site + "/" + name + ".manifest"));
    sh("cp " + quoted(site + "/" + name + ".manifest") + " " + quoted(bundle + "/manifest"));
    // Signs the copy in the bundle, which has the same bytes as the one on the site, so one
    // signature serves both. With no input to read, minisign cannot stop at a prompt.
    sh("minisign -S -s " + quoted(keys + "/key") + " -m " + quoted(bundle + "/manifest") + " -x " +
       quoted(bundle + "/manifest.minisig") + " -t bench >/dev/null </dev/null");
    // The installed bundle needs a signed manifest to update from, but nobody downloads it.
    if (signOnly) return;
    sh("cp " + quoted(bundle + "/manifest.minisig") + " " + quoted(site + "/" + name + ".manifest.minisig"));
    sh(source + "/scripts/release-files.sh " + quoted(bundle) + " " + quoted(site + "/" + name + "-files"));
    const std::string parent = fs::path(bundle).parent_path().string();
    // The archive's top folder has a fixed name, so every bundle passed here must be a folder
    // called Korrowan.app; the releases therefore differ in their parent folder.
    sh("tar -C " + quoted(parent) + " --sort=name --owner=0 --group=0 --numeric-owner -czf " +
       quoted(site + "/" + name + ".tar.gz") + " Korrowan.app");
}

// One measured update. An empty `error` means success; otherwise the figures may be zero or cover
// only part of the work.
struct Run {
    double seconds = 0;
    long long bytes = 0;
    long requests = 0;
    std::string error;
};


// The staging folders this process left beside `app`.
void removeStaging(const std::string& app)
{
    const fs::path bundle(app);
    std::error_code ec;
    // Only entries whose owner is this very process are removed. A parent folder that cannot be
    // opened yields no entries.
    for (const auto& entry : fs::directory_iterator(bundle.parent_path(), ec))
        if (UpdatePrepare::stagingOwner(entry.path().filename().string(), bundle.filename().string()) == ::getpid())
            UpdatePrepare::removeTree(entry.path().string());
}

// Runs the asynchronous install to its end by turning a main loop until the result callback quits
// it. The callback holds `run` and `loop` by reference, which works because this function does not
// return before that. The staged bundle is removed only after time and counters are taken, so the
// clean-up is not in the figures.
Run differential(platform::UpdateServices& services, FolderServer& server, const std::string& app, const std::string& name)
{
    auto running = UpdateDeltaInstall::running(app);
    if (!running) return {0, 0, 0, "the running bundle has no signed manifest"};
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    Run run;
    const long long bytesBefore = server.bytes;
    const long requestsBefore = server.requests;
    // Reading the running bundle's manifest is already done and stays out of the time.
    const auto start = std::chrono::steady_clock::now();
    auto install = std::make_shared<UpdateDeltaInstall>(
        services,
        UpdateDeltaInstall::Urls{server.base() + name + ".manifest", server.base() + name + ".manifest.minisig",
                                 server.base() + name + "-files"},
        "bench", app, std::move(*running), [](double) {},
        [&](const UpdateDeltaInstall::Result& result) {
            run.error = result.error;
            g_main_loop_quit(loop);
        });
    install->start();
    g_main_loop_run(loop);
    run.seconds = seconds(start);
    g_main_loop_unref(loop);
    run.bytes = server.bytes - bytesBefore;
    run.requests = server.requests - requestsBefore;
    removeStaging(app);
    return run;
}

// The whole-archive counterpart of differential(): download, then move the file to where the job
// expects it, then run the job in the background and come back to the main thread to quit the
// loop. Each way to fail must also quit the loop, or the call would never return.
Run whole(platform::UpdateServices& services, FolderServer& server, const std::string& app, const std::string& site,
          const std::string& name)
{
    const std::string archive = site + "/" + name + ".tar.gz";
    // Stands in for the release feed. Size and digest are taken from the archive before the clock
    // starts.
    UpdateFeed feed;
    feed.version = "2.0.0";
    feed.size = static_cast<std::int64_t>(fs::file_size(archive));
    feed.sha256 = std::get<std::string>(Versions::sha256Of(archive));
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    Run run;
    const long long bytesBefore = server.bytes;
    const auto paths = UpdatePrepare::Paths::fresh(services.temporaryFolder(), app);
    const auto start = std::chrono::steady_clock::now();
    auto transfer = services.http().download(
        {server.base() + name + ".tar.gz", {{"User-Agent", "bench"}}, 60}, feed.size, [](std::int64_t, std::int64_t) {},
        [&](platform::DownloadResult result) {
            // A rename fails across file systems, so the download and `paths.image` have to share
            // one. If only the rename fails, the text is a bare "download: ", which is still not
            // empty and so still marks the run as failed.
            if (!result.error.empty() || ::rename(result.file.c_str(), paths.image.c_str()) != 0) {
                run.error = "download: " + result.error;
                g_main_loop_quit(loop);
                return;
            }
            // Capturing by reference holds here because this function stays in g_main_loop_run,
            // with its locals alive, until the last step quits the loop.
            services.dispatch().background([&] {
                // The archive code itself: the bundle's module is not beside this program.
                platform::posix::LibarchiveExtractor archives;
                UpdatePrepare::Tools tools{archives, services.processes(), services.temporaryFolder()};
                auto outcome = UpdatePrepare::job(tools, feed, paths);
                // `outcome` is copied, as the background function may have returned by the time
                // this runs.
                services.dispatch().main([&, outcome] {
                    run.error = outcome.error;
                    g_main_loop_quit(loop);
                });
            });
        });
    g_main_loop_run(loop);
    run.seconds = seconds(start);
    g_main_loop_unref(loop);
    run.bytes = server.bytes - bytesBefore;
    // Set, not counted: the archive is asked for with a single download.
    run.requests = 1;
    removeStaging(app);
    return run;
}

void print(const char* what, const Run& run)
{
    if (!run.error.empty()) {
        std::printf("%-34s  failed: %s\n", what, run.error.c_str());
        return;
    }
    std::printf("%-34s  %8.2f s  %12.2f MiB  %6ld requests\n", what, run.seconds,
                static_cast<double>(run.bytes) / (1024.0 * 1024.0), run.requests);
}

// The first three fields: "0.52 0.58 0.59 1/467 12345" gives "0.52 0.58 0.59". Printed around the
// rounds, it shows how busy the machine was.
std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The flush is a fixed allowance and is not measured: a copy of 0.5 s and a hash pass of 0.7 s
// total 1.4 s.
struct Yardstick {
    double copy = 0, hash = 0;
    double total() const { return copy + hash + 0.2; }
};

// `cp -a` of the bundle, then one SHA-256 pass over every file of the copy.
Yardstick yardstick(const std::string& app, const std::string& copy)
{
    Yardstick out;
    auto start = std::chrono::steady_clock::now();
    sh("cp -a " + quoted(app) + " " + quoted(copy));
    out.copy = seconds(start);
    start = std::chrono::steady_clock::now();
    std::error_code ec;
    // is_regular_file follows links, so links are left out explicitly; otherwise a linked file
    // would be hashed once more under each link.
    for (fs::recursive_directory_iterator walk(copy, ec), end; !ec && walk != end; walk.increment(ec))
        if (walk->is_regular_file(ec) && !walk->is_symlink(ec) &&
            std::holds_alternative<SystemError>(Versions::sha256Of(walk->path().string()))) {
            std::fprintf(stderr, "cannot hash %s\n", walk->path().c_str());
            std::exit(1);
        }
    out.hash = seconds(start);
    // Not timed, but needed: if the folder were still there, the next `cp -a` would put the bundle
    // inside it instead of making it anew.
    sh("rm -rf " + quoted(copy));
    return out;
}

struct Spread {
    double median = 0, least = 0, most = 0;
};

// Takes a copy to sort, so the caller's values keep the order of the rounds. There must be at
// least one. For 4, 1, 3, 2 the median is (2 + 3) / 2 = 2.5; an odd count gives the middle value
// itself.
Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// `unit` follows the number directly, so it brings its own leading space.
void printSpread(const char* what, const std::vector<double>& values, const char* unit)
{
    const Spread spread = spreadOf(values);
    std::printf("%-34s  median %6.3f%s  min %6.3f%s  max %6.3f%s\n", what, spread.median, unit, spread.least, unit,
                spread.most, unit);
}

} // namespace

// Builds and signs an installed bundle, derives two releases from it and publishes them, and only
// then starts the server. The counted rounds come next, then one run of each method for each
// release, then the clean-up. Every update starts from the same installed bundle.
int main()
{
    const char* sizeText = std::getenv("VESK_BENCH_DELTA_MIB");
    const long mebibytes = sizeText && *sizeText ? std::atol(sizeText) : 1024;
    // 1024 MiB gives 2000 files and 128 MiB gives 250. The floor of 16 applies to small bundles,
    // such as 8 MiB with its 15, and keeps the division by `files - 1` below away from zero.
    const long files = std::max(16L, mebibytes * 2000 / 1024);
    const char* dirText = std::getenv("VESK_BENCH_DIR");
    // mkdtemp replaces the X's in place, so `pattern` then holds the real name.
    std::string pattern = std::string(dirText && *dirText ? dirText : g_get_tmp_dir()) + "/vesk-bench-delta-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = pattern;
    const std::string keys = root + "/keys", site = root + "/site", app = root + "/installed/Korrowan.app";
    fs::create_directories(keys);
    fs::create_directories(site);
    fs::create_directories(app + "/Resources/game/assets");
    // -W makes a key without a password, which lets publish() sign unattended. The bundle carries
    // the public half.
    sh("minisign -G -W -f -p " + quoted(keys + "/key.pub") + " -s " + quoted(keys + "/key") + " >/dev/null");
    fs::copy_file(keys + "/key.pub", app + "/update-key.pub");

    std::printf("differential update: %ld MiB in %ld files, over loopback (load average %s; setting up...)\n",
                mebibytes, files, loadAverage().c_str());
    std::fflush(stdout);
    const std::size_t level = 2 * 1024 * 1024;
    // What level.bin leaves is shared among the other files: for 1024 MiB, 1,071,644,672 bytes
    // over 1,999 files is 536,090 each. The size is unsigned, so the bundle must be at least 2
    // MiB.
    const std::size_t each = (static_cast<std::size_t>(mebibytes) * 1024 * 1024 - level) / static_cast<std::size_t>(files - 1);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // manifest is made.
    std::ofstream(app + "/version") << "1.0.0\n";
    writeRandom(app + "/Resources/game/level.bin", level, 1);
    for (long i = 1; i < files; ++i)
        writeRandom(app + "/Resources/game/assets/a" + std::to_string(i) + ".bin", each, 1000 + static_cast<std::uint64_t>(i));
    publish(app, keys, site, "installed", true);

    // One release changes the 2 MiB file, one changes every file.
    const std::string one = root + "/one/Korrowan.app", all = root + "/all/Korrowan.app";
    fs::create_directories(root + "/one");
    fs::create_directories(root + "/all");
    // `one` must exist and hold no Korrowan.app yet, so that cp creates it under that name. Apart
    // from the manifest and its signature, only the version file and level.bin will then differ
    // from the installed bundle.
    sh("cp -a " + quoted(app) + " " + quoted(one));
    std::ofstream(one + "/version") << "2.0.0\n";
    writeRandom(one + "/Resources/game/level.bin", level, 2);
    publish(one, keys, site, "one");
    sh("cp -a " + quoted(app) + " " + quoted(all));
    std::ofstream(all + "/version") << "2.0.0\n";
    writeRandom(all + "/Resources/game/level.bin", level, 3);
    // Asset 7 had seed 1007 and now gets 5007, so each asset changes its bytes while its name and
    // size stay.
    for (long i = 1; i < files; ++i)
        writeRandom(all + "/Resources/game/assets/a" + std::to_string(i) + ".bin", each, 5000 + static_cast<std::uint64_t>(i));
    publish(all, keys, site, "all");

    // A single copy, used for the "x cp -a" figure at the end; the rounds time copies of their
    // own.
    const auto copyStart = std::chrono::steady_clock::now();
    sh("cp -a " + quoted(app) + " " + quoted(root + "/copy"));
    const double copy = seconds(copyStart);
    sh("rm -rf " + quoted(root + "/copy"));
    // Writes out what the set-up left in memory, so that it does not compete with the timed runs
    // for the disk.
    sh("sync");

    FolderServer server(site);
    const auto services = platform::makeNativeUpdateServices();
    // What a differential update fetches besides file contents; it goes into the expected total at
    // the end.
    const long long manifestBytes = static_cast<long long>(fs::file_size(site + "/one.manifest") +
                                                           fs::file_size(site + "/one.manifest.minisig") +
                                                           fs::file_size(site + "/one-files/index"));
    std::printf("cp -a of the bundle: %.2f s; manifest, signature and index: %.1f KiB\n", copy,
                static_cast<double>(manifestBytes) / 1024.0);

    const char* roundsText = std::getenv("VESK_BENCH_ROUNDS");
    // A value from the environment wins over the two defaults. At least one round is counted, even
    // for 0 or a text that is no number.
    const long rounds = std::max(1L, roundsText && *roundsText ? std::atol(roundsText) : mebibytes <= 256 ? 15 : 5);
    std::printf("load average before the rounds: %s; %ld counted rounds after one warm-up\n", loadAverage().c_str(),
                rounds);
    std::fflush(stdout);
    std::vector<double> deltas, yards, ratios, copies, hashes;
    // Round 0 is the warm-up, so 15 counted rounds make 16 pairs.
    for (long round = 0; round <= rounds; ++round) {
        sh("sync");
        const Run delta = differential(*services, server, app, "one");
        if (!delta.error.empty()) {
            print("one 2 MiB file changed, differential", delta);
            break;
        }
        // Keeps the writes of the differential update from being flushed during the yardstick's
        // time; the sync at the top of the round does the same the other way about.
        sh("sync");
        const Yardstick parts = yardstick(app, root + "/copy");
        const double yard = parts.total();
        // Skipped only here, after both halves have run and warmed the caches.
        if (round == 0) continue;
        copies.push_back(parts.copy);
        hashes.push_back(parts.hash);
        deltas.push_back(delta.seconds);
        yards.push_back(yard);
        ratios.push_back(delta.seconds / yard);
        std::printf("  round %2ld: differential %.3f s, yardstick %.3f s, ratio %.2f\n", round, delta.seconds, yard,
                    delta.seconds / yard);
        std::fflush(stdout);
    }
    // spreadOf needs a value, and a failure in the first rounds leaves none. After a later failure
    // the finished rounds are still summed up.
    if (!deltas.empty()) {
        std::printf("one 2 MiB file changed, %zu rounds (load average after: %s)\n", deltas.size(),
                    loadAverage().c_str());
        printSpread("  differential", deltas, " s");
        printSpread("  cp -a + SHA-256 + 0.2 s flush", yards, " s");
        printSpread("    of which cp -a", copies, " s");
        printSpread("    of which SHA-256", hashes, " s");
        printSpread("  ratio of each round", ratios, " x");
        // Can differ from the median of the ratios: times of 1, 2, 3 against 1, 1, 2 have ratios
        // 1, 2, 1.5 with median 1.5, while the medians give 2 / 1 = 2.
        std::printf("  ratio of the medians: %.2f x\n", spreadOf(deltas).median / spreadOf(yards).median);
    }

    const Run oneDelta = differential(*services, server, app, "one");
    const Run oneWhole = whole(*services, server, app, site, "one");
    const Run allDelta = differential(*services, server, app, "all");
    const Run allWhole = whole(*services, server, app, site, "all");
    print("one 2 MiB file changed, differential", oneDelta);
    print("one 2 MiB file changed, whole archive", oneWhole);
    print("every file changed, differential", allDelta);
    print("every file changed, whole archive", allWhole);
    // Ratios need all four runs, as a failed one has no full time or byte count to divide by.
    if (oneDelta.error.empty() && oneWhole.error.empty() && allDelta.error.empty() && allWhole.error.empty()) {
        // A fraction of 1 means the update fetched as much as the changed level file, manifest,
        // signature and index together. With 100 KiB for the last three, that is 2,199,552 bytes.
        std::printf("one changed: fetched %.4f of (2 MiB + manifest); time %.2f x cp -a, %.3f x whole archive\n",
                    static_cast<double>(oneDelta.bytes) / static_cast<double>(level + static_cast<std::size_t>(manifestBytes)),
                    oneDelta.seconds / copy, oneDelta.seconds / oneWhole.seconds);
        std::printf("every file changed: time %.2f x whole archive, bytes %.2f x\n", allDelta.seconds / allWhole.seconds,
                    static_cast<double>(allDelta.bytes) / static_cast<double>(allWhole.bytes));
    }
    // rm cannot empty a folder without write permission, so that is restored first. Failed runs
    // show only in the printed lines; the exit status is still 0.
    sh("chmod -R u+w " + quoted(root) + " && rm -rf " + quoted(root));
    return 0;
}
