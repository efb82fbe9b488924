// The start looks through the processes for a swap that still runs; whatever
// a process's entry does meanwhile (vanish, fail, turn out no file), the look
// goes on and the start with it.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "main/update/UpdateSweep.h"
#include "tests/double/TempFolder.h"

namespace {

// A process that has ended and been reaped: its /proc folder is gone.
pid_t reapedProcess()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(UpdateSweepProcesses, EntriesThatVanishOrFailReadAsRunningNothing)
{
    TempFolder processes;
    const std::string script = "/tmp/zdupdate-0E5D7C1A-1B2C-4D3E-8F90-A1B2C3D4E5F6.sh";
    // Each entry as a process under the walk may leave it.
    ASSERT_EQ(::symlink("/proc/self/mem", (processes.makeFolder("100") + "/cmdline").c_str()), 0); // EIO on read
    ASSERT_EQ(::mkfifo((processes.makeFolder("101") + "/cmdline").c_str(), 0600), 0);               // no writer
    processes.makeFolder("102");                                                                     // cmdline gone
    const std::string gone = "/proc/" + std::to_string(reapedProcess());
    ASSERT_EQ(::symlink(gone.c_str(), (processes / "103").c_str()), 0);                              // folder gone
    processes.makeFolder("104/cmdline");                                                             // no file
    processes.write("105/cmdline", std::string("/bin/sh\0/tmp/other.sh\0", 22));
    processes.write("not-a-pid/cmdline", std::string("/bin/sh\0", 8) + script);

    EXPECT_FALSE(UpdateSweep::scriptRunningIn(processes.path(), script));
    processes.write("106/cmdline", std::string("/bin/sh\0", 8) + script + std::string("\0", 1));
    EXPECT_TRUE(UpdateSweep::scriptRunningIn(processes.path(), script));
    // Each argument is compared whole.
    EXPECT_FALSE(UpdateSweep::scriptRunningIn(processes.path(), script.substr(1)));
    // A folder that cannot be listed cannot tell: the script counts as running.
    EXPECT_TRUE(UpdateSweep::scriptRunningIn(processes / "missing", script));
}

} // namespace
