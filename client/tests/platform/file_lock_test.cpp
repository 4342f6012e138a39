#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/file_lock.h"
#include "support/as_the_player.h"
#include "support/odd_files.h"
#include "support/temporary_folder.h"

namespace vobu {
namespace {

namespace fs = std::filesystem;
using testing::OddEntry;

class FileLockTest : public testing::TemporaryFolder {
protected:
    void SetUp() override {
        TemporaryFolder::SetUp();
        lockFile = at("lock");
    }
    std::string lockFile;
};

TEST_F(FileLockTest, OneHolderAtATimeEvenInOneProcess) {
    FileLock first = FileLock::acquire(lockFile, 0);
    ASSERT_TRUE(first.held());
    // Locks belong to the open file, so a second open waits like another
    // process would.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(FileLock::acquire(lockFile, 60).held());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(55)) << "it waited";

    FileLock moved = std::move(first);
    EXPECT_FALSE(first.held());
    EXPECT_FALSE(FileLock::acquire(lockFile, 0).held()) << "moving keeps the lock";
    moved = FileLock();
    EXPECT_TRUE(FileLock::acquire(lockFile, 0).held()) << "let go with the last owner";
    EXPECT_TRUE(fs::exists(lockFile)) << "the lock file stays";
}

TEST_F(FileLockTest, AWaitEndsOnceTheHolderLetsGo) {
    FileLock holder = FileLock::acquire(lockFile, 0);
    ASSERT_TRUE(holder.held());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder = FileLock();
    });
    EXPECT_TRUE(FileLock::acquire(lockFile, 5000).held());
    release.join();
}

TEST_F(FileLockTest, AWaitOnALockFileThatIsReplacedEndsOnTheNewOne) {
    // A window waiting on the lock file while another puts a new one in its
    // place (one that shut this user out) would otherwise hold a lock on a
    // file nobody else opens any more.
    FileLock holder = FileLock::acquire(lockFile, 0);
    ASSERT_TRUE(holder.held());
    std::thread replace([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        fs::remove(lockFile);
        testing::put(lockFile, "");
        holder = FileLock();
    });
    FileLock waiter = FileLock::acquire(lockFile, 5000);
    replace.join();
    ASSERT_TRUE(waiter.held());
    EXPECT_EQ(FileLock::acquire(lockFile, 0).state(), FileLock::State::Busy) << "the lock is on the file now named";
}

TEST_F(FileLockTest, WhatGivesNoLockIsUnavailableNotBusy) {
    // Nothing there can be held by anyone, so nothing is waited for. A
    // leftover regular file is a lock file like any other.
    auto unavailableAtOnce = [](const std::string& path, const std::string& what) {
        const auto start = std::chrono::steady_clock::now();
        FileLock lock = FileLock::acquire(path, 2000);
        EXPECT_EQ(lock.state(), FileLock::State::Unavailable) << what;
        EXPECT_FALSE(lock.why().empty()) << what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000)) << what << " waited";
    };
    for (OddEntry kind : testing::kOddEntries) {
        if (kind == OddEntry::Leftover) continue;
        testing::OddEntryAt odd(kind, lockFile, at("outside"));
        ASSERT_TRUE(odd.made()) << odd.what();
        unavailableAtOnce(lockFile, odd.what());
        EXPECT_TRUE(odd.untouched()) << odd.what();
    }
    unavailableAtOnce(dir, "a folder named as the lock file");
    unavailableAtOnce(at("missing/lock"), "no folder to make it in");
    unavailableAtOnce("", "no name");
}

TEST_F(FileLockTest, ALockFileMadeAsAnotherUserIsTheFolderOwners) {
    // A window run as root in the player's folder (under sudo) leaves no
    // lock file there that the player's windows cannot open, whether it
    // makes one or finds one an earlier version left root's alone.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to lock as another user than the folder's owner";
    testing::giveToThePlayer(dir);
    struct Case {
        const char* what;
        bool leftRootsAlone;
    };
    for (const Case c : {Case{"made now", false}, Case{"left root's alone", true}}) {
        fs::remove(lockFile);
        if (c.leftRootsAlone) {
            testing::put(lockFile, "");
            ASSERT_EQ(::chmod(lockFile.c_str(), 0600), 0);
        }
        ASSERT_TRUE(FileLock::acquire(lockFile, 0).held()) << c.what;
        struct stat info {};
        ASSERT_EQ(::stat(lockFile.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, testing::kNobody) << c.what;
        EXPECT_EQ(info.st_gid, testing::kNobody) << c.what;
        EXPECT_NE(info.st_mode & S_IRUSR, 0u) << c.what;
    }
}

TEST_F(FileLockTest, ALockFileThePlayerCannotWriteStillLocks) {
    // Another user's lock file (a start under sudo), or a read-only one:
    // opened for reading it locks all the same. One the player cannot open
    // at all (root's 0600 one, left by an earlier version) is replaced by
    // one of the player's, which locks.
    testing::giveToThePlayer(dir);
    for (const mode_t mode : {0644, 0444, 0600, 0000}) {
        fs::remove(lockFile);
        testing::put(lockFile, "");
        ASSERT_EQ(::chmod(lockFile.c_str(), mode), 0);
        const std::string path = lockFile;
        EXPECT_TRUE(testing::asThePlayer([&] { return FileLock::acquire(path, 0).held(); })) << std::oct << mode;
        // And it excludes: while another process holds it, the player waits.
        const int other = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        EXPECT_TRUE(testing::asThePlayer([&] { return FileLock::acquire(path, 50).state() == FileLock::State::Busy; }))
            << std::oct << mode;
        ::close(other);
    }
}

TEST_F(FileLockTest, ALockFileThatShutsThePlayerOutIsReplacedOnlyInTheirOwnFolder) {
    // In a folder of another user's, even one anyone may write, the lock
    // file that shuts the player out is that user's lock and may be held
    // that moment: the player's window goes on without a lock (it is
    // unavailable, and says why) and leaves the file alone.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a folder and a lock file that are not the player's";
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    testing::put(lockFile, "");
    ASSERT_EQ(::chmod(lockFile.c_str(), 0600), 0);
    struct stat before {};
    ASSERT_EQ(::stat(lockFile.c_str(), &before), 0);
    const std::string path = lockFile;
    for (const bool rootHoldsIt : {true, false}) {
        FileLock roots = rootHoldsIt ? FileLock::acquire(lockFile, 0) : FileLock();
        ASSERT_EQ(roots.held(), rootHoldsIt);
        EXPECT_TRUE(testing::asThePlayer([&] {
            const FileLock players = FileLock::acquire(path, 50);
            return players.state() == FileLock::State::Unavailable && !players.why().empty();
        })) << "root holds it: "
            << rootHoldsIt;
        struct stat after {};
        ASSERT_EQ(::stat(lockFile.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "root holds it: " << rootHoldsIt << ": replaced";
        EXPECT_EQ(after.st_uid, 0u);
        if (rootHoldsIt) {
            EXPECT_EQ(FileLock::acquire(lockFile, 0).state(), FileLock::State::Busy) << "root's lock is still held";
        }
    }
}

enum Turns { kTookTurns, kNotHeld, kHeldByTwo, kNotStarted };

// One of the player's windows: takes the lock a few times, and while it
// holds it makes a file no other holder may find.
Turns takeTurns(const std::string& lockFile, const std::string& holding) {
    for (int turn = 0; turn < 2; ++turn) {
        FileLock lock = FileLock::acquire(lockFile, 5000);
        if (!lock.held()) return kNotHeld;
        const int mark = ::open(holding.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (mark < 0) return kHeldByTwo;
        ::close(mark);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::unlink(holding.c_str());
    }
    return kTookTurns;
}

TEST_F(FileLockTest, WindowsReplacingALockFileAtOnceNeverHoldTwoLocks) {
    // Several of the player's windows start at once on a lock file they
    // cannot open: each replaces it or finds another's replacement, and no
    // two ever hold the lock together. Run as anyone but root, a file whose
    // mode shuts out its owner stands in for root's.
    testing::giveToThePlayer(dir);
    const mode_t shut = ::geteuid() == 0 ? 0600 : 0000;
    const std::string holding = at("holding");
    constexpr int kWindows = 6;
    for (int round = 0; round < 100; ++round) {
        fs::remove(lockFile);
        testing::put(lockFile, "");
        ASSERT_EQ(::chmod(lockFile.c_str(), shut), 0);
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::vector<pid_t> windows;
        for (int w = 0; w < kWindows; ++w) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(start[1]);
                char go = 0;
                if (!testing::becomeThePlayer() || ::read(start[0], &go, 1) != 0) ::_exit(kNotStarted);
                ::_exit(takeTurns(lockFile, holding));
            }
            ASSERT_GT(pid, 0);
            windows.push_back(pid);
        }
        // All start together once the pipe closes.
        ::close(start[0]);
        ::close(start[1]);
        int ended[kNotStarted + 1] = {};
        for (const pid_t pid : windows) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < kNotStarted) << "round " << round;
            ++ended[WEXITSTATUS(status)];
        }
        EXPECT_EQ(ended[kHeldByTwo], 0) << "round " << round << ": two windows held the lock at once";
        EXPECT_EQ(ended[kNotHeld], 0) << "round " << round << ": a window found no lock to hold";
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace vobu
