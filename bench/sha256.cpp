// Throughput of Versions::sha256Of against `openssl dgst -sha256` on the same
// 256 MiB file, both reading from a warm page cache.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "main/update/Versions.h"

// Fills a temporary file with pseudo-random bytes, has both hashers digest it once and compares
// the results, then times them in turns and prints both rates and their ratio. That first
// comparison shows that the two sides do the same work. The openssl side is a child process read
// through a pipe, so its time includes starting and reaping that process. A step that fails ends
// the program with status 1 before a rate is printed.
extern char** environ;

namespace {

constexpr std::size_t fileSize = 256u * 1024 * 1024;
constexpr int rounds = 3;

struct TempFile {
    std::string path;
    ~TempFile()
    {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

bool fill(int fd)
{
    std::vector<unsigned char> block(1024 * 1024);
    // Xorshift needs a state other than zero, as zero would only give zero again. The fixed start
    // makes the file the same on every run.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (std::size_t written = 0; written < fileSize; written += block.size()) {
        for (auto& b : block) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            b = static_cast<unsigned char>(state);
        }
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) return false;
    }
    return true;
}

// Runs `openssl dgst -sha256 path` and returns its standard output, or none.
std::optional<std::string> opensslDigest(const std::string& path)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::string a0 = "openssl", a1 = "dgst", a2 = "-sha256", a3 = path;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv, environ);
    // The parent's write end is closed before the read loop: read reports the end of the output
    // only when no write end is left open, so keeping this one would block the loop for good.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string out;
    char buffer[256];
    ssize_t n;
    while (spawned == 0 && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

// The fastest of `rounds` runs, or -1 as soon as one fails; callers test for a negative value.
template <class F>
double bestSeconds(F&& run)
{
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!run()) return -1;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    return best;
}

} // namespace

int main()
{
    TempFile file{(std::filesystem::temp_directory_path() / "vesk-bench-sha256-XXXXXX").string()};
    const int fd = ::mkstemp(file.path.data());
    if (fd < 0) {
        // mkstemp made no file, so the destructor must have nothing to unlink.
        file.path.clear();
        std::perror("mkstemp");
        return 1;
    }
    const bool filled = fill(fd);
    ::close(fd);
    if (!filled) {
        std::fprintf(stderr, "could not write %s\n", file.path.c_str());
        return 1;
    }

    // Warm the page cache and check that both agree before timing anything.
    const auto ours = Versions::sha256Of(file.path);
    const auto theirs = opensslDigest(file.path);
    // openssl prints the digest inside a line that also names the file, so the text is searched
    // for it instead of compared whole.
    if (!std::holds_alternative<std::string>(ours) || !theirs ||
        theirs->find(std::get<std::string>(ours)) == std::string::npos) {
        std::fprintf(stderr, "digests disagree or could not be computed\n");
        return 1;
    }

    double shellSeconds = 0, opensslSeconds = 0;
    for (int i = 0; i < 2; ++i) { // interleaved, so neither gets a quieter machine
        const double s = bestSeconds([&] { return std::holds_alternative<std::string>(Versions::sha256Of(file.path)); });
        const double o = bestSeconds([&] { return opensslDigest(file.path).has_value(); });
        if (s < 0 || o < 0) return 1;
        // The first pass is taken as it is, because the starting 0 would win every min.
        shellSeconds = i == 0 ? s : std::min(shellSeconds, s);
        opensslSeconds = i == 0 ? o : std::min(opensslSeconds, o);
    }

    // Decimal megabytes: 268.4 for this file, so 0.2 s prints as 1342.2 MB/s.
    const double megabytes = static_cast<double>(fileSize) / 1e6;
    const double shellRate = megabytes / shellSeconds;
    const double opensslRate = megabytes / opensslSeconds;
    std::printf("file size               %zu bytes\n", fileSize);
    std::printf("Versions::sha256Of      %8.1f MB/s\n", shellRate);
    std::printf("openssl dgst -sha256    %8.1f MB/s\n", opensslRate);
    std::printf("ratio                   %8.3f (goal >= 0.9)\n", shellRate / opensslRate);
    return 0;
}
