#pragma once
// Where the program starts: the self-test or the application.
#include <string>
#include <vector>

namespace EntryPoint {

// True when any argument after the program path is exactly "--selftest".
bool wantsSelfTest(const std::vector<std::string>& arguments);

// Once at start-up: a write beyond the file-size limit fails with EFBIG and is
// reported, instead of SIGXFSZ ending the process.
void ignoreFileSizeSignal();

} // namespace EntryPoint
