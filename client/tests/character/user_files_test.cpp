#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "character/character_library.h"
#include "character/user_files.h"
#include "character/watched_file.h"
#include "platform/path_names.h"
#include "storage_fixture.h"
#include "support/as_the_player.h"
#include "support/log_capture.h"
#include "support/odd_files.h"

namespace vobu {
namespace {

using testing::OddEntry;
using testing::put;
using testing::slurp;
using testing::StorageTest;

using UserFiles = StorageTest;

// One change that writes `bytes` and takes no file written meanwhile.
WatchedFile::Result writeThrough(WatchedFile& file, const std::string& bytes) {
    return file.apply([](const std::string&) { return false; },
                      [&](WatchedFile::Edit& edit) {
                          edit.write = true;
                          edit.bytes = bytes;
                          return true;
                      });
}

TEST_F(UserFiles, PathsLiveInThePreferenceFolder) { EXPECT_EQ(path, at("VobuOrchard/VobuOrchard/characters.json")); }

TEST_F(UserFiles, CharactersFileRoundTripAndAtomicReplacement) {
    EXPECT_EQ(readCharactersFile(), "");
    std::string big(100000, 'x');
    big[4095] = '\0';  // binary safe, across a chunk boundary
    ASSERT_TRUE(writeCharactersFile(big));
    EXPECT_EQ(readCharactersFile(), big);
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});  // moved, not copied
    ASSERT_TRUE(writeCharactersFile("second"));
    EXPECT_EQ(slurp(path), "second");
    ASSERT_TRUE(writeCharactersFile(""));
    EXPECT_EQ(slurp(path), "");
    EXPECT_TRUE(exists(path));
}

TEST_F(UserFiles, WholeReadTellsMissingFromUnreadable) {
    FileRead read = watchedCharactersFile().read();
    EXPECT_TRUE(read.whole);  // missing: nothing to lose
    EXPECT_EQ(read.bytes, "");
    put(path, "content");
    read = watchedCharactersFile().read();
    EXPECT_TRUE(read.whole);
    EXPECT_EQ(read.bytes, "content");
    std::filesystem::remove(path);
    block(path);  // opens, but every read fails
    EXPECT_FALSE(watchedCharactersFile().read().whole);
    EXPECT_EQ(readCharactersFile(), "");
}

TEST_F(UserFiles, NothingAtTheTemporaryNamesStopsAWriteOrIsFollowed) {
    // A FIFO would hold the window (and the folder's lock) for good; a link
    // would have its target outside the folder overwritten and become the
    // file. Whatever has a name a write could use is left alone, at this
    // process's own names and at the names older versions shared.
    const std::vector<std::string> names = {temporaryNameFor(path, 1),
                                            temporaryNameFor(path + ".servers", 1),
                                            temporaryNameFor(path + ".pre64.bak", 1),
                                            path + ".tmp",
                                            path + ".servers.tmp",
                                            path + ".backup.tmp"};
    for (const std::string& name : names) {
        for (OddEntry kind : testing::kOddEntries) {
            testing::OddEntryAt odd(kind, name, at("outside"));
            ASSERT_TRUE(odd.made()) << odd.what();
            std::filesystem::remove(path + ".pre64.bak");
            ASSERT_TRUE(writeCharactersFile("characters")) << odd.what();
            ASSERT_TRUE(writeServersFile("servers")) << odd.what();
            ASSERT_TRUE(backupCharactersFile("backup")) << odd.what();
            EXPECT_EQ(slurp(path), "characters") << odd.what();
            EXPECT_EQ(slurp(path + ".servers"), "servers") << odd.what();
            EXPECT_EQ(slurp(path + ".pre64.bak"), "backup") << odd.what();
            for (const std::string& file : {path, path + ".servers", path + ".pre64.bak"}) {
                EXPECT_FALSE(std::filesystem::is_symlink(file)) << odd.what();
            }
            EXPECT_TRUE(odd.untouched()) << odd.what();
            EXPECT_TRUE(odd.there()) << odd.what();
        }
    }
}

TEST_F(UserFiles, AFailedWriteLeavesNoTemporaryFile) {
    block(path);  // a folder with content cannot be replaced by a file
    EXPECT_FALSE(writeCharactersFile("bytes"));
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{}) << "written whole, then not moved";
    unblock(path);

    // A full disk: the temporary file would take the space the next,
    // smaller write needs.
    ASSERT_TRUE(writeServersFile("[]"));
    WatchedFile servers = watchedServersFile();
    servers.read();
    servers.calls = testing::diskFullAfter(100);
    EXPECT_EQ(writeThrough(servers, std::string(5000, 's')), WatchedFile::Result::NotWritten);
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
    EXPECT_EQ(slurp(path + ".servers"), "[]");
}

TEST_F(UserFiles, BackupIsWrittenOnceAndNeverReplaced) {
    ASSERT_TRUE(backupCharactersFile("first"));
    EXPECT_EQ(slurp(path + ".pre64.bak"), "first");
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
    EXPECT_TRUE(backupCharactersFile("second"));
    EXPECT_EQ(slurp(path + ".pre64.bak"), "first");
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});  // nothing written at all
}

TEST_F(UserFiles, BackupFailureLeavesNoBackup) {
    EXPECT_FALSE(backupCharactersFile("bytes", testing::diskFullAfter(2)));
    EXPECT_FALSE(exists(path + ".pre64.bak"));
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
}

TEST_F(UserFiles, AnythingOfTheBackupNameCounts) {
    block(path + ".pre64.bak");
    EXPECT_TRUE(backupCharactersFile("bytes"));
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
}

TEST_F(UserFiles, ServersFileIsReadUpToItsLimit) {
    struct Case {
        size_t size;
        size_t read;
    };
    for (Case k : {Case{0, 0}, Case{1023, 1023}, Case{16383, 16383}, Case{16384, 16384}, Case{16385, 16384},
                   Case{20000, 16384}}) {
        std::string bytes(k.size, 'a');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 26);
        ASSERT_TRUE(writeServersFile(bytes));
        EXPECT_EQ(readServersFile(), bytes.substr(0, k.read)) << k.size;
        FileRead read = watchedServersFile().read();
        EXPECT_EQ(read.whole, k.read == k.size) << k.size;
        EXPECT_EQ(read.bytes, bytes.substr(0, k.read)) << k.size;
    }
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
    EXPECT_EQ(slurp(path + ".servers").size(), 20000u);
}

TEST_F(UserFiles, UnreadableServersFileIsKeptUnderFreeNamesBeside) {
    WatchedFile servers = watchedServersFile();
    EXPECT_TRUE(servers.read().whole);  // missing: nothing to lose
    ASSERT_EQ(writeThrough(servers, "[]"), WatchedFile::Result::Written);
    EXPECT_FALSE(exists(path + ".servers.unread.bak")) << "nothing there to keep";

    const std::string first(20000, 'x');
    put(path + ".servers", first);
    EXPECT_FALSE(servers.read().whole);
    ASSERT_EQ(writeThrough(servers, "[]"), WatchedFile::Result::Written);
    EXPECT_EQ(slurp(path + ".servers.unread.bak"), first) << "kept whole, and untouched by the rewrite";

    put(path + ".servers", "second");  // changed, and no list
    ASSERT_EQ(writeThrough(servers, "[]"), WatchedFile::Result::Written);
    EXPECT_EQ(slurp(path + ".servers.unread.bak"), first);
    EXPECT_EQ(slurp(path + ".servers.unread-2.bak"), "second");
    EXPECT_FALSE(exists(path + ".unread.bak")) << "the characters file's names stay free";
}

TEST_F(UserFiles, AWriteThatCannotBeFinishedIsNoChange) {
    // Not a byte written, a flush that fails, a close that reports an
    // error: the file stays as it was and the change is refused.
    ASSERT_TRUE(writeServersFile("[\"ws://a/vobu\"]"));
    WatchedFile servers = watchedServersFile();
    servers.read();
    for (const FileCalls& failing :
         {testing::diskFullAfter(0), testing::failingFlush(false), testing::failingClose()}) {
        servers.calls = failing;
        EXPECT_EQ(writeThrough(servers, "[]"), WatchedFile::Result::NotWritten);
        EXPECT_EQ(readServersFile(), "[\"ws://a/vobu\"]");
    }
}

TEST_F(UserFiles, WhatIsNoRegularFileIsUnreadableAndNeverWaitedOn) {
    // Under both names: a FIFO (a reader would wait for a writer), a link to
    // /dev/zero (a reader would never reach the end) and a folder.
    for (const std::string& file : {path, path + ".servers"}) {
        struct Odd {
            const char* what;
            std::function<void()> make;
        };
        std::unique_ptr<testing::Fifo> fifo;
        const Odd odds[] = {
            {"a FIFO", [&] { fifo = std::make_unique<testing::Fifo>(file); }},
            {"a link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", file.c_str()), 0); }},
            {"a folder", [&] { block(file); }},
        };
        for (const Odd& odd : odds) {
            odd.make();
            FileRead read = (file == path ? watchedCharactersFile() : watchedServersFile()).read();
            EXPECT_FALSE(read.whole) << odd.what << " as " << file;
            EXPECT_EQ(read.bytes, "") << odd.what << " as " << file;
            EXPECT_EQ(file == path ? readCharactersFile() : readServersFile(), "") << odd.what << " as " << file;
            if (fifo) {
                EXPECT_FALSE(fifo->waitedOn()) << file;
            }
            fifo.reset();
            std::filesystem::remove_all(file);
        }
    }
}

TEST_F(UserFiles, CharactersFileIsReadUpToItsLimit) {
    // Far above any library this client writes: still read whole at the
    // limit, and a byte more makes it unreadable.
    static_assert(kMaxCharactersFileBytes == 16u * 1024 * 1024);
    std::string bytes(kMaxCharactersFileBytes, 'c');
    bytes.back() = 'e';
    put(path, bytes);
    FileRead read = watchedCharactersFile().read();
    EXPECT_TRUE(read.whole);
    EXPECT_EQ(read.bytes.size(), bytes.size());
    EXPECT_EQ(read.bytes.back(), 'e');
    put(path, bytes + "x");
    read = watchedCharactersFile().read();
    EXPECT_FALSE(read.whole);
    EXPECT_LE(read.bytes.size(), kMaxCharactersFileBytes);
}

TEST_F(UserFiles, WithoutHardLinksUnreadableFilesAreKeptAsCopies) {
    const std::string servers(20000, 's');
    put(path + ".servers", servers);
    WatchedFile list = watchedServersFile();
    list.calls = testing::withoutHardLinks();
    list.read();
    ASSERT_EQ(writeThrough(list, "[]"), WatchedFile::Result::Written);
    EXPECT_EQ(slurp(path + ".servers.unread.bak"), servers);

    put(path, "characters");
    WatchedFile characters = watchedCharactersFile();
    characters.calls = testing::withoutHardLinks();
    characters.read();
    characters.keepAsideBeforeWrite();
    ASSERT_EQ(writeThrough(characters, "{}"), WatchedFile::Result::Written);
    EXPECT_EQ(slurp(path + ".unread.bak"), "characters");

    // A FIFO cannot be copied: refused, and no backup name is used up.
    std::filesystem::remove(path);
    testing::Fifo fifo(path);
    EXPECT_EQ(writeThrough(characters, "{}"), WatchedFile::Result::NotKept);
    EXPECT_FALSE(exists(path + ".unread-2.bak"));
    EXPECT_FALSE(fifo.waitedOn());
    characters.calls = systemFileCalls();
    ASSERT_EQ(writeThrough(characters, "{}"), WatchedFile::Result::Written);
    EXPECT_TRUE(testing::isFifo(path + ".unread-2.bak"));

    // A copy that fails part of the way leaves no half backup behind.
    put(path, std::string(300000, 'c'));
    characters.calls = testing::withoutHardLinks();
    characters.calls.write = testing::diskFullAfter(70000).write;
    EXPECT_EQ(writeThrough(characters, "{}"), WatchedFile::Result::NotKept);
    EXPECT_FALSE(exists(path + ".unread-3.bak"));
    EXPECT_EQ(slurp(path).size(), 300000u);
}

TEST_F(UserFiles, AKeepWhoseFolderCannotBeFlushedCountsAndIsSaid) {
    // The second name is there: the replacement that follows flushes the
    // same folder, which carries the kept name to the disk with its own.
    const std::string unread(20000, 'x');
    put(path + ".servers", unread);
    WatchedFile servers = watchedServersFile();
    servers.read();
    servers.calls = testing::failingFlush(true);
    testing::LogCapture log;
    EXPECT_EQ(writeThrough(servers, "[]"), WatchedFile::Result::Written);
    EXPECT_EQ(slurp(unreadBackupName(path + ".servers", 1)), unread);
    EXPECT_EQ(slurp(path + ".servers"), "[]");
    EXPECT_FALSE(exists(unreadBackupName(path + ".servers", 2)));
    EXPECT_EQ(log.count("Saved servers: the list file is kept aside, but its folder could not be flushed"), 1);
    EXPECT_EQ(log.count("Saved servers: the list file is replaced, but its folder could not be flushed"), 1);
}

TEST_F(UserFiles, ALinkAtABackupNameIsNeverTheKeptFile) {
    // A link shows whatever its target holds later: taken as the kept file,
    // the file's bytes would be nowhere once it is replaced.
    for (WatchedFile file : {watchedCharactersFile(), watchedServersFile()}) {
        put(file.path(), "broken");
        const std::string first = unreadBackupName(file.path(), 1);
        ASSERT_EQ(::symlink(file.path().c_str(), first.c_str()), 0);
        file.read();
        file.keepAsideBeforeWrite();  // its owner could not take it whole
        EXPECT_EQ(writeThrough(file, "mine"), WatchedFile::Result::Written) << file.path();
        EXPECT_EQ(slurp(unreadBackupName(file.path(), 2)), "broken") << file.path();
        EXPECT_TRUE(std::filesystem::is_symlink(first)) << file.path() << ": the link is left as it was";
        EXPECT_EQ(slurp(file.path()), "mine");
    }
}

TEST_F(UserFiles, AnEditInPlaceWithTheTimeSetBackIsSeen) {
    // rsync --inplace -t, cp -p onto the file, touch -r: the same size and
    // modification time, other bytes. The owner takes them, and the next
    // change is made to them.
    for (WatchedFile file : {watchedCharactersFile(), watchedServersFile()}) {
        put(file.path(), "seen");
        file.read();
        const FileIdentity seen = identifyFile(file.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the clock's grain
        put(file.path(), "edit");
        struct timespec back[2] = {{seen.modifiedSeconds, seen.modifiedNanoseconds},
                                   {seen.modifiedSeconds, seen.modifiedNanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.path().c_str(), back, 0), 0);
        std::vector<std::string> handed;
        const WatchedFile::Result result = file.apply(
            [&](const std::string& bytes) {
                handed.push_back(bytes);
                return true;
            },
            [](WatchedFile::Edit&) { return true; });
        EXPECT_EQ(result, WatchedFile::Result::NothingToWrite);
        EXPECT_EQ(handed, std::vector<std::string>{"edit"}) << file.path();
    }
}

TEST_F(UserFiles, AFileGoneOrEmptiedIsNotHandedToItsOwner) {
    // Only another program leaves an empty file: taken as an empty document
    // it would drop everything the window has. Like a removed file, it
    // leaves the owner's view to be written.
    for (WatchedFile file : {watchedCharactersFile(), watchedServersFile()}) {
        struct Case {
            const char* what;
            std::function<void()> change;
        };
        const Case cases[] = {
            {"emptied", [&] { put(file.path(), ""); }},
            {"removed", [&] { std::filesystem::remove(file.path()); }},
            {"rewritten", [&] { put(file.path(), "theirs"); }},
        };
        for (const Case& c : cases) {
            const std::string what = file.path() + " " + c.what;
            put(file.path(), "seen");
            file.read();
            c.change();
            std::vector<std::string> handed;
            const WatchedFile::Result result = file.apply(
                [&](const std::string& bytes) {
                    handed.push_back(bytes);
                    return true;
                },
                [](WatchedFile::Edit& edit) {
                    edit.write = true;
                    edit.bytes = "mine";
                    return true;
                });
            EXPECT_EQ(result, WatchedFile::Result::Written) << what;
            EXPECT_EQ(handed, std::string(c.what) == "rewritten" ? std::vector<std::string>{"theirs"}
                                                                 : std::vector<std::string>{})
                << what;
            EXPECT_EQ(slurp(file.path()), "mine") << what;
            EXPECT_FALSE(exists(unreadBackupName(file.path(), 1))) << what;
        }
    }
}

// The game started once as root with the player's HOME (sudo -E), on a
// machine where the player never started it: HOME is the player's, the
// folders below it are made now.
class FirstRunAsRoot : public testing::TemporaryFolder {
protected:
    void SetUp() override {
        TemporaryFolder::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to start as another user than the player";
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        home = at("home");
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(::chown(home.c_str(), testing::kNobody, testing::kNobody), 0);
        keepEnvironment("HOME");
        keepEnvironment("XDG_DATA_HOME");
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        for (const auto& [name, value] : kept_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        TemporaryFolder::TearDown();
    }

    // Makes the folder `name` in HOME beforehand, `owner`'s.
    void makeBefore(const std::string& name, uid_t owner) {
        const std::string folder = home + "/" + name;
        ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0) << name;
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0) << name;
        ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0) << name;
    }

    // The owners of the files in the per-user folder, by name.
    std::vector<std::pair<std::string, uid_t>> fileOwners() const {
        std::vector<std::pair<std::string, uid_t>> found;
        const std::string folder = folderOf(storagePath());
        for (const std::string& name : testing::filesIn(folder)) {
            struct stat info {};
            found.emplace_back(name, ::lstat((folder + "/" + name).c_str(), &info) == 0 ? info.st_uid : uid_t(-1));
        }
        return found;
    }

    // The owners of the folders from HOME down to the per-user folder.
    std::vector<uid_t> owners() const {
        std::vector<uid_t> found;
        std::string folder = home;
        for (const char* name : {".local", "share", "VobuOrchard", "VobuOrchard"}) {
            folder += std::string("/") + name;
            struct stat info {};
            found.push_back(::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? info.st_uid : uid_t(-1));
        }
        return found;
    }

    std::string home;

private:
    void keepEnvironment(const std::string& name) {
        const char* value = ::getenv(name.c_str());
        kept_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

Character someone(const std::string& id) {
    Character c;
    c.id = id;
    c.name = id;
    return c;
}

TEST_F(FirstRunAsRoot, LeavesFoldersThePlayerCanUse) {
    CharacterLibrary roots;
    roots.load();
    ASSERT_TRUE(roots.save(someone("roots"))) << roots.error;
    constexpr uid_t p = testing::kNobody;
    EXPECT_EQ(owners(), (std::vector<uid_t>{p, p, p, p}));
    struct stat folder {};
    ASSERT_EQ(::stat(folderOf(storagePath()).c_str(), &folder), 0);
    EXPECT_EQ(folder.st_gid, testing::kNobody);
    // From then on the player's windows read and save as ever.
    EXPECT_TRUE(testing::asThePlayer([] {
        CharacterLibrary players;
        players.load();
        if (!players.error.empty() || players.characters.size() != 1) return false;
        if (!players.save(someone("players")) || !writeServersFile("[\"ws://h:1\"]")) return false;
        CharacterLibrary again;
        again.load();
        return again.characters.size() == 2 && readServersFile() == "[\"ws://h:1\"]";
    }));
}

// The process's umask while this lives.
class Umask {
public:
    explicit Umask(mode_t mask) : before_(::umask(mask)) {}
    ~Umask() { ::umask(before_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t before_;
};

// Under umask 077 a file left root's could be read by root alone: every
// file of the first run goes to the player with the folders, before it
// takes its name, and the player's windows read and save as ever.
TEST_F(FirstRunAsRoot, UnderUmask077LeavesThePlayerEveryFile) {
    {
        const Umask strict(077);
        CharacterLibrary roots;
        roots.load();
        ASSERT_TRUE(roots.save(someone("roots"))) << roots.error;
        ASSERT_TRUE(writeServersFile("[\"ws://h:1\"]"));
        ASSERT_TRUE(backupCharactersFile("older"));
    }
    constexpr uid_t p = testing::kNobody;
    EXPECT_EQ(owners(), (std::vector<uid_t>{p, p, p, p}));
    const std::vector<std::pair<std::string, uid_t>> players = {{"characters.json", p},
                                                                {"characters.json.lock", p},
                                                                {"characters.json.pre64.bak", p},
                                                                {"characters.json.servers", p}};
    EXPECT_EQ(fileOwners(), players);
    EXPECT_TRUE(testing::asThePlayer([] {
        CharacterLibrary players;
        players.load();
        if (!players.error.empty() || players.characters.size() != 1) return false;
        if (!players.save(someone("players")) || readServersFile() != "[\"ws://h:1\"]") return false;
        if (!writeServersFile("[]")) return false;
        CharacterLibrary again;
        again.load();
        return again.error.empty() && again.characters.size() == 2 && readServersFile() == "[]";
    }));
}

TEST_F(FirstRunAsRoot, FoldersThatWereThereKeepTheirOwner) {
    // Each folder made now goes to the owner of the folder it was made in,
    // and nothing that was there changes hands: not even root's folder in
    // the player's HOME.
    constexpr uid_t p = testing::kNobody;
    // The files go to the owner of the per-user folder: root keeps those it
    // writes in a folder of its own.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, uid_t>> before;
        std::vector<uid_t> after;
        uid_t files;
    };
    const Case cases[] = {
        {"root's .local", {{".local", 0}}, {0, 0, 0, 0}, 0},
        {"root's .local/share in the player's .local", {{".local", p}, {".local/share", 0}}, {p, 0, 0, 0}, 0},
        {"the player's .local/share", {{".local", p}, {".local/share", p}}, {p, p, p, p}, p},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(home + "/.local");
        for (const auto& [name, owner] : c.before) makeBefore(name, owner);
        CharacterLibrary roots;
        roots.load();
        EXPECT_TRUE(roots.save(someone("roots"))) << c.what << ": " << roots.error;
        EXPECT_EQ(owners(), c.after) << c.what;
        const std::vector<std::pair<std::string, uid_t>> files = {{"characters.json", c.files},
                                                                  {"characters.json.lock", c.files}};
        EXPECT_EQ(fileOwners(), files) << c.what;
    }
}

TEST(UserFilesWithoutFolder, NothingIsReadOrWritten) {
    char pattern[] = "/tmp/vobu-nofolder-XXXXXX";
    int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // A regular file where the data folder should be: SDL cannot make the
    // preference folder and reports none.
    ::setenv("XDG_DATA_HOME", pattern, 1);
    EXPECT_EQ(storagePath(), "");
    EXPECT_EQ(readCharactersFile(), "");
    EXPECT_EQ(readServersFile(), "");
    EXPECT_FALSE(writeCharactersFile("x"));
    EXPECT_FALSE(writeServersFile("x"));
    EXPECT_FALSE(backupCharactersFile("x"));
    WatchedFile servers = watchedServersFile();
    EXPECT_TRUE(servers.read().whole);
    EXPECT_EQ(writeThrough(servers, "[]"), WatchedFile::Result::NotWritten);
    ::unlink(pattern);
}

}  // namespace
}  // namespace vobu
