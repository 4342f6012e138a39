#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "support/as_the_player.h"
#include "support/odd_files.h"
#include "support/temporary_folder.h"

namespace vobu {
namespace {

namespace fs = std::filesystem;
using testing::OddEntry;
using testing::slurp;

class AtomicFile : public testing::TemporaryFolder {
protected:
    std::vector<std::string> temporaryFiles() const { return testing::temporaryFilesIn(dir); }
};

TEST_F(AtomicFile, ANewFileIsMadeAndNothingThatWasThereIsOpened) {
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31);
    ASSERT_TRUE(writeNewFileDurably(at("f"), bytes).made);
    EXPECT_EQ(slurp(at("f")), bytes);
    EXPECT_FALSE(writeNewFileDurably(at("f"), "short").made) << "an existing file";
    EXPECT_EQ(slurp(at("f")), bytes);

    testing::Fifo fifo(at("fifo"));
    ASSERT_TRUE(fifo.made());
    ASSERT_EQ(::symlink("outside", at("dangling").c_str()), 0);
    ASSERT_EQ(::symlink("f", at("to-f").c_str()), 0);
    for (const char* name : {"fifo", "dangling", "to-f"}) {
        EXPECT_FALSE(writeNewFileDurably(at(name), "x").made) << name;
    }
    EXPECT_FALSE(pathExists(at("outside"))) << "a dangling link makes no file where it points";
    EXPECT_EQ(slurp(at("f")), bytes) << "nor is a link's target written";
    EXPECT_FALSE(fifo.waitedOn());
    EXPECT_FALSE(writeNewFileDurably(at("missing/f"), "x").made);
    EXPECT_FALSE(writeNewFileDurably(dir, "x").made);  // a folder
    EXPECT_FALSE(writeNewFileDurably("", "x").made);
}

TEST_F(AtomicFile, NonReplacingMoveLetsTheExistingFileWin) {
    ASSERT_TRUE(writeNewFileDurably(at("a"), "first").made);
    ASSERT_TRUE(moveFileWithoutReplacing(at("a"), at("backup")).made);
    EXPECT_FALSE(pathExists(at("a")));
    ASSERT_TRUE(writeNewFileDurably(at("b"), "second").made);
    EXPECT_FALSE(moveFileWithoutReplacing(at("b"), at("backup")).made);
    EXPECT_EQ(slurp(at("backup")), "first");
    EXPECT_EQ(slurp(at("b")), "second");
    // A dangling link is a name too.
    ASSERT_EQ(::symlink("nowhere", at("link").c_str()), 0);
    EXPECT_FALSE(moveFileWithoutReplacing(at("b"), at("link")).made);

    // Through a temporary file, which goes whichever way it ends.
    ASSERT_TRUE(createFileAtomically(at("made"), "new").made);
    EXPECT_EQ(slurp(at("made")), "new");
    EXPECT_FALSE(createFileAtomically(at("made"), "newer").made);
    EXPECT_EQ(slurp(at("made")), "new");
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
}

TEST_F(AtomicFile, SecondNameKeepsContentWhenTheFirstIsReplaced) {
    ASSERT_TRUE(writeNewFileDurably(at("file"), "original").made);
    ASSERT_TRUE(keepFileWithoutReplacing(at("file"), at("kept"), systemFileCalls()).made);
    ASSERT_TRUE(replaceFileAtomically(at("file"), "new").made);
    EXPECT_EQ(slurp(at("kept")), "original");
    EXPECT_EQ(slurp(at("file")), "new");
    EXPECT_FALSE(keepFileWithoutReplacing(at("file"), at("kept"), systemFileCalls()).made);
    EXPECT_EQ(slurp(at("kept")), "original");
    EXPECT_FALSE(keepFileWithoutReplacing(dir, at("folder-link"), systemFileCalls()).made);  // folders have one name
}

TEST_F(AtomicFile, WithoutHardLinksARegularFileIsKeptAsADurableCopy) {
    const FileCalls noLinks = testing::withoutHardLinks();
    std::string bytes(300000, '\0');  // several copy chunks, binary
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    ASSERT_TRUE(writeNewFileDurably(at("file"), bytes).made);
    ASSERT_EQ(::chmod(at("file").c_str(), 0600), 0);
    ASSERT_TRUE(keepFileWithoutReplacing(at("file"), at("kept"), noLinks).made);
    EXPECT_EQ(slurp(at("kept")), bytes);
    EXPECT_EQ(fs::status(at("kept")).permissions() & fs::perms::others_read, fs::perms::none) << "no wider than before";
    ASSERT_TRUE(replaceFileAtomically(at("file"), "new").made);
    EXPECT_EQ(slurp(at("kept")), bytes) << "a copy, not the same file";

    // An existing name always wins, a dangling link too.
    EXPECT_FALSE(keepFileWithoutReplacing(at("file"), at("kept"), noLinks).made);
    EXPECT_EQ(slurp(at("kept")), bytes);
    ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
    EXPECT_FALSE(keepFileWithoutReplacing(at("file"), at("dangling"), noLinks).made);
    EXPECT_FALSE(pathExists(at("nowhere")));
    EXPECT_FALSE(keepFileWithoutReplacing(at("missing"), at("kept-missing"), noLinks).made);
    EXPECT_FALSE(pathExists(at("kept-missing")));
}

TEST_F(AtomicFile, WithoutHardLinksOnlyRegularFilesAreCopied) {
    // A copy of a FIFO would wait for a writer, one of /dev/zero never end.
    testing::Fifo fifo(at("fifo"));
    ASSERT_TRUE(fifo.made());
    ASSERT_EQ(::symlink("/dev/zero", at("zero").c_str()), 0);
    const FileCalls noLinks = testing::withoutHardLinks();
    for (const char* name : {"fifo", "zero"}) {
        EXPECT_FALSE(keepFileWithoutReplacing(at(name), at("kept"), noLinks).made) << name;
        EXPECT_FALSE(pathExists(at("kept"))) << name << ": nothing half made is left";
    }
    EXPECT_FALSE(keepFileWithoutReplacing(dir, at("kept"), noLinks).made);
    EXPECT_FALSE(fifo.waitedOn());
    // Where links work, any kind of file keeps its second name.
    ASSERT_TRUE(keepFileWithoutReplacing(at("fifo"), at("kept"), systemFileCalls()).made);
    EXPECT_TRUE(testing::isFifo(at("kept")));
}

// Run as root (a window started under sudo with the player's HOME), every
// file a write makes in the player's folder is the player's, already when
// it is flushed, before it takes its name; in a folder of root's own it
// stays root's. A second name for a file that was there is still that
// file, with its owner.
TEST_F(AtomicFile, AFileMadeInAnotherUsersFolderIsTheirs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to write in another user's folder";
    constexpr uid_t p = testing::kNobody;
    for (const uid_t owner : {p, uid_t(0)}) {
        const std::string folder = at(owner == 0 ? "roots" : "players");
        SCOPED_TRACE(folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0);
        testing::put(folder + "/before", "root's, made before");
        testing::put(folder + "/replaced", "root's, made before");
        std::vector<uid_t> ownersWhenFlushed;
        FileCalls calls = systemFileCalls();
        calls.fsync = [&](int fd) {
            struct stat info {};
            if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) ownersWhenFlushed.push_back(info.st_uid);
            return ::fsync(fd);
        };
        FileCalls noLinks = calls;
        noLinks.link = [](const std::string&, const std::string&) { return false; };

        ASSERT_TRUE(writeNewFileDurably(folder + "/written", "w", calls).made);
        ASSERT_TRUE(replaceFileAtomically(folder + "/replaced", "r", calls).made);
        ASSERT_TRUE(createFileAtomically(folder + "/created", "c", calls).made);
        ASSERT_TRUE(keepFileWithoutReplacing(folder + "/before", folder + "/copied", noLinks).made);
        ASSERT_TRUE(keepFileWithoutReplacing(folder + "/before", folder + "/linked", calls).made);

        EXPECT_EQ(ownersWhenFlushed, std::vector<uid_t>(4, owner));
        const std::vector<std::pair<std::string, uid_t>> owners = {{"before", 0},       {"copied", owner},
                                                                   {"created", owner},  {"linked", 0},
                                                                   {"replaced", owner}, {"written", owner}};
        for (const auto& [name, expected] : owners) {
            struct stat info {};
            ASSERT_EQ(::lstat((folder + "/" + name).c_str(), &info), 0) << name;
            EXPECT_EQ(info.st_uid, expected) << name;
            EXPECT_EQ(info.st_gid, expected) << name;
        }
        EXPECT_EQ(testing::filesIn(folder).size(), 6u) << "a temporary file was left";
    }
}

TEST_F(AtomicFile, OnlyRegularFilesAreReadAndNeverPastTheLimit) {
    testing::Fifo fifo(at("fifo"));
    ASSERT_TRUE(fifo.made());
    ASSERT_EQ(::symlink("/dev/zero", at("zero").c_str()), 0);
    ASSERT_EQ(::symlink("fifo", at("to-fifo").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
    ASSERT_TRUE(writeNewFileDurably(at("ten"), "0123456789").made);
    ASSERT_EQ(::symlink("ten", at("to-ten").c_str()), 0);
    struct Case {
        const char* name;
        uint64_t limit;
        bool exists;
        bool whole;
        std::string bytes;
    };
    const Case cases[] = {
        {"missing", 100, false, true, ""},
        {"dangling", 100, false, true, ""},
        {"ten", 100, true, true, "0123456789"},
        {"ten", 10, true, true, "0123456789"},
        {"ten", 9, true, false, "012345678"},
        {"ten", 3, true, false, "012"},
        {"ten", 0, true, false, ""},
        {"to-ten", 100, true, true, "0123456789"},
        {"fifo", 100, true, false, ""},
        {"to-fifo", 100, true, false, ""},
        {"zero", 1 << 20, true, false, ""},
        {"", 100, false, false, ""},
    };
    for (const Case& k : cases) {
        for (size_t chunk : {size_t(1), size_t(4), size_t(4096)}) {
            FileRead read = readRegularFile(k.name[0] ? at(k.name) : std::string(), chunk, k.limit);
            std::string what =
                std::string(k.name) + " limit " + std::to_string(k.limit) + " chunk " + std::to_string(chunk);
            EXPECT_EQ(read.identity.exists, k.exists) << what;
            EXPECT_EQ(read.whole, k.whole) << what;
            EXPECT_EQ(read.bytes, k.bytes) << what;
        }
    }
    FileRead folder = readRegularFile(dir, 4096, 100);
    EXPECT_FALSE(folder.whole);
    EXPECT_TRUE(folder.identity.exists);
    EXPECT_FALSE(fifo.waitedOn());
}

TEST_F(AtomicFile, IdentityTellsEveryKindOfChange) {
    EXPECT_FALSE(identifyFile(at("f")).exists);
    const FileWrite written = replaceFileAtomically(at("f"), "first");
    ASSERT_TRUE(written.made);
    EXPECT_TRUE(written.flushed);
    const FileIdentity first = identifyFile(at("f"));
    EXPECT_TRUE(first.exists);
    EXPECT_EQ(written.identity, first) << "what was written is what the name names";
    EXPECT_EQ(readRegularFile(at("f"), 4096, 100).identity, first);
    EXPECT_EQ(identifyFile(at("f")), first) << "looking changes nothing";

    // Replaced by another file of the same size and time.
    ASSERT_TRUE(writeNewFileDurably(at("other"), "other").made);
    struct timespec times[2] = {{first.modifiedSeconds, first.modifiedNanoseconds},
                                {first.modifiedSeconds, first.modifiedNanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("other").c_str(), times, 0), 0);
    ASSERT_EQ(::rename(at("other").c_str(), at("f").c_str()), 0);
    const FileIdentity replaced = identifyFile(at("f"));
    EXPECT_NE(replaced, first);
    EXPECT_NE(replaced.inode, first.inode);

    // Rewritten in place: the same file, another size.
    { std::ofstream(at("f"), std::ios::binary | std::ios::app) << "!"; }
    const FileIdentity grown = identifyFile(at("f"));
    EXPECT_EQ(grown.inode, replaced.inode);
    EXPECT_NE(grown, replaced);

    // The same size, only the time a nanosecond later.
    struct timespec later[2] = {{grown.modifiedSeconds, grown.modifiedNanoseconds},
                                {grown.modifiedSeconds, grown.modifiedNanoseconds + 1}};
    if (later[1].tv_nsec == 1000000000) later[1] = {grown.modifiedSeconds + 1, 0};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("f").c_str(), later, 0), 0);
    EXPECT_NE(identifyFile(at("f")), grown);

    fs::remove(at("f"));
    EXPECT_EQ(identifyFile(at("f")), FileIdentity{});
}

TEST_F(AtomicFile, ExistenceTest) {
    EXPECT_FALSE(pathExists(at("none")));
    EXPECT_FALSE(pathExists(""));
    EXPECT_TRUE(pathExists(dir));
    ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
    EXPECT_TRUE(pathExists(at("dangling")));
}

TEST_F(AtomicFile, WhateverHasTheTemporaryNameIsNeverOpened) {
    // A write of this process's own may be under way there (or one of a
    // process with the same id on another host): the name is left alone,
    // never followed, truncated or waited on, and the write takes the next.
    for (OddEntry kind : testing::kOddEntries) {
        testing::OddEntryAt odd(kind, temporaryNameFor(at("t"), 1), at("outside"));
        ASSERT_TRUE(odd.made()) << odd.what();
        ASSERT_TRUE(replaceFileAtomically(at("t"), odd.what()).made) << odd.what();
        EXPECT_EQ(slurp(at("t")), odd.what());
        EXPECT_FALSE(fs::is_symlink(at("t"))) << odd.what();
        EXPECT_TRUE(odd.untouched()) << odd.what();
        EXPECT_TRUE(odd.there()) << odd.what();
        EXPECT_FALSE(pathExists(temporaryNameFor(at("t"), 2))) << odd.what() << ": moved in place";
    }
}

TEST_F(AtomicFile, ATemporaryNameIsTheWritersOwnAndOutlivesNoWriter) {
    EXPECT_EQ(temporaryNameFor(at("t"), 2), at("t." + std::to_string(::getpid()) + "-2.tmp"));
    // A process that is gone: its pid names no process until it is reused.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = "." + std::to_string(gone) + "-";
    // The write below runs as the player, as their window would, in a
    // folder of theirs that holds root's files. Init, and this test's own
    // process, still run as another user than the player: their files stay.
    // Nor are names of another form, or of another file, or any that
    // temporaryNameFor never gives, leftovers to judge.
    testing::giveToThePlayer(dir);
    const std::vector<std::string> kept = {"t.1-1.tmp",
                                           "t." + std::to_string(::getpid()) + "-7.tmp",
                                           "t.tmp",
                                           "t.x" + dead + "1.tmp",
                                           "t" + dead + "1.tmp.bak",
                                           "u" + dead + "1.tmp",
                                           "t" + dead + ".tmp",
                                           "t.0" + dead.substr(1) + "1.tmp",
                                           "t" + dead + "0.tmp",
                                           "t" + dead + "01.tmp",
                                           "t" + dead + "101.tmp",
                                           "t" + dead + "1-1.tmp",
                                           "t" + dead + "+1.tmp"};
    const std::vector<std::string> leftovers = {"t" + dead + "1.tmp", "t" + dead + "12.tmp", "t" + dead + "100.tmp"};
    for (const std::string& name : kept) ASSERT_TRUE(writeNewFileDurably(at(name), "kept").made) << name;
    for (const std::string& name : leftovers) ASSERT_TRUE(writeNewFileDurably(at(name), "left").made) << name;
    const std::string target = at("t");
    ASSERT_TRUE(testing::asThePlayer([&] { return replaceFileAtomically(target, "mine").made; }));
    EXPECT_EQ(slurp(at("t")), "mine");
    for (const std::string& name : kept) EXPECT_TRUE(pathExists(at(name))) << name;
    for (const std::string& name : leftovers) EXPECT_FALSE(pathExists(at(name))) << name << " outlived its writer";
}

TEST_F(AtomicFile, ReplaceAtomicallyLeavesTargetOnFailure) {
    ASSERT_TRUE(replaceFileAtomically(at("t"), "one").made);
    EXPECT_EQ(slurp(at("t")), "one");
    EXPECT_FALSE(pathExists(at("t.tmp")));
    EXPECT_FALSE(replaceFileAtomically(at("missing/t"), "x").made);
    EXPECT_FALSE(replaceFileAtomically("", "x").made);
    EXPECT_EQ(slurp(at("t")), "one");
}

TEST_F(AtomicFile, AWriteThatFailsPartWayLeavesNoTemporaryFile) {
    ASSERT_TRUE(replaceFileAtomically(at("t"), "old").made);
    struct Case {
        std::string what;
        FileCalls calls;
    };
    // The disk fills up in the middle of the write, at once, and in the
    // last call of a write that needs several; the data cannot be flushed;
    // the close reports a write it could not make.
    std::vector<Case> cases;
    for (size_t room : {size_t(0), size_t(1000), size_t(99999)}) {
        cases.push_back({"disk full after " + std::to_string(room), testing::diskFullAfter(room)});
    }
    cases.push_back({"flush fails", testing::failingFlush(false)});
    cases.push_back({"close fails", testing::failingClose()});
    for (const Case& c : cases) {
        EXPECT_FALSE(replaceFileAtomically(at("t"), std::string(100000, 'n'), c.calls).made) << c.what;
        EXPECT_EQ(temporaryFiles(), std::vector<std::string>{})
            << c.what << ": it would take the space the next write needs";
        EXPECT_EQ(slurp(at("t")), "old") << c.what;
        EXPECT_FALSE(createFileAtomically(at("new"), "bytes", c.calls).made) << c.what;
        EXPECT_FALSE(pathExists(at("new"))) << c.what;
        EXPECT_EQ(temporaryFiles(), std::vector<std::string>{}) << c.what;
    }
    // The move fails: the finished temporary file goes too.
    fs::create_directories(at("dir/x"));
    EXPECT_FALSE(replaceFileAtomically(at("dir"), "bytes").made);
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});

    // Keeping a file as a copy that fails part of the way leaves no half copy.
    ASSERT_TRUE(writeNewFileDurably(at("file"), std::string(300000, 'f')).made);
    FileCalls calls = testing::withoutHardLinks();
    calls.write = testing::diskFullAfter(70000).write;
    EXPECT_FALSE(keepFileWithoutReplacing(at("file"), at("kept"), calls).made);
    EXPECT_FALSE(pathExists(at("kept")));
    for (const FileCalls& failing : {testing::failingFlush(false), testing::failingClose()}) {
        FileCalls copying = failing;
        copying.link = testing::withoutHardLinks().link;
        EXPECT_FALSE(keepFileWithoutReplacing(at("file"), at("kept"), copying).made);
        EXPECT_FALSE(pathExists(at("kept")));
    }
}

TEST_F(AtomicFile, AWriteWhoseFolderCannotBeFlushedIsStillMade) {
    // Every writer answers alike: the name holds the new file, so that is
    // what the caller goes on from; it only learns that a crash now could
    // undo it.
    ASSERT_TRUE(replaceFileAtomically(at("t"), "old").made);
    ASSERT_TRUE(writeNewFileDurably(at("moving"), "moved").made);
    const FileCalls unflushed = testing::failingFlush(true);
    FileCalls unflushedCopy = unflushed;
    unflushedCopy.link = testing::withoutHardLinks().link;
    struct Case {
        const char* what;
        std::function<FileWrite()> write;
        std::string name;
        std::string bytes;
    };
    const Case cases[] = {
        {"replace", [&] { return replaceFileAtomically(at("t"), "new", unflushed); }, "t", "new"},
        {"create", [&] { return createFileAtomically(at("c"), "created", unflushed); }, "c", "created"},
        {"new file", [&] { return writeNewFileDurably(at("n"), "fresh", unflushed); }, "n", "fresh"},
        {"move", [&] { return moveFileWithoutReplacing(at("moving"), at("m"), unflushed); }, "m", "moved"},
        {"second name", [&] { return keepFileWithoutReplacing(at("t"), at("k1"), unflushed); }, "k1", "new"},
        {"copy", [&] { return keepFileWithoutReplacing(at("t"), at("k2"), unflushedCopy); }, "k2", "new"},
    };
    for (const Case& c : cases) {
        const FileWrite result = c.write();
        EXPECT_TRUE(result.made) << c.what;
        EXPECT_FALSE(result.flushed) << c.what;
        EXPECT_EQ(slurp(at(c.name)), c.bytes) << c.what;
        EXPECT_EQ(result.identity, identifyFile(at(c.name))) << c.what << ": what was written is what the name names";
    }
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
}

TEST_F(AtomicFile, AFileRewrittenInPlaceWithItsTimeSetBackIsNoLongerTheSame) {
    // touch -r, cp -p onto the file, rsync --inplace -t: the same size and
    // modification time, other bytes. Only the change time tells.
    ASSERT_TRUE(replaceFileAtomically(at("f"), "first").made);
    const FileIdentity before = identifyFile(at("f"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the clock's grain
    testing::put(at("f"), "other");
    struct timespec back[2] = {{before.modifiedSeconds, before.modifiedNanoseconds},
                               {before.modifiedSeconds, before.modifiedNanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("f").c_str(), back, 0), 0);
    const FileIdentity after = identifyFile(at("f"));
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(after.modifiedSeconds, before.modifiedSeconds);
    EXPECT_EQ(after.modifiedNanoseconds, before.modifiedNanoseconds);
    EXPECT_NE(after, before);
    EXPECT_TRUE(after.sameFileAs(before));
}

TEST_F(AtomicFile, ALinkIsNeverTheFileItPointsTo) {
    ASSERT_TRUE(writeNewFileDurably(at("f"), "file").made);
    ASSERT_EQ(::symlink("f", at("link").c_str()), 0);
    ASSERT_EQ(::link(at("f").c_str(), at("second").c_str()), 0);
    const FileIdentity file = identifyFile(at("f"));
    EXPECT_TRUE(identifyFile(at("link")).sameFileAs(file)) << "followed";
    EXPECT_FALSE(identifyEntry(at("link")).sameFileAs(file)) << "the name itself";
    EXPECT_TRUE(identifyEntry(at("second")).sameFileAs(file));
    EXPECT_FALSE(identifyEntry(at("none")).sameFileAs(identifyEntry(at("none2"))));
}

}  // namespace
}  // namespace vobu
