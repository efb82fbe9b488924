#pragma once
// Where the program starts: the self-test or the application.
#include <string>
#include <vector>

namespace EntryPoint {

// True when any argument after the program path is exactly "--selftest".
bool wantsSelfTest(const std::vector<std::string>& arguments);

} // namespace EntryPoint
