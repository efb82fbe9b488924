/*
 * Builds each log line in memory, line feed included, then sends it to standard output through
 * stdio or to standard error straight through the descriptor.
 */
#include "main/Log.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace Log {

// write may accept only part of the bytes, so the loop goes on with the rest. A call interrupted
// by a signal is repeated; other errors drop what is left.
static void writeWhole(int fd, const std::string& bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void raw(std::string_view text, bool error)
{
    std::string bytes;
    bytes.reserve(text.size() + 1);
    bytes.append(text);
    bytes.push_back('\n');
    if (error) {
        // One write call per line, so lines from the shell never interleave mid-line.
        writeWhole(STDERR_FILENO, bytes);
    } else {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
    }
}

void line(std::string_view message, bool error)
{
    std::string text = "[native] ";
    text.append(message);
    raw(text, error);
}

} // namespace Log
