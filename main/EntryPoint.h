#pragma once
// Where the program starts: the self-test or the application.
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace EntryPoint {

// True when any argument after the program path is exactly "--selftest".
bool wantsSelfTest(const std::vector<std::string>& arguments);

// Runs the program and returns its exit status.
int run(int argc, char** argv);

} // namespace EntryPoint
