/*
 * Runs either the self-test or the application, whose status comes from the toolkit's run call.
 */
#include "main/EntryPoint.h"

#include <algorithm>
#include <memory>

#include "main/AppDelegate.h"
#include "main/Bundle.h"
#include "main/SelfTest.h"

namespace EntryPoint {

namespace {
// The toolkit holds its delegate only through callbacks; the process holds it here.
std::shared_ptr<AppDelegate> theDelegate;
} // namespace

bool wantsSelfTest(const std::vector<std::string>& arguments)
{
    // Skips the program path; the empty case is tested because begin() + 1 would lie past the end.
    return std::find(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(), "--selftest") !=
           arguments.end();
}

int run(int argc, char** argv)
{
    if (wantsSelfTest(std::vector<std::string>(argv, argv + argc))) return SelfTest::run();

    auto platform = platform::makeNativePlatform();
    theDelegate = AppDelegate::make(platform->toolkit(), platform->engine(), Bundle::version());
    // The delegate must be set before this call, since the callback dereferences it.
    const int status = platform->toolkit().run([] { theDelegate->applicationDidFinishLaunching(); });
    return status;
}

} // namespace EntryPoint
