#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "main/SwapScript.h"
#include "main/UpdateRollback.h"
#include "tests/unit/UpdateFixtures.h"

namespace {
using namespace updatefixtures;
namespace fs = std::filesystem;

TEST(SwapScript, QuotesEveryPathSoTheShellTakesItAsItIs)
{
    // Inside single quotes the shell leaves $, backquotes, double quotes and backslashes alone.
    // Only a single quote needs work: it closes the string, adds an escaped quote and opens it
    // again, so it's becomes 'it'\''s'.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/Applications/Korrowan.app", "'/Applications/Korrowan.app'"},
        {"/home/a b/My Games/Korrowan.app", "'/home/a b/My Games/Korrowan.app'"},
        {"/home/it's/Korrowan.app", "'/home/it'\\''s/Korrowan.app'"},
        {"/x/$(reboot)`id`\"\\", "'/x/$(reboot)`id`\"\\'"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(SwapScript::quote(path), expected);
}

// Follows the script from top to bottom: wait for the old process to end, move the current bundle
// to .old, move the staged one in, start it and wait for the marker file. The marker counts only
// if it belongs to this user and holds the new process's id. With it, .old is deleted. Without it,
// the new process is stopped, .old goes back and a note with the reason and the version is
// written. If the swap itself failed, there is no .old and the present bundle simply starts.
TEST(SwapScript, Text)
{
    // No time limit is passed, so the default applies: 200 rounds of 0.3 s are the 60 s named in
    // the message. A process that has to be stopped gets 33 rounds, about 9.9 s, before kill -9. A
    // status above 128 means death by signal, so 139 is reported as signal 11. mv -T keeps a
    // bundle from being moved inside an existing folder of the target's name.
    EXPECT_EQ(
        SwapScript::text({"/opt/.Korrowan.app.update/Korrowan.app", "/opt/Korrowan.app", 4242, "1.1.0",
                          "/opt/.Korrowan.app.ready"}),
        "#!/bin/sh\n"
        "rmtree() { chmod -R u+w \"$@\" 2>/dev/null; rm -rf \"$@\"; }\n"
        "while kill -0 4242 2>/dev/null; do sleep 0.3; done\n"
        "rmtree '/opt/Korrowan.app.old'\n"
        "mv -T '/opt/Korrowan.app' '/opt/Korrowan.app.old' && mv -T '/opt/.Korrowan.app.update/Korrowan.app' "
        "'/opt/Korrowan.app' && rmtree '/opt/.Korrowan.app.update' \\\n"
        "  || { [ -d '/opt/Korrowan.app.old' ] && [ ! -d '/opt/Korrowan.app' ] && mv -T '/opt/Korrowan.app.old' "
        "'/opt/Korrowan.app'; }\n"
        "unset VESK_UPDATE_CONFIRM; rm -f '/opt/.Korrowan.app.ready'\n"
        "[ -d '/opt/Korrowan.app.old' ] || { rmtree '/opt/.Korrowan.app.update'; '/opt/Korrowan.app/korrowan' & rm -f "
        "\"$0\"; exit 0; }\n"
        "VESK_UPDATE_CONFIRM='/opt/.Korrowan.app.ready' '/opt/Korrowan.app/korrowan' & pid=$!\n"
        "ready() { [ -f '/opt/.Korrowan.app.ready' ] && [ -O '/opt/.Korrowan.app.ready' ] && "
        "[ \"$(cat '/opt/.Korrowan.app.ready')\" = \"$pid\" ]; }\n"
        "n=0; while [ $n -lt 200 ] && kill -0 $pid 2>/dev/null && ! ready; do sleep 0.3; n=$((n + 1)); done\n"
        "if ready; then rmtree '/opt/Korrowan.app.old'; rm -f '/opt/.Korrowan.app.ready' \"$0\"; exit 0; fi\n"
        "why=; if kill -0 $pid 2>/dev/null; then why='it was not ready within 60 s'; kill $pid\n"
        "  n=0; while [ $n -lt 33 ] && kill -0 $pid 2>/dev/null; do sleep 0.3; n=$((n + 1)); done; kill -9 $pid "
        "2>/dev/null\n"
        "fi; wait $pid; status=$?\n"
        "[ -n \"$why\" ] || if [ $status -gt 128 ]; then why=\"it crashed before it was ready (signal $((status - "
        "128)))\"\n"
        "  else why=\"it exited before it was ready (status $status)\"; fi\n"
        "rmtree '/opt/.Korrowan.app.update'; mv -T '/opt/Korrowan.app' '/opt/.Korrowan.app.update' && mv -T "
        "'/opt/Korrowan.app.old' '/opt/Korrowan.app' && rm -f '/opt/Korrowan.app.rollback' && (set -C; printf "
        "'%s\\n%s\\n' \"$why\" '1.1.0' >'/opt/Korrowan.app.rollback') \\\n"
        "  || { [ -d '/opt/.Korrowan.app.update' ] && [ ! -d '/opt/Korrowan.app' ] && mv -T "
        "'/opt/.Korrowan.app.update' '/opt/Korrowan.app'; }\n"
        "rmtree '/opt/.Korrowan.app.update'; rm -f '/opt/.Korrowan.app.ready'\n"
        "'/opt/Korrowan.app/korrowan' &\n"
        "rm -f \"$0\"\n");
}

// Runs the script for real in a folder whose name needs quoting. The bundles'
// executables are stand-ins that write which version started (and whether it
// was asked to confirm) and then behave as the test says.
class SwapScriptRun : public ::testing::Test {
protected:
    // Declared first because the members below are initialised in order and build their paths and
    // bundles in it.
    TempFolder folder;
    // Has both spaces and a single quote, so a path left unquoted anywhere in the script breaks
    // every run.
    std::string apps = folder.makeFolder("it's my games");
    std::string current = makeBundle(folder, "it's my games/Korrowan.app", "1.0.0");
    // The staged bundle has another name than the installed one, which shows that the script
    // installs it under the current name.
    std::string staged = makeBundle(folder, "it's my games/.Korrowan.app.update/Renamed.app", "2.0.0");
    std::string started = folder / "started";
    std::string marker = folder / "zdupdate-test.ready";

    // The old version only logs its start and exits; the tests replace the staged one's behaviour
    // as they need.
    void SetUp() override { standIn(current, "1.0.0", ""); }

    // The bundle's executable: logs its start, then runs `then`.
    void standIn(const std::string& bundle, const std::string& version, const std::string& then)
    {
        // The ${...:+ confirming} part adds its word only when the variable is set, so the log
        // reads "2.0.0 confirming" for a trial start and "1.0.0" for an ordinary one. Lines are
        // appended, which keeps the order of the starts.
        TempFolder::put(bundle + "/korrowan", "#!/bin/sh\necho \"" + version +
                                                  "${VESK_UPDATE_CONFIRM:+ confirming}\" >> " + shellQuoted(started) +
                                                  "\n" + then + "\n");
        ::chmod((bundle + "/korrowan").c_str(), 0755);
    }

    // Runs the script for a process that has already gone, then waits until
    // `expected` is what started.
    void run(const std::string& newApp, const std::string& expected, int confirmSeconds = 60,
             const std::string& runner = "")
    {
        // The file name reaches the script as $0, which is how it can delete itself at the end.
        const std::string file = folder.write("zdupdate-test.sh", SwapScript::text({newApp, current, 999999, "2.0.0",
                                                                                    marker, confirmSeconds}));
        // `runner` goes in front of the command, for instance to run the script as another user;
        // it has to end with a space.
        sh(runner + "/bin/sh " + shellQuoted(file));
        // The relaunched stand-in runs detached: wait until it has written its whole line.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline && TempFolder::contents(started).value_or("") != expected)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Compares once more after the wait, so that a timeout shows the log that was actually
        // written.
        EXPECT_EQ(TempFolder::contents(started), expected);
        EXPECT_FALSE(fs::exists(file)); // the script removes itself
        EXPECT_FALSE(fs::exists(marker));
    }
};

TEST_F(SwapScriptRun, ANewVersionThatConfirmsStaysAndTheOldCopyGoes)
{
    fs::create_directory(current + ".old"); // left by an interrupted update
    // The confirmation outlives its writer: a version that quits right after "ready" is kept.
    standIn(staged, "2.0.0", "printf %s $$ >\"$VESK_UPDATE_CONFIRM\"");
    // One line in the log means that the old version was not started again.
    run(staged, "2.0.0 confirming\n");
    EXPECT_EQ(TempFolder::contents(current + "/version"), "2.0.0\n");
    // Neither .old nor a rollback note may remain beside the installed bundle.
    EXPECT_EQ(TempFolder::names(apps), std::vector<std::string>{"Korrowan.app"});
}

TEST_F(SwapScriptRun, ANewVersionThatDoesNotConfirmIsRolledBackWithANote)
{
    // The sleeping rows use exec so that the sleep takes over the shell's process id; otherwise
    // the script's kill would end the shell and leave the sleep running. The last row writes a
    // marker with a foreign id, which must count as no confirmation at all.
    const struct {
        const char* name;
        std::string then;
        std::string reason;
    } cases[] = {
        {"exits at once", "exit 3", "it exited before it was ready (status 3)"},
        {"crashes", "kill -SEGV $$", "it crashed before it was ready (signal 11)"},
        {"never ready", "exec sleep 100", "it was not ready within 1 s"},
        {"another process id", "echo 1 >\"$VESK_UPDATE_CONFIRM\"; exec sleep 100", "it was not ready within 1 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(apps);
        fs::remove(started);
        current = makeBundle(folder, "it's my games/Korrowan.app", "1.0.0");
        staged = makeBundle(folder, "it's my games/.Korrowan.app.update/Renamed.app", "2.0.0");
        standIn(current, "1.0.0", "");
        standIn(staged, "2.0.0", c.then);

        // The old version must start second and without "confirming": the variable is given to the
        // trial start alone. One second instead of 60 keeps the rows that never confirm short.
        run(staged, "2.0.0 confirming\n1.0.0\n", 1);
        EXPECT_EQ(TempFolder::contents(current + "/version"), "1.0.0\n");
        EXPECT_EQ(TempFolder::names(apps), (std::vector<std::string>{"Korrowan.app", "Korrowan.app.rollback"}));
        // The note holds two lines, first the reason and then the version that was refused, not
        // the one now installed.
        EXPECT_EQ(TempFolder::contents(current + ".rollback"), c.reason + "\n2.0.0\n");
    }
}

// As the player, not root (root ignores folder modes): folders without write
// permission in a release, two updates in a row and a rollback.
TEST_F(SwapScriptRun, ReadOnlyFoldersNeverStrandAnOrdinaryUser)
{
    // Deleting an entry needs write permission on its folder, so a plain rm -rf by an ordinary
    // user fails on mode 0555. The script's rmtree adds u+w first, and that works only for the
    // owner.
    auto readOnlyFolder = [](const std::string& bundle) {
        fs::create_directories(bundle + "/Resources/locked/inner");
        TempFolder::put(bundle + "/Resources/locked/inner/file", "x");
        ::chmod((bundle + "/Resources/locked/inner").c_str(), 0555);
        ::chmod((bundle + "/Resources/locked").c_str(), 0555);
    };
    // Switching to this user and the chown below both need root, so the test itself has to run as
    // root while the script does not.
    const std::string player = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    auto stage = [&](const std::string& version, const std::string& then) {
        staged = makeBundle(folder, "it's my games/.Korrowan.app.update/Korrowan.app", version);
        standIn(staged, version, then);
        readOnlyFolder(staged);
        sh("chown -R 65534:65534 " + shellQuoted(folder.path()));
    };
    readOnlyFolder(current);
    fs::create_directories(current + ".old");
    readOnlyFolder(current + ".old"); // left by an earlier update that could not remove it
    const std::string confirm = "printf %s $$ >\"$VESK_UPDATE_CONFIRM\"";

    // The first update has to clear the locked .old folder before it can move the current bundle
    // there.
    stage("2.0.0", confirm);
    run(staged, "2.0.0 confirming\n", 60, player);
    EXPECT_EQ(TempFolder::names(apps), std::vector<std::string>{"Korrowan.app"});

    // `run` compares the whole log, so the lines of the previous update must go first.
    fs::remove(started);
    // Now the bundle being replaced is itself an update with locked folders, so a second round
    // fails if the first left anything in the way.
    stage("3.0.0", confirm);
    run(staged, "3.0.0 confirming\n", 60, player);
    EXPECT_EQ(TempFolder::contents(current + "/version"), "3.0.0\n");
    EXPECT_EQ(TempFolder::names(apps), std::vector<std::string>{"Korrowan.app"});

    fs::remove(started);
    // In a rollback the refused bundle is the one with locked folders to be removed, and 3.0.0
    // must come back whole.
    stage("4.0.0", "exit 3");
    run(staged, "4.0.0 confirming\n3.0.0\n", 1, player);
    EXPECT_EQ(TempFolder::contents(current + "/version"), "3.0.0\n");
    EXPECT_TRUE(fs::exists(current + "/korrowan"));
    EXPECT_EQ(TempFolder::names(apps), (std::vector<std::string>{"Korrowan.app", "Korrowan.app.rollback"}));
}

TEST_F(SwapScriptRun, PutsTheOldVersionBackWhenTheSecondMoveFails)
{
    // The staged path does not exist, so the first move succeeds and the second fails. The script
    // puts .old back and starts 1.0.0 plainly, without asking it to confirm.
    run(staged + "-missing", "1.0.0\n");
    EXPECT_EQ(TempFolder::contents(current + "/version"), "1.0.0\n");
    EXPECT_FALSE(fs::exists(current + ".old"));
    // No new version was tried, so there is no refusal to note.
    EXPECT_FALSE(fs::exists(UpdateRollback::notePath(current)));
}

} // namespace
