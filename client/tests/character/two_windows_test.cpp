// Two game windows on one per-user folder: each change is made to the file as
// it is on disk at that moment, under a lock both respect, so neither
// window's characters are lost and nothing is kept aside for the other's
// saves.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "character/character_library.h"
#include "storage_fixture.h"
#include "support/as_the_player.h"
#include "support/log_capture.h"
#include "support/odd_files.h"

extern char** environ;

namespace vobu {
namespace {

using testing::OddEntry;
using TwoWindows = testing::StorageTest;
using testing::filesIn;
using testing::put;
using testing::slurp;

Character named(const std::string& id, const std::string& name) {
    Character c;
    c.id = id;
    c.name = name;
    uint32_t paint = uint32_t(std::hash<std::string>{}(name)) & 0xFFFFFFu;
    for (auto& face : c.faces) face.assign(face.size(), paint);
    return c;
}

const std::string kRacer = std::string(VOBU_BIN_DIR) + "/character_save_race";

// A racer: a game window of its own that saves `count` times in a loop.
// Given `playersLog`, it runs as the player, as a window of theirs would
// be, and what it logs (SDL_Log writes to stderr) is kept in that file.
// The program is opened here and run by its descriptor: the build tree it
// lies in may be one the player cannot enter (a checkout in root's home),
// and so may the folder the tests run in, which the racer leaves for the
// root folder. -1 when it could not be started.
pid_t startRacer(const std::string& prefix, int count, const std::string& playersLog = {}) {
    const int program = ::open(kRacer.c_str(), O_RDONLY | O_CLOEXEC);
    if (program < 0) return -1;
    const std::string counted = std::to_string(count);
    char* argv[] = {const_cast<char*>(kRacer.c_str()), const_cast<char*>(prefix.c_str()),
                    const_cast<char*>(counted.c_str()), nullptr};
    const pid_t pid = ::fork();
    if (pid != 0) {
        ::close(program);
        return pid;
    }
    if (!playersLog.empty()) {
        const int out = ::open(playersLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0 || ::dup2(out, STDERR_FILENO) < 0 || !testing::becomeThePlayer() || ::chdir("/") != 0) {
            ::_exit(2);
        }
    }
    ::fexecve(program, argv, environ);
    constexpr char kNotStarted[] = "the racer could not be started\n";
    [[maybe_unused]] const ssize_t said = ::write(STDERR_FILENO, kNotStarted, sizeof kNotStarted - 1);
    ::_exit(127);
}

using Clock = std::chrono::steady_clock;

// A racer gives up by itself on a lock that stays busy (a minute of
// refusals); one that hangs for any other reason is killed past this, so
// the test fails saying so instead of running into ctest's timeout.
constexpr auto kRacersEndWithin = std::chrono::minutes(3);

// How a racer that did not make every change ended.
std::string failureOf(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

// Reaps `racer` if it has ended, without waiting: true then, with `failure`
// saying how it failed, empty when it made every change. One still running
// past `deadline` is killed and ends as failed.
bool racerEnded(pid_t racer, Clock::time_point deadline, std::string& failure) {
    int status = 0;
    pid_t reaped = ::waitpid(racer, &status, WNOHANG);
    if (reaped == 0 && Clock::now() >= deadline) {
        ::kill(racer, SIGKILL);
        reaped = ::waitpid(racer, &status, 0);
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(kRacersEndWithin);
        failure = "still running after " + std::to_string(waited.count()) + " s, killed";
        return true;
    }
    if (reaped == 0 || (reaped < 0 && errno == EINTR)) return false;
    if (reaped < 0) {
        failure = std::string("could not be waited for: ") + std::strerror(errno);
    } else {
        failure = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : failureOf(status);
    }
    return true;
}

// Waits for `racer` to end (see racerEnded): how it failed, empty when it
// made every change.
std::string waitForRacer(pid_t racer, Clock::time_point deadline) {
    std::string failure;
    while (!racerEnded(racer, deadline, failure)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return failure;
}

// The end of what a racer logged, where it says why it stopped.
std::string endOf(const std::string& log) {
    constexpr size_t kShown = 600;
    return log.size() > kShown ? "..." + log.substr(log.size() - kShown) : log;
}

// What the racers leave: ids <prefix>0..6, each named after the last save
// that wrote it, painted to match its name.
void expectEveryLastSave(const CharacterLibrary& library, const std::vector<std::string>& prefixes, int count) {
    ASSERT_EQ(library.characters.size(), 7 * prefixes.size());
    for (const std::string& prefix : prefixes) {
        for (int k = 0; k < 7; ++k) {
            int last = k + (count - 1 - k) / 7 * 7;
            Character expected = named(prefix + std::to_string(k), prefix + std::to_string(last));
            auto found = std::find_if(library.characters.begin(), library.characters.end(),
                                      [&](const Character& c) { return c.id == expected.id; });
            ASSERT_NE(found, library.characters.end()) << expected.id;
            EXPECT_EQ(found->name, expected.name);
            EXPECT_EQ(found->faces, expected.faces) << expected.name;
        }
    }
}

TEST_F(TwoWindows, TwoProcessesSavingAtOnceLoseNothing) {
    ASSERT_EQ(::access(kRacer.c_str(), X_OK), 0);
    const std::string folder = std::filesystem::path(path).parent_path();
    constexpr int kSaves = 40;
    for (int round = 0; round < 4; ++round) {
        std::filesystem::remove(path);
        const pid_t first = startRacer("a", kSaves);
        const pid_t second = startRacer("b", kSaves);
        ASSERT_GT(first, 0);
        ASSERT_GT(second, 0);
        // Meanwhile every version of the file is a whole library.
        const Clock::time_point deadline = Clock::now() + kRacersEndWithin;
        int looked = 0;
        std::vector<pid_t> running = {first, second};
        std::vector<std::string> failures;
        while (!running.empty()) {
            std::erase_if(running, [&](pid_t pid) {
                std::string failure;
                if (!racerEnded(pid, deadline, failure)) return false;
                if (!failure.empty()) failures.push_back(failure);
                return true;
            });
            CharacterLibrary reader;
            reader.load();
            ASSERT_EQ(reader.error, "") << "round " << round << ", look " << looked;
            ++looked;
        }
        EXPECT_EQ(failures, std::vector<std::string>{}) << "round " << round << ": every save lands";
        CharacterLibrary after;
        after.load();
        expectEveryLastSave(after, {"a", "b"}, kSaves);
        EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"characters.json", "characters.json.lock"}))
            << "round " << round << ": nothing kept aside, no temporary file left";
        if (HasFailure()) return;
    }
}

TEST_F(TwoWindows, TakingTurnsPastAHundredSavesKeepsBothWindowsCharacters) {
    CharacterLibrary left;
    CharacterLibrary right;
    left.load();
    right.load();
    testing::LogCapture log;
    constexpr int kTurns = 150;
    for (int turn = 0; turn < kTurns; ++turn) {
        CharacterLibrary& window = turn % 2 ? right : left;
        const std::string prefix = turn % 2 ? "b" : "a";
        const int n = turn / 2;
        ASSERT_TRUE(window.save(named(prefix + std::to_string(n % 7), prefix + std::to_string(n))))
            << "turn " << turn << ": " << window.error;
        if (n % 10 == 9) {
            ASSERT_TRUE(window.remove(named(prefix + std::to_string(n % 7), ""))) << turn;
            // The window that wrote last shows what the file holds.
            CharacterLibrary file;
            file.load();
            EXPECT_EQ(window.characters.size(), file.characters.size()) << turn;
        }
    }
    EXPECT_EQ(log.count("Saved characters: the characters file changed since it was read; the change is made to it "
                        "as it is now"),
              kTurns - 1);
    const std::string folder = std::filesystem::path(path).parent_path();
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"characters.json", "characters.json.lock"}));
    CharacterLibrary after;
    after.load();
    EXPECT_EQ(after.characters.size(), 14u - 2u) << "both windows' characters, less the two removed last";
    EXPECT_EQ(after.characters.size(), right.characters.size()) << "the last window's view is the file";
}

TEST_F(TwoWindows, AChangeWaitsForTheOtherWindowsWriteAndGivesUpOnAStoppedOne) {
    CharacterLibrary library;
    library.load();
    ASSERT_TRUE(library.save(named("a", "A")));
    const std::string before = slurp(path);

    // Another window is in the middle of a change and lets go soon.
    FileLock other = lockUserFolder(0);
    ASSERT_TRUE(other.held());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        other = FileLock();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(library.save(named("b", "B"))) << library.error;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << "it waited";
    release.join();

    // One that stopped holding the lock is waited for only so long.
    other = lockUserFolder(0);
    ASSERT_TRUE(other.held());
    const std::string two = slurp(path);
    library.file.lockWaitMs = 50;
    testing::LogCapture log;
    EXPECT_FALSE(library.save(named("c", "C")));
    EXPECT_EQ(library.error, kUserFilesBusyText) << "the disk is fine: another window has the files";
    library.error.clear();
    EXPECT_FALSE(library.remove(named("a", "")));
    EXPECT_EQ(library.error, kUserFilesBusyText);
    EXPECT_EQ(slurp(path), two);
    EXPECT_NE(two, before);
    EXPECT_EQ(log.count("Saved characters: the characters file is not changed: the per-user folder could not be "
                        "locked against other game windows"),
              2);
}

// Racers on a folder where no lock can be had: every save still lands (what
// one window wrote may be overwritten by the other, which nothing without a
// lock can prevent), and no two writes ever share a temporary file.
TEST_F(TwoWindows, WithoutALockTwoWindowsNeverShareATemporaryFile) {
    const std::string folder = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(path + ".lock/in-the-way");
    constexpr int kSaves = 40;
    const pid_t first = startRacer("a", kSaves);
    const pid_t second = startRacer("b", kSaves);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    const Clock::time_point deadline = Clock::now() + kRacersEndWithin;
    for (pid_t pid : {first, second}) {
        EXPECT_EQ(waitForRacer(pid, deadline), "") << "a save failed";
    }
    CharacterLibrary after;
    after.load();
    EXPECT_EQ(after.error, "");
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"characters.json", "characters.json.lock"}));
}

// A lock file another user made (a start under sudo), a read-only one, or
// anything else at the lock's name never takes saving away: where it gives
// a lock the change is made under it, else without it, said once a change.
TEST_F(TwoWindows, TheLockFileNeverTakesSavingAway) {
    const std::string folder = std::filesystem::path(path).parent_path();
    const std::string lock = path + ".lock";
    testing::giveToThePlayer(dir);
    struct Case {
        std::string what;
        std::function<std::unique_ptr<testing::OddEntryAt>()> make;
        bool locked;
    };
    std::vector<Case> cases = {
        {"another user's lock file",
         [&] {
             put(lock, "");
             return nullptr;
         },
         true},
        {"a read-only lock file",
         [&] {
             put(lock, "");
             ::chmod(lock.c_str(), 0444);
             return nullptr;
         },
         true},
        {"a lock file the player cannot open",
         [&] {
             put(lock, "");
             ::chmod(lock.c_str(), 0);
             return nullptr;
         },
         true},
    };
    for (OddEntry kind : testing::kOddEntries) {
        // A leftover regular file is a lock file like any other.
        cases.push_back({testing::describe(kind),
                         [&, kind] { return std::make_unique<testing::OddEntryAt>(kind, lock, at("outside")); },
                         kind == OddEntry::Leftover});
    }
    for (const Case& c : cases) {
        std::unique_ptr<testing::OddEntryAt> odd = c.make();
        const bool saved = testing::asThePlayer([&] {
            testing::LogCapture log;
            CharacterLibrary library;
            library.load();
            WatchedFile servers = watchedServersFile();
            servers.read();
            const bool changed = library.save(named("a", c.what)) && library.save(named("b", "B")) &&
                                 library.remove(named("b", "")) &&
                                 servers.apply([](const std::string&) { return false; },
                                               [](WatchedFile::Edit& edit) {
                                                   edit.write = true;
                                                   edit.bytes = "[]";
                                                   return true;
                                               }) == WatchedFile::Result::Written;
            const int unlocked = log.count("Saved characters: the characters file is changed without the lock") +
                                 log.count("Saved servers: the list file is changed without the lock");
            return changed && unlocked == (c.locked ? 0 : 4);
        });
        EXPECT_TRUE(saved) << c.what;
        CharacterLibrary after;
        after.load();
        ASSERT_EQ(after.characters.size(), 1u) << c.what;
        EXPECT_EQ(after.characters[0].name, c.what);
        EXPECT_EQ(slurp(path + ".servers"), "[]") << c.what;
        if (odd) {
            EXPECT_TRUE(odd->untouched()) << c.what;
        }
        odd.reset();
        std::filesystem::remove_all(lock);
        std::filesystem::remove(path + ".servers");
        EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"characters.json"})) << c.what;
    }
}

// A window run as root in the player's folder (under sudo) leaves its lock
// file there: the player's windows still take turns afterwards, whether this
// version made it or an earlier one left it readable by root alone.
TEST_F(TwoWindows, AfterAWindowRunAsRootThePlayersWindowsStillTakeTurns) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to leave the player a file of another user";
    const std::string folder = std::filesystem::path(path).parent_path();
    const std::string lock = path + ".lock";
    testing::giveToThePlayer(dir);
    constexpr int kSaves = 40;
    struct Case {
        const char* what;
        bool leftRootsAlone;
    };
    for (const Case c : {Case{"made as root now", false}, Case{"left root's alone", true}}) {
        CharacterLibrary asRoot;
        asRoot.load();
        ASSERT_TRUE(asRoot.save(named("r", "R")) && asRoot.remove(named("r", ""))) << c.what << ": " << asRoot.error;
        ASSERT_TRUE(exists(lock)) << c.what;
        if (c.leftRootsAlone) {
            ASSERT_EQ(::chown(lock.c_str(), 0, 0), 0);
            ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
        }
        const std::vector<std::string> prefixes = {"a", "b"};
        std::vector<pid_t> racers;
        for (const std::string& prefix : prefixes) {
            racers.push_back(startRacer(prefix, kSaves, at(prefix + ".log")));
            ASSERT_GT(racers.back(), 0) << c.what;
        }
        const Clock::time_point deadline = Clock::now() + kRacersEndWithin;
        for (size_t r = 0; r < racers.size(); ++r) {
            const std::string failure = waitForRacer(racers[r], deadline);
            EXPECT_EQ(failure, "") << c.what << ": a change failed; the racer logged:\n"
                                   << endOf(slurp(at(prefixes[r] + ".log")));
        }
        for (const std::string& prefix : prefixes) {
            const std::string log = slurp(at(prefix + ".log"));
            EXPECT_EQ(log.find("changed without the lock"), std::string::npos) << c.what << ":\n" << log.substr(0, 400);
        }
        // Every last save is there, and nothing removed (root's character,
        // the racers' passing ones) came back.
        CharacterLibrary after;
        after.load();
        expectEveryLastSave(after, prefixes, kSaves);
        EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"characters.json", "characters.json.lock"})) << c.what;
        EXPECT_TRUE(testing::asThePlayer([&] {
            const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
            return fd >= 0 && ::close(fd) == 0;
        })) << c.what
            << ": the player can open the lock file";
        if (HasFailure()) return;
        std::filesystem::remove(path);
        std::filesystem::remove(lock);
    }
}

}  // namespace
}  // namespace vobu
