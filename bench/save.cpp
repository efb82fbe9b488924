// Time of SaveStore::write against one bare crash-safe write of the same bytes
// (temporary file, fsync, rename, folder fsync), and the JSON validation rate.
// Usage: bench_save [FOLDER] (default: a new folder in the temporary folder,
// which should be on the disk the saves go to). Writes are timed on the wall
// clock (they wait for the disk), validation on the thread's CPU clock so that
// other busy processes do not skew the rate.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "main/common/Json.h"
#include "main/save/SaveStore.h"

namespace {

using Clock = std::chrono::steady_clock;

// A save shaped like a game's: many small records, at most `bytes` long.
std::string saveOfSize(std::size_t bytes)
{
    std::string out = R"({"version":3,"player":{"name":"Zoë","hp":87.5},"entities":[)";
    const std::string tail = "]}";
    for (int i = 0;; ++i) {
        std::string item = i > 0 ? "," : "";
        item.append(R"({"id":)").append(std::to_string(i));
        item.append(R"(,"kind":"crate","pos":[12.5,-3.25,)").append(std::to_string(i % 97));
        item.append(R"(],"open":false,"tags":["loot","wood"]})");
        if (out.size() + item.size() + tail.size() > bytes) break;
        out += item;
    }
    return out + tail;
}

void check(bool ok, const char* what)
{
    if (ok) return;
    std::perror(what);
    std::exit(1);
}

// The least the save needs: the bytes durable under the name, atomically.
void bareWrite(const std::string& dir, const std::string& bytes)
{
    const std::string target = dir + "/bare.json";
    std::string temp = dir + "/.bare.json.XXXXXX";
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(folder >= 0, "open folder");
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    check(fd >= 0, "mkostemp");
    check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
    check(::fsync(fd) == 0, "fsync");
    check(::close(fd) == 0, "close");
    check(::rename(temp.c_str(), target.c_str()) == 0, "rename");
    check(::fsync(folder) == 0, "fsync folder");
    ::close(folder);
}

template <class F>
double wallMilliseconds(F&& run)
{
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    std::string dir;
    bool ownFolder = argc < 2;
    if (ownFolder) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vesk-bench-save-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        dir = pattern;
    } else {
        dir = argv[1];
    }
    const SaveStore store{dir};

    std::printf("folder: %s\n", dir.c_str());
    std::printf("%10s %16s %16s %8s %18s\n", "save", "SaveStore ms", "bare write ms", "ratio", "validation MB/s");
    for (std::size_t size : {64u * 1024, 1024u * 1024, 5u * 1024 * 1024}) {
        const std::string save = saveOfSize(size);
        const int runs = size > 1024 * 1024 ? 15 : 31;
        // Warm up both paths, so that both replace an existing file of this size.
        check(!store.write(save), "SaveStore::write");
        bareWrite(dir, save);
        // Interleaved so that both see the same disk conditions.
        std::vector<double> saved, bare;
        for (int i = 0; i < runs; ++i) {
            saved.push_back(wallMilliseconds([&] { check(!store.write(save), "SaveStore::write"); }));
            bare.push_back(wallMilliseconds([&] { bareWrite(dir, save); }));
        }
        const double savedMs = median(saved);
        const double bareMs = median(bare);

        bool valid = true;
        const int validations = static_cast<int>(std::max<std::size_t>(20, (200u << 20) / save.size()));
        std::vector<double> rates;
        for (int round = 0; round < 5; ++round) {
            const double start = cpuSeconds();
            for (int i = 0; i < validations; ++i) valid = Json::isContainerDocument(save) && valid;
            rates.push_back(double(save.size()) * validations / 1e6 / (cpuSeconds() - start));
        }
        check(valid, "validation");
        const double megabytesPerSecond = median(rates);

        std::printf("%7zu KiB %16.2f %16.2f %8.2f %18.0f\n", save.size() / 1024, savedMs, bareMs, savedMs / bareMs,
                    megabytesPerSecond);
    }
    if (ownFolder) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
}
