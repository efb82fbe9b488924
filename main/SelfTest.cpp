#include "main/SelfTest.h"

#include <cstdio>

namespace SelfTest {

int run()
{
    // No checks are built in yet; say so rather than report a pass.
    std::fputs("Korrowan self-test\nNo checks are built into this version.\n", stdout);
    std::fflush(stdout);
    return 1;
}

} // namespace SelfTest
