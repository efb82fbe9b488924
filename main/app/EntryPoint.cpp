/*
 * Scans the arguments for the self-test switch and sets one process-wide signal disposition.
 */
#include "main/app/EntryPoint.h"

#include <algorithm>
#include <csignal>

namespace EntryPoint {

bool wantsSelfTest(const std::vector<std::string>& arguments)
{
    // Keeps begin() + 1 valid below.
    if (arguments.empty()) return false;
    return std::find(arguments.begin() + 1, arguments.end(), "--selftest") != arguments.end();
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

} // namespace EntryPoint
