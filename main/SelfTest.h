#pragma once
// The --selftest run: built-in checks without a window.

namespace SelfTest {

// Runs the checks, prints one line each and a summary; 0 when all passed.
int run();

} // namespace SelfTest
