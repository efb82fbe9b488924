#pragma once
// A bundle of the update's stand-ins in a folder whose name needs quoting,
// with a save of the old version, and the steps the shell takes before it
// quits for a swap. The bundles' executables write which version started
// (and whether it runs on trial), then do as told.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "main/common/TempName.h"
#include "main/update/UpdateCopyId.h"
#include "main/update/UpdateJournal.h"
#include "main/update/UpdatePrepare.h"
#include "main/update/UpdateRollback.h"
#include "main/update/UpdateSwap.h"
#include "main/update/UpdateTrial.h"
#include "tests/unit/update/UpdateFixtures.h"

namespace updatefixtures {

// A process id no process has: one of a child already reaped.
inline long endedPid()
{
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A copy as it was released: without the id a swap writes into it.
inline std::map<std::string, std::string> released(const std::string& copy)
{
    auto tree = treeSnapshot(copy);
    tree.erase(UpdateCopyId::fileName);
    return tree;
}

class UpdateSwapTest : public ::testing::Test {
public:
    using Step = UpdateJournal::Step;

    TempFolder folder;
    std::string apps = folder.makeFolder("it's my games");
    std::string saves = folder.makeFolder("saves");
    std::string current = makeBundle(folder, "it's my games/Korrowan.app", "1.0.0");
    std::string started = folder / "started";
    std::string journalPath = UpdateJournal::pathFor(current);
    std::string marker = UpdateRollback::markerPath(current);
    UpdateJournal journal;

    void SetUp() override
    {
        standIn(current, "1.0.0", "");
        TempFolder::put(saves + "/save.json", "old");
        TempFolder::put(saves + "/save.json.bak", "older");
    }

    void standIn(const std::string& bundle, const std::string& version, const std::string& then)
    {
        TempFolder::put(bundle + "/korrowan", "#!/bin/sh\necho \"" + version +
                                                  "${VESK_UPDATE_CONFIRM:+ on trial}\" >> " + shellQuoted(started) +
                                                  "\n" + then + "\n");
        ::chmod((bundle + "/korrowan").c_str(), 0755);
    }

    // A fresh old version at the bundle's path, for the next case.
    void reinstall()
    {
        UpdatePrepare::removeTree(current);
        current = makeBundle(folder, "it's my games/Korrowan.app", "1.0.0");
        standIn(current, "1.0.0", "");
    }

    // Stages `version` beside the bundle as the shell does before it quits: a
    // staging folder of this install alone, the ids in both copies, the journal.
    void stage(const std::string& version, const std::string& then)
    {
        const std::string staging = UpdatePrepare::stagingFolder(current, endedPid(), TempName::uuid());
        ASSERT_FALSE(UpdatePrepare::makeOwnFolder(staging));
        const std::string relative = std::filesystem::relative(staging, folder.path()).string();
        const std::string staged = makeBundle(folder, relative + "/Korrowan.app", version);
        standIn(staged, version, then);
        journal = UpdateJournal{};
        journal.version = version;
        journal.oldVersion = "1.0.0";
        journal.currentApp = current;
        journal.stagedApp = staged;
        journal.saveFolder = saves;
        journal.shellPid = endedPid();
        journal.oldCopy = TempName::uuid();
        journal.newCopy = TempName::uuid();
        journal.oldIdentity = folderIdentity(current);
        journal.newIdentity = folderIdentity(staged);
        ASSERT_FALSE(UpdateSwap::begin(journal, journalPath));
    }

    // What the swap has done by the time its journal says `step`.
    void swapTo(Step step)
    {
        UpdateSwap::copySaves(journal);
        ASSERT_FALSE(UpdateSwap::exchange(journal));
        journal.step = step;
        ASSERT_FALSE(journal.store(journalPath));
    }

    // Runs the swap in a child process (as `uid` when set), as the shell's detached start does.
    int finish(const UpdateTrial::Timing& timing = {1, 0.5, 0.05}, uid_t uid = 0)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (uid != 0 && (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)) ::_exit(99);
            ::_exit(UpdateTrial::run(journalPath, timing));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Starts the swap as the shell does, as a program of its own (nothing of
    // this process, its open files above all, goes with it); its process id.
    pid_t startSwap() const
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(VESK_TOOL_finish_update, VESK_TOOL_finish_update, "--finish-update", journalPath.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }

    // Waits until `expected` is what started (a relaunched version runs detached).
    void expectStarted(const std::string& expected)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && TempFolder::contents(started).value_or("") != expected)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(TempFolder::contents(started).value_or(""), expected);
    }

    std::vector<std::string> left() const { return TempFolder::names(apps); }
};

} // namespace updatefixtures
