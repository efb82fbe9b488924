// The update download over loopback: for files of growing size, the speed of
// the shell's own download path next to curl's against the same server, and
// how much the downloading process's peak resident memory grows. Each size
// runs in a fresh process so that one peak does not hide the next. Prints
// figures; asserts nothing.
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <glib.h>
#include <netinet/in.h>
#include <string>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "bench/LoopbackListener.h"
#include "platform/gtk/GtkHttpClient.h"

namespace {

// Peak resident memory of this process in KiB.
long peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Answers every GET on a loopback port with the whole file, sent by the kernel.
class FileServer {
public:
    explicit FileServer(const std::string& file) : file_(file)
    {
        listener_ = listenOnLoopback(8, port_);
        std::thread([this] { serve(); }).detach();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/update.tar.gz"; }

private:
    void serve()
    {
        for (;;) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            char request[8192];
            std::string head;
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t count = ::read(client, request, sizeof request);
                if (count <= 0) break;
                head.append(request, static_cast<std::size_t>(count));
            }
            const int file = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info{};
            ::fstat(file, &info);
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                       std::to_string(info.st_size) + "\r\nConnection: close\r\n\r\n";
            bool sent = ::write(client, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
            off_t offset = 0;
            while (sent && offset < info.st_size)
                sent = ::sendfile(client, file, &offset, static_cast<std::size_t>(info.st_size - offset)) > 0;
            ::close(file);
            ::shutdown(client, SHUT_WR);
            while (::read(client, request, sizeof request) > 0) {}
            ::close(client);
        }
    }

    std::string file_;
    int listener_ = -1;
    int port_ = 0;
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One size, in this process: prints one line of figures.
int runOne(long mebibytes)
{
    char pattern[] = "/tmp/vesk-bench-download-XXXXXX";
    const int fd = ::mkstemp(pattern);
    const std::string file = pattern;
    const off_t bytes = static_cast<off_t>(mebibytes) * 1024 * 1024;
    if (fd < 0 || ::ftruncate(fd, bytes) != 0) {
        std::perror("sparse file");
        return 1;
    }
    ::close(fd);
    FileServer server(file);

    // The server's own speed, read by curl and thrown away; the better of two
    // runs, as the machine may be busy.
    // Again into a file beside the download's, to tell the disk's share apart.
    const auto curlSpeed = [&](const std::string& sink) {
        const std::string curl = "curl -s -o '" + sink + "' -w '%{speed_download}' " + server.url();
        double best = 0;
        for (int run = 0; run < 2; ++run)
            if (FILE* pipe = ::popen(curl.c_str(), "r")) {
                double speed = 0;
                if (std::fscanf(pipe, "%lf", &speed) == 1 && speed > best) best = speed;
                ::pclose(pipe);
            }
        return best / (1024 * 1024);
    };
    const double toNull = curlSpeed("/dev/null");
    const double toDisk = curlSpeed(file + ".curl");
    ::unlink((file + ".curl").c_str());

    platform::gtk::GtkHttpClient client;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const long before = peakKiB();
    const auto start = std::chrono::steady_clock::now();
    std::int64_t received = 0;
    std::string error;
    auto transfer = client.download(
        {server.url(), {{"User-Agent", "bench"}}, 60}, 0, [](std::int64_t, std::int64_t) {},
        [&](platform::DownloadResult result) {
            struct stat info{};
            if (::stat(result.file.c_str(), &info) == 0) received = info.st_size;
            error = result.error;
            g_main_loop_quit(loop);
        });
    g_main_loop_run(loop);
    const double elapsed = seconds(start);
    const long after = peakKiB();
    g_main_loop_unref(loop);
    ::unlink(file.c_str());

    if (!error.empty() || received != bytes) {
        std::fprintf(stderr, "download of %ld MiB failed: %s (%lld bytes)\n", mebibytes, error.c_str(),
                     static_cast<long long>(received));
        return 1;
    }
    std::printf("%8ld  %11.0f  %15.0f  %15.0f  %19ld\n", mebibytes, static_cast<double>(mebibytes) / elapsed, toNull,
                toDisk, after - before);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--one") return runOne(std::atol(argv[2]));
    std::printf("update download over loopback (a fresh process per size)\n");
    std::printf("%8s  %11s  %15s  %15s  %19s\n", "MiB", "shell MiB/s", "curl>null MiB/s", "curl>file MiB/s",
                "peak RSS growth KiB");
    std::fflush(stdout);
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 1;
    self[length] = '\0';
    int status = 0;
    std::string list = argc > 1 ? argv[1] : "64,256,1024";
    while (!list.empty()) {
        const auto comma = list.find(',');
        const long size = std::atol(list.substr(0, comma).c_str());
        list = comma == std::string::npos ? "" : list.substr(comma + 1);
        const pid_t child = ::fork();
        if (child == 0) {
            const std::string one = std::to_string(size);
            ::execl(self, self, "--one", one.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int result = 1;
        if (child < 0 || ::waitpid(child, &result, 0) < 0 || !WIFEXITED(result) || WEXITSTATUS(result) != 0) status = 1;
    }
    return status;
}
