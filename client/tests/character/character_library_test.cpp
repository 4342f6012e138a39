/*
 * Tests CharacterLibrary against a real characters file at the StorageTest fixture's path. They
 * cover load; save, which replaces by id or appends and is capped at sixteen entries; remove; and
 * the error, notice, revision and pendingBackup fields. Failures are injected by swapping
 * library.file.calls for helpers that refuse hard links, run out of space or fail to flush, then
 * restoring systemFileCalls. Another window is played by writing the file between load and save,
 * or by holding the user-folder lock. named builds characters, and fileOf builds the exact
 * expected bytes, so most checks compare whole files. The recurring rule is that bytes the library
 * could not read, or that changed since the load, are kept aside under an .unread name before any
 * rewrite, and a write that cannot keep them is refused.
 */
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "character/character_json.h"
#include "character/character_library.h"
#include "character/user_files.h"
#include "storage_fixture.h"
#include "support/log_capture.h"
#include "support/odd_files.h"

namespace vobu {
namespace {

using nlohmann::json;
using testing::put;
using testing::slurp;

// Every texel of every face gets the same paint, so tests tell versions of one id apart by
// faces[0][0].
Character named(const std::string& id, uint32_t paint = 0x102030) {
    Character c;
    c.id = id;
    c.name = "Char " + id;
    for (auto& face : c.faces) face.assign(face.size(), paint);
    return c;
}

// Built by the same document builder the library writes with, so a match means byte-identical
// output.
std::string fileOf(const std::vector<Character>& list) { return buildCharactersDocument(list); }

std::vector<std::string> idsOf(const CharacterLibrary& library) {
    std::vector<std::string> ids;
    for (const Character& c : library.characters) ids.push_back(c.id);
    return ids;
}

// Fixtures are read from the source tree via VOBU_SOURCE_DIR, not from the build folder.
std::string fixture(const char* name) {
    return slurp(std::string(VOBU_SOURCE_DIR) + "/client/tests/character/fixtures/" + name);
}

class Library : public testing::StorageTest {
protected:
    CharacterLibrary library;
};

// A load of a missing file gives revision 1 and creates nothing. Each save that works adds 1 and
// writes version 1 with one entry per character.
TEST_F(Library, FirstStart) {
    library.load();
    EXPECT_TRUE(library.characters.empty());
    EXPECT_EQ(library.error, "");
    EXPECT_EQ(library.notice, "");
    EXPECT_EQ(library.revision, 1u);
    EXPECT_FALSE(exists(path));

    ASSERT_TRUE(library.save(named("a")));
    EXPECT_EQ(library.revision, 2u);
    json file = json::parse(slurp(path));
    EXPECT_EQ(file["version"], 1);
    ASSERT_EQ(file["characters"].size(), 1u);
    EXPECT_EQ(file["characters"][0].dump(), encodeCharacterJson(named("a")));
    EXPECT_EQ(slurp(path), fileOf({named("a")}));

    CharacterLibrary again;
    again.load();
    ASSERT_EQ(again.characters.size(), 1u);
    EXPECT_EQ(encodeCharacterJson(again.characters[0]), encodeCharacterJson(named("a")));
}

// An empty file at load time is an empty library. Compare AFileEmptiedMeanwhileIsNoEmptyLibrary,
// where a file emptied after the load is not.
TEST_F(Library, EmptyFileIsAnEmptyLibrary) {
    put(path, "");
    library.load();
    EXPECT_TRUE(library.characters.empty());
    EXPECT_EQ(library.error, "");
}

// Revision trace: 1 after the load, then three saves make 4. Replacing "a" keeps it first and
// takes the new paint.
TEST_F(Library, SaveReplacesByIdAndAppendsOtherwise) {
    library.load();
    ASSERT_TRUE(library.save(named("a")));
    ASSERT_TRUE(library.save(named("b")));
    ASSERT_TRUE(library.save(named("a", 0xABCDEF)));
    EXPECT_EQ(idsOf(library), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(library.characters[0].faces[0][0], 0xABCDEFu);
    EXPECT_EQ(library.revision, 4u);
}

// Only id0 to id15 are loaded, so a new id is refused with the file untouched. Replacing id3 is
// allowed, but the rewrite would lose id16 to id19, so the original bytes are kept first.
TEST_F(Library, FullAtSixteen) {
    std::vector<Character> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back(named("id" + std::to_string(i)));
    std::string original = fileOf(twenty);
    put(path, original);
    library.load();
    ASSERT_EQ(library.characters.size(), 16u);
    EXPECT_EQ(library.characters[15].id, "id15");
    EXPECT_FALSE(library.save(named("new")));
    EXPECT_EQ(library.error, "Full!");
    EXPECT_EQ(slurp(path), original);
    uint32_t revision = library.revision;

    ASSERT_TRUE(library.save(named("id3", 0x777777)));  // replaced in place
    EXPECT_EQ(library.error, "");
    EXPECT_EQ(library.revision, revision + 1);
    EXPECT_EQ(library.characters[3].faces[0][0], 0x777777u);
    EXPECT_EQ(library.characters.size(), 16u);
    // The four entries that did not fit are not lost with the rewrite.
    EXPECT_EQ(slurp(path + ".unread.bak"), original);
}

// The third entry is made invalid. Entries before it are kept, and c and d are dropped from the
// view. The first save keeps the original only once: the second save makes no numbered backup.
TEST_F(Library, BrokenEntryKeepsTheFileAndItsBytes) {
    json file = json::parse(fileOf({named("a"), named("b"), named("c"), named("d")}));
    file["characters"][2]["faceScale"] = 3;
    std::string original = file.dump();
    put(path, original);
    library.load();
    EXPECT_EQ(idsOf(library), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(library.error, "Saved characters could not be read. Original data was kept.");
    EXPECT_EQ(library.notice, "");
    EXPECT_EQ(library.revision, 1u);
    EXPECT_EQ(slurp(path), original);
    EXPECT_FALSE(exists(path + ".unread.bak"));  // nothing is written by the load

    // The first save keeps the original bytes before the file is rewritten
    // with what could be read.
    ASSERT_TRUE(library.save(named("e")));
    EXPECT_EQ(slurp(path + ".unread.bak"), original);
    EXPECT_EQ(slurp(path), fileOf({named("a"), named("b"), named("e")}));
    EXPECT_EQ(library.error, "");
    ASSERT_TRUE(library.save(named("f")));
    EXPECT_EQ(slurp(path + ".unread.bak"), original);
    EXPECT_FALSE(exists(path + ".unread-2.bak"));
}

// Removing an id that is not there still rewrites the file, so it still triggers the backup of the
// unreadable bytes.
TEST_F(Library, UnreadableDocumentIsKeptBeforeTheFirstRemoval) {
    std::string original = "{\"characters\":[{\"id\":";  // cut off
    put(path, original);
    library.load();
    EXPECT_TRUE(library.characters.empty());
    EXPECT_EQ(library.error, "Saved characters could not be read. Original data was kept.");
    ASSERT_TRUE(library.remove(named("x")));
    EXPECT_EQ(slurp(path + ".unread.bak"), original);
    EXPECT_EQ(slurp(path), fileOf({}));
    // The file is a library now: a change that works says nothing is wrong.
    EXPECT_EQ(library.error, "");
}

// Neither a hard link nor a copy can be made, so both save and remove are refused and the file
// stays. Once writes work again, the backup is made on the next save.
TEST_F(Library, FailedUnreadBackupBlocksWrites) {
    std::string original = "[1,2,3]";  // not an object
    put(path, original);
    library.load();
    ASSERT_EQ(library.error, "Saved characters could not be read. Original data was kept.");
    // No second name, and no room for a copy.
    library.file.calls = testing::withoutHardLinks();
    library.file.calls.write = testing::diskFullAfter(0).write;
    EXPECT_FALSE(library.save(named("a")));
    EXPECT_EQ(library.error, "Could not back up older characters. Original save was kept.");
    EXPECT_FALSE(library.remove(named("a")));
    EXPECT_EQ(slurp(path), original);
    EXPECT_FALSE(exists(path + ".unread.bak"));
    library.file.calls = systemFileCalls();
    ASSERT_TRUE(library.save(named("a")));
    EXPECT_EQ(slurp(path + ".unread.bak"), original);
}

TEST_F(Library, FileThatCannotBeReadIsNeverReplaced) {
    // The comment below relies on block leaving a folder, with an entry named in-the-way, at the
    // file's path.
    block(path);  // there, but no read gives its bytes
    library.load();
    EXPECT_TRUE(library.characters.empty());
    EXPECT_EQ(library.error, "Saved characters could not be read. Original data was kept.");
    // A folder cannot be given a second name, so it cannot be kept: every
    // write is refused rather than risking what is there.
    EXPECT_FALSE(library.save(named("a")));
    EXPECT_EQ(library.error, "Could not back up older characters. Original save was kept.");
    EXPECT_FALSE(library.remove(named("a")));
    EXPECT_TRUE(exists(path + "/in-the-way"));
}

// keepAsideBeforeWrite marks the readable file to be kept anyway. Since .unread.bak is taken, it
// goes to .unread-2.bak, and the existing backup is left alone.
TEST_F(Library, UnreadableFileIsKeptUnderASecondName) {
    std::string const original = fileOf({named("z")});
    put(path, original);
    library.load();
    ASSERT_EQ(library.error, "");
    // As if the read had failed: the file is kept by name, not by its bytes.
    library.file.keepAsideBeforeWrite();
    put(path + ".unread.bak", "an earlier backup");
    ASSERT_TRUE(library.save(named("a")));
    EXPECT_EQ(slurp(path + ".unread.bak"), "an earlier backup");
    EXPECT_EQ(slurp(path + ".unread-2.bak"), original);
    EXPECT_EQ(slurp(path), fileOf({named("z"), named("a")}));
    ASSERT_TRUE(library.save(named("b")));
    EXPECT_FALSE(exists(path + ".unread-3.bak")) << "kept once";
}

// Opening a FIFO for reading could wait for a writer. waitedOn checks that the load did not.
TEST_F(Library, FifoInPlaceOfTheFileIsKeptAsideNotWaitedOn) {
    testing::Fifo fifo(path);
    ASSERT_TRUE(fifo.made());
    library.load();
    EXPECT_FALSE(fifo.waitedOn()) << "the load waited for a writer";
    EXPECT_TRUE(library.characters.empty());
    EXPECT_EQ(library.error, "Saved characters could not be read. Original data was kept.");

    // Where the file system has no hard links a FIFO cannot be kept (a copy
    // would wait too), so nothing replaces it.
    library.file.calls = testing::withoutHardLinks();
    EXPECT_FALSE(library.save(named("a")));
    EXPECT_EQ(library.error, "Could not back up older characters. Original save was kept.");
    EXPECT_TRUE(testing::isFifo(path));
    EXPECT_FALSE(fifo.waitedOn());

    library.file.calls = systemFileCalls();
    ASSERT_TRUE(library.save(named("a")));
    // With hard links the FIFO itself is kept aside under the backup name.
    EXPECT_TRUE(testing::isFifo(path + ".unread.bak"));
    EXPECT_EQ(slurp(path), fileOf({named("a")}));
}

TEST_F(Library, LinkToDevZeroIsUnreadableAndKeptAside) {
    // /dev/zero never ends, so the read must stop short, and the load must not throw.
    ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
    EXPECT_NO_THROW(library.load());
    EXPECT_EQ(library.error, "Saved characters could not be read. Original data was kept.");
    library.file.calls = testing::withoutHardLinks();
    EXPECT_FALSE(library.save(named("a"))) << "a copy of /dev/zero would never end";
    library.file.calls = systemFileCalls();
    ASSERT_TRUE(library.save(named("a")));
    // The backup is the symlink itself, not a copy of its target.
    EXPECT_TRUE(testing::isSymlinkTo(path + ".unread.bak", "/dev/zero"));
    EXPECT_EQ(slurp(path), fileOf({named("a")}));
}

TEST_F(Library, FileOverTheLimitIsKeptAsideWholeByTheFirstSave) {
    std::string huge = fileOf({named("a")});
    // The padding pushes the file past kMaxCharactersFileBytes. The JSON stays valid, but the size
    // alone makes the file unreadable.
    huge.insert(huge.size() - 1, ",\"padding\":\"" + std::string(kMaxCharactersFileBytes, 'p') + "\"");
    put(path, huge);
    library.load();
    EXPECT_TRUE(library.characters.empty());
    EXPECT_EQ(library.error, "Saved characters could not be read. Original data was kept.");
    library.file.calls = testing::withoutHardLinks();  // kept as a copy
    ASSERT_TRUE(library.save(named("b")));
    EXPECT_EQ(slurp(path + ".unread.bak"), huge);
    EXPECT_EQ(slurp(path), fileOf({named("b")}));
}

TEST_F(Library, TheLargestLibraryThisClientWritesIsReadBackWhole) {
    // Sixteen characters with every texel of every face, the longest name
    // (four-byte code points) and the longest id.
    library.load();
    for (int i = 0; i < 16; ++i) {
        // The id is 62 x's plus two letters, 64 characters in all: i = 13 gives "bd". Each name is
        // 24 four-byte sequences, 96 bytes.
        Character c = named(std::string(62, 'x') + char('a' + i / 10) + char('a' + i % 10), 0xFEDCBA);
        c.name.clear();
        for (int k = 0; k < 24; ++k) c.name += "\xF0\x9F\x98\x80";
        ASSERT_TRUE(library.save(c)) << i << ": " << library.error;
    }
    const size_t largest = slurp(path).size();
    // Passing needs the largest file written to be under a quarter of the read limit.
    EXPECT_LT(largest * 4, kMaxCharactersFileBytes) << "the limit is comfortably above what is written";
    CharacterLibrary again;
    again.load();
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(again.characters.size(), 16u);
}

// Each case changes the file after mine has loaded it. The save merges with the file as it is
// then, so revision goes up by 2 and one line is logged. The later put makes the remove log a
// second line. The final save logs nothing, because the library's own writes do not count as a
// change.
TEST_F(Library, ALibraryWrittenByAnotherWindowMeanwhileTakesTheChange) {
    struct Case {
        const char* what;
        bool fileAtLoad;
        std::function<void(const std::string& other)> write;
    };
    const Case cases[] = {
        {"replaced", true, [&](const std::string& other) { ASSERT_TRUE(writeCharactersFile(other)); }},
        {"rewritten in place", true, [&](const std::string& other) { put(path, other); }},
        {"appeared", false, [&](const std::string& other) { put(path, other); }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        if (c.fileAtLoad) put(path, fileOf({named("a")}));
        CharacterLibrary mine;
        mine.load();
        const uint32_t loaded = mine.revision;
        const std::string other = fileOf({named("a"), named("other1"), named("other2")});
        c.write(other);
        testing::LogCapture log;
        ASSERT_TRUE(mine.save(named("new"))) << c.what;
        EXPECT_EQ(slurp(path), fileOf({named("a"), named("other1"), named("other2"), named("new")})) << c.what;
        EXPECT_EQ(idsOf(mine), (std::vector<std::string>{"a", "other1", "other2", "new"})) << c.what;
        EXPECT_EQ(mine.revision, loaded + 2) << c.what << ": the view was refreshed, then saved";
        EXPECT_FALSE(exists(path + ".unread.bak")) << c.what << ": nothing to keep aside";
        EXPECT_EQ(log.count("Saved characters: the characters file changed since it was read; the change is made to "
                            "it as it is now"),
                  1)
            << c.what;

        // A removal is made to the file as it is now too.
        put(path, fileOf({named("a"), named("other1"), named("other2"), named("new"), named("other3")}));
        ASSERT_TRUE(mine.remove(named("other1"))) << c.what;
        EXPECT_EQ(slurp(path), fileOf({named("a"), named("other2"), named("new"), named("other3")})) << c.what;

        // Its own writes are no change: the next ones take nothing more.
        ASSERT_TRUE(mine.save(named("newer")));
        EXPECT_EQ(log.lines.size(), 2u) << c.what;
    }
}

// The file on disk already holds sixteen, so the limit applies even though the loaded view had
// fifteen, and the view is refreshed to sixteen.
TEST_F(Library, TheLimitAppliesToTheFileAsItIsNow) {
    std::vector<Character> fifteen;
    for (int i = 0; i < 15; ++i) fifteen.push_back(named("c" + std::to_string(i)));
    put(path, fileOf(fifteen));
    library.load();
    // Another window saved the sixteenth meanwhile.
    std::vector<Character> sixteen = fifteen;
    sixteen.push_back(named("theirs"));
    ASSERT_TRUE(writeCharactersFile(fileOf(sixteen)));
    EXPECT_FALSE(library.save(named("mine")));
    EXPECT_EQ(library.error, "Full!");
    EXPECT_EQ(library.characters.size(), 16u) << "the view shows the other window's character";
    EXPECT_EQ(slurp(path), fileOf(sixteen));
    // A character that is there already is replaced, full or not.
    ASSERT_TRUE(library.save(named("theirs")));
}

// Each case writes a file that is not a usable library after the load: text that is not JSON, a
// cut-off document, and one with seventeen entries. Earlier backups stay, so case n is kept under
// unreadBackupName(path, n). The put at the end of each case leaves an empty file for the next
// load.
TEST_F(Library, AFileWrittenMeanwhileThatIsNoLibraryIsKeptBeforeTheNextWrite) {
    const std::string cases[] = {
        "not a library",
        fileOf({named("a")}).substr(0, 200),  // cut short
        [&] {
            std::vector<Character> seventeen;
            for (int i = 0; i < 17; ++i) seventeen.push_back(named("x" + std::to_string(i)));
            return fileOf(seventeen);
        }(),
    };
    int kept = 0;
    for (const std::string& other : cases) {
        library.load();
        put(path, other);
        testing::LogCapture log;
        ASSERT_TRUE(library.save(named("new")));
        const std::string backup = unreadBackupName(path, ++kept);
        EXPECT_EQ(slurp(backup), other);
        EXPECT_EQ(log.count("Saved characters: the characters file changed since it was read and is kept as " + backup),
                  1);
        EXPECT_EQ(idsOf(library), (std::vector<std::string>{"new"})) << "a file not taken adds nothing";
        put(path, "");
    }
}

// A file that is gone leaves nothing to keep, and the removal writes an empty library.
TEST_F(Library, FileRemovedMeanwhileLeavesNothingToKeep) {
    put(path, fileOf({named("a")}));
    library.load();
    std::filesystem::remove(path);
    ASSERT_TRUE(library.remove(named("a")));
    EXPECT_EQ(slurp(path), fileOf({}));
    EXPECT_FALSE(exists(path + ".unread.bak"));
}

TEST_F(Library, AFileEmptiedMeanwhileIsNoEmptyLibrary) {
    // Another program cut the file (and may be about to write it in place):
    // the characters this window has are all that is left of them.
    put(path, fileOf({named("a"), named("b")}));
    library.load();
    put(path, "");
    testing::LogCapture log;
    ASSERT_TRUE(library.save(named("c")));
    EXPECT_EQ(slurp(path), fileOf({named("a"), named("b"), named("c")}));
    EXPECT_EQ(idsOf(library), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(exists(path + ".unread.bak")) << "nothing in it to keep";
    EXPECT_EQ(log.count("Saved characters: the characters file is gone or empty since it was read"), 1);
    put(path, "");
    ASSERT_TRUE(library.remove(named("a")));
    EXPECT_EQ(slurp(path), fileOf({named("b"), named("c")}));
}

// diskFullAfter(0) fails the write, yet the backup exists, so keeping the file needed no write.
// The restarted library reads the same broken bytes, and the save finds the backup already holding
// them, so no .unread-2.bak is made.
TEST_F(Library, AFileKeptAsideOnceIsNeverKeptAgain) {
    // Read broken, then removed by another program: the write that follows
    // is the window's own file, which no later save keeps aside.
    const std::string broken = "{\"characters\":[";
    put(path, broken);
    library.load();
    std::filesystem::remove(path);
    ASSERT_TRUE(library.save(named("a")));
    ASSERT_TRUE(library.save(named("b")));
    EXPECT_FALSE(exists(path + ".unread.bak"));
    EXPECT_EQ(slurp(path), fileOf({named("a"), named("b")}));

    // Kept, but the write failed; another start of the game reads it again
    // and keeps it no second time: the backup is the very same file.
    put(path, broken);
    library.load();
    library.file.calls = testing::diskFullAfter(0);
    EXPECT_FALSE(library.save(named("c")));
    EXPECT_EQ(slurp(path + ".unread.bak"), broken);
    CharacterLibrary restarted;
    restarted.load();
    ASSERT_TRUE(restarted.save(named("c")));
    EXPECT_FALSE(exists(path + ".unread-2.bak"));
    EXPECT_EQ(slurp(path + ".unread.bak"), broken);
}

// A failed folder flush after the file is replaced counts as a save that worked. The following
// remove sees no change from another window.
TEST_F(Library, ASaveWhoseFolderCannotBeFlushedIsStillTheFile) {
    // The file holds the change: the view goes on from it, and the next
    // change finds nothing new in it.
    library.load();
    ASSERT_TRUE(library.save(named("a")));
    library.file.calls = testing::failingFlush(true);
    testing::LogCapture log;
    ASSERT_TRUE(library.save(named("b"))) << library.error;
    EXPECT_EQ(library.error, "");
    EXPECT_EQ(idsOf(library), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(slurp(path), fileOf({named("a"), named("b")}));
    EXPECT_EQ(log.count("Saved characters: the characters file is replaced, but its folder could not be flushed"), 1);
    library.file.calls = systemFileCalls();
    ASSERT_TRUE(library.remove(named("a")));
    EXPECT_EQ(log.count("Saved characters: the characters file changed since it was read"), 0);
    EXPECT_EQ(slurp(path), fileOf({named("b")}));
}

// Both the save and the remove are refused with the same message, which gives the count of 2 log
// lines. The view stays at "a" until a write succeeds.
TEST_F(Library, ChangedFileThatCannotBeKeptIsNotReplaced) {
    library.load();
    ASSERT_TRUE(library.save(named("a")));
    // Another program put a FIFO there; without hard links it cannot be kept.
    std::filesystem::remove(path);
    testing::Fifo fifo(path);
    library.file.calls = testing::withoutHardLinks();
    testing::LogCapture log;
    EXPECT_FALSE(library.save(named("b")));
    EXPECT_EQ(library.error, "Could not back up older characters. Original save was kept.");
    EXPECT_FALSE(library.remove(named("a")));
    EXPECT_EQ(idsOf(library), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(testing::isFifo(path));
    EXPECT_EQ(log.count("Saved characters: the characters file changed since it was read and could not be kept aside"),
              2);
    // Once it can be kept, the write goes ahead.
    library.file.calls = systemFileCalls();
    ASSERT_TRUE(library.save(named("b")));
    EXPECT_TRUE(testing::isFifo(path + ".unread.bak"));
    EXPECT_EQ(idsOf(library), (std::vector<std::string>{"a", "b"}));
}

// An object in characters stands for its values in key order. nlohmann's default json keeps keys
// sorted, so y and then z gives b, a. null and [] are empty without an error, while a number, a
// missing member, a top-level array or text that is not JSON are errors.
TEST_F(Library, ShapesOfTheCharactersMember) {
    struct Case {
        std::string text;
        std::vector<std::string> ids;
        bool error;
    };
    std::string a = encodeCharacterJson(named("a"));
    std::string b = encodeCharacterJson(named("b"));
    const Case cases[] = {
        {"{\"characters\":[" + a + "," + b + "]}", {"a", "b"}, false},
        {"{\"characters\":{\"z\":" + a + ",\"y\":" + b + "}}", {"b", "a"}, false},  // key order
        // An object stands for its values: here a character's own members.
        {"{\"characters\":" + a + "}", {}, true},
        {"{\"characters\":null}", {}, false},
        {"{\"characters\":[]}", {}, false},
        {"{\"characters\":5}", {}, true},
        {"{\"version\":1}", {}, true},
        {"[" + a + "]", {}, true},
        {"not json", {}, true},
    };
    for (const Case& k : cases) {
        put(path, k.text);
        library.load();
        EXPECT_EQ(idsOf(library), k.ids) << k.text.substr(0, 40);
        EXPECT_EQ(!library.error.empty(), k.error) << k.text.substr(0, 40);
    }
}

// The fixture holds two older characters, and "too-wide" is fitted to 64 x 64. The load writes
// only .pre64.bak. The first save rewrites the file in the current form, so a new library loads it
// with no notice. A later older file is fitted again, but its bytes never replace the first
// backup.
TEST_F(Library, LegacyFileIsFittedAndBackedUpOnce) {
    std::string original = fixture("legacy_library.json");
    ASSERT_FALSE(original.empty());
    put(path, original);
    library.load();
    ASSERT_EQ(idsOf(library), (std::vector<std::string>{"too-wide", "small"}));
    EXPECT_EQ(library.characters[0].width, 64);
    EXPECT_EQ(library.characters[0].height, 64);
    EXPECT_EQ(library.notice, "Older characters fitted to 16-64 texels; originals backed up.");
    EXPECT_EQ(library.error, "");
    EXPECT_EQ(library.pendingBackup, "");
    EXPECT_EQ(slurp(path + ".pre64.bak"), original);
    EXPECT_EQ(slurp(path), original);  // the load itself writes only the backup

    ASSERT_TRUE(library.save(named("c")));
    EXPECT_EQ(slurp(path + ".pre64.bak"), original);
    // The rewritten file is of the current form and loads without a notice.
    CharacterLibrary again;
    again.load();
    EXPECT_EQ(again.notice, "");
    EXPECT_EQ(again.characters.size(), 3u);

    // A later older file never replaces the first backup; its bytes are dropped.
    json other = json::parse(original);
    other["characters"][1]["name"] = "Other";
    put(path, other.dump());
    again.load();
    EXPECT_EQ(again.notice, "Older characters fitted to 16-64 texels; originals backed up.");
    EXPECT_EQ(again.pendingBackup, "");
    EXPECT_EQ(slurp(path + ".pre64.bak"), original);
}

// A backup whose folder flush fails still counts as made, so pendingBackup is empty and saving
// goes on.
TEST_F(Library, ABackupWhoseFolderCannotBeFlushedIsMadeAndNoFailure) {
    // The backup holds the older bytes: saving goes on from it, and the log
    // says a crash could still undo it.
    const std::string original = fixture("legacy_library.json");
    put(path, original);
    library.file.calls = testing::failingFlush(true);
    testing::LogCapture log;
    library.load();
    EXPECT_EQ(library.error, "");
    EXPECT_EQ(library.pendingBackup, "");
    EXPECT_EQ(slurp(path + ".pre64.bak"), original);
    EXPECT_EQ(log.count("Saved characters: " + path + ".pre64.bak is made, but its folder could not be flushed"), 1);
    ASSERT_TRUE(library.save(named("c"))) << library.error;
    EXPECT_EQ(library.error, "");
    EXPECT_EQ(idsOf(library), (std::vector<std::string>{"too-wide", "small", "c"}));
}

// The backup fails during the load, and its bytes wait in pendingBackup. Every save and removal is
// then refused until the backup can be written, and the list, revision and file stay as they were.
TEST_F(Library, FailingLegacyBackupBlocksEverySaveAndRemoval) {
    std::string original = fixture("legacy_library.json");
    put(path, original);
    library.file.calls = testing::diskFullAfter(0);
    library.load();
    EXPECT_EQ(library.notice, "Older characters fitted to 16-64 texels; originals backed up.");
    EXPECT_EQ(library.error, "Could not back up older characters. Original save was kept.");
    EXPECT_EQ(library.pendingBackup, original);
    uint32_t revision = library.revision;
    library.error.clear();
    EXPECT_FALSE(library.save(named("small")));
    EXPECT_EQ(library.error, "Could not back up older characters. Original save was kept.");
    library.error.clear();
    EXPECT_FALSE(library.remove(named("small")));
    EXPECT_EQ(library.error, "Could not back up older characters. Original save was kept.");
    EXPECT_EQ(library.revision, revision);
    EXPECT_EQ(library.characters.size(), 2u);
    EXPECT_EQ(slurp(path), original);

    library.file.calls = systemFileCalls();
    ASSERT_TRUE(library.remove(named("small")));
    EXPECT_EQ(slurp(path + ".pre64.bak"), original);
    EXPECT_EQ(idsOf(library), (std::vector<std::string>{"too-wide"}));
}

// Each case makes one kind of failure, then checks that the next change that works clears the
// error. In the full case, "a" plus fifteen more reaches sixteen before "b" is tried.
TEST_F(Library, EveryChangeThatWorksClearsAnEarlierFailure) {
    struct Case {
        const char* what;
        std::function<bool()> fail;
        const char* said;
        std::function<bool()> work;
    };
    FileLock other;
    const Case cases[] = {
        {"a save that found no room, then a removal",
         [&] {
             library.file.calls = testing::diskFullAfter(0);
             return library.save(named("b"));
         },
         kLibrarySaveError, [&] { return library.remove(named("a")); }},
        {"a removal that found no room, then a save",
         [&] {
             library.file.calls = testing::diskFullAfter(0);
             return library.remove(named("a"));
         },
         kLibraryDeleteError, [&] { return library.save(named("b")); }},
        {"a full library, then a removal",
         [&] {
             for (int i = 0; i < 15; ++i) library.save(named("f" + std::to_string(i)));
             return library.save(named("b"));
         },
         kLibraryFullError, [&] { return library.remove(named("a")); }},
        {"another window's lock, then a removal",
         [&] {
             // A lockWaitMs of 10 makes the save give up quickly while the other lock is held.
             // Assigning a fresh FileLock below releases that lock.
             other = lockUserFolder(0);
             library.file.lockWaitMs = 10;
             return library.save(named("b"));
         },
         kUserFilesBusyText, [&] { return library.remove(named("a")); }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        library.load();
        ASSERT_TRUE(library.save(named("a")));
        EXPECT_FALSE(c.fail()) << c.what;
        EXPECT_EQ(library.error, c.said) << c.what;
        library.file.calls = systemFileCalls();
        other = FileLock();
        EXPECT_TRUE(c.work()) << c.what;
        EXPECT_EQ(library.error, "") << c.what;
    }
}

// The unreadable bytes were replaced by an empty file, so there is nothing to keep.
TEST_F(Library, AnUnreadableFileEmptiedMeanwhileLeavesNothingToKeep) {
    // Kept aside, an emptied file would leave an empty backup that says
    // nothing and takes a name; like a removed one it is simply replaced.
    put(path, "{\"characters\":[{\"id\":");
    library.load();
    ASSERT_EQ(library.error, kLibraryReadError);
    put(path, "");
    ASSERT_TRUE(library.save(named("a"))) << library.error;
    EXPECT_EQ(slurp(path), fileOf({named("a")}));
    EXPECT_FALSE(exists(path + ".unread.bak"));
}

// The lock blocks the backup that the older file made due, so the error names the busy folder and
// pendingBackup still holds the bytes. The save after the release writes the backup first.
TEST_F(Library, ADueBackupThatMeetsAnotherWindowsLockSaysSo) {
    put(path, fixture("legacy_library.json"));
    FileLock other = lockUserFolder(0);
    ASSERT_TRUE(other.held());
    library.file.lockWaitMs = 10;
    library.load();
    EXPECT_EQ(library.error, kUserFilesBusyText) << "the disk is fine: another window has the files";
    EXPECT_FALSE(exists(path + ".pre64.bak"));
    EXPECT_FALSE(library.pendingBackup.empty()) << "still due";
    other = FileLock();
    ASSERT_TRUE(library.save(named("a"))) << library.error;
    EXPECT_EQ(slurp(path + ".pre64.bak"), fixture("legacy_library.json"));
}

// Neither the new id nor the replacement of "a" changes the view, its paint, the revision or the
// file when the write fails.
TEST_F(Library, InjectedWriteFailureLeavesTheFileByteIdentical) {
    library.load();
    ASSERT_TRUE(library.save(named("a")));
    ASSERT_TRUE(library.save(named("b")));
    std::string before = slurp(path);
    uint32_t revision = library.revision;
    library.file.calls = testing::diskFullAfter(0);
    EXPECT_FALSE(library.save(named("c")));
    EXPECT_EQ(library.error, "Save failed. Check available storage space.");
    EXPECT_FALSE(library.save(named("a", 0x999999)));
    EXPECT_EQ(idsOf(library), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(library.characters[0].faces[0][0], 0x102030u);
    EXPECT_EQ(library.revision, revision);
    EXPECT_EQ(slurp(path), before);
    library.file.calls = systemFileCalls();
    ASSERT_TRUE(library.save(named("c")));
    EXPECT_EQ(library.error, "");
}

// The removed entry is put back in place when the write fails. Removing a missing id still
// rewrites the file and adds 1 to revision.
TEST_F(Library, RemoveRestoresTheListWhenTheWriteFails) {
    library.load();
    for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(library.save(named(id)));
    std::string before = slurp(path);
    uint32_t revision = library.revision;
    library.file.calls = testing::diskFullAfter(0);
    EXPECT_FALSE(library.remove(named("b")));
    EXPECT_EQ(library.error, "Delete could not be saved.");
    EXPECT_EQ(idsOf(library), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(library.revision, revision);
    EXPECT_EQ(slurp(path), before);
    library.file.calls = systemFileCalls();
    ASSERT_TRUE(library.remove(named("b")));
    EXPECT_EQ(idsOf(library), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(library.revision, revision + 1);
    EXPECT_EQ(library.error, "") << "the earlier failure is no longer true";
    ASSERT_TRUE(library.remove(named("missing")));  // still rewrites the file
    EXPECT_EQ(library.revision, revision + 2);
}

// The loaded view holds x(1), y, x(2). A save replaces only the first x, so the entries read 3, y,
// 2. A removal drops every entry with the id.
TEST_F(Library, DuplicateIdsFromAHandEditedFile) {
    put(path, fileOf({named("x", 1), named("y"), named("x", 2)}));
    library.load();
    ASSERT_TRUE(library.save(named("x", 3)));
    ASSERT_EQ(library.characters.size(), 3u);
    EXPECT_EQ(library.characters[0].faces[0][0], 3u);
    EXPECT_EQ(library.characters[2].faces[0][0], 2u);
    ASSERT_TRUE(library.remove(named("x")));
    EXPECT_EQ(idsOf(library), (std::vector<std::string>{"y"}));
}

TEST_F(Library, DocumentsThatCannotBeBuiltAreNeverWritten) {
    library.load();
    ASSERT_TRUE(library.save(named("a")));
    std::string before = slurp(path);
    Character broken = named("b");
    // The document builder refuses this name, so the save fails with the save message instead of
    // throwing.
    broken.name = "bad \xFF name";
    bool saved = true;
    EXPECT_NO_THROW(saved = library.save(broken));
    EXPECT_FALSE(saved);
    EXPECT_EQ(library.error, "Save failed. Check available storage space.");
    EXPECT_EQ(idsOf(library), (std::vector<std::string>{"a"}));
    EXPECT_EQ(slurp(path), before);

    // A stored entry that cannot be written any more (set by a caller
    // directly) makes a removal fail and restore the list, not throw.
    library.characters.push_back(broken);
    bool removed = true;
    EXPECT_NO_THROW(removed = library.remove(named("a")));
    EXPECT_FALSE(removed);
    EXPECT_EQ(library.error, "Delete could not be saved.");
    EXPECT_EQ(idsOf(library), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(slurp(path), before);
}

// Each load clears error and notice, and revision counts loads too: two loads give 2.
TEST_F(Library, LoadClearsEarlierTexts) {
    put(path, "oops");
    library.load();
    ASSERT_FALSE(library.error.empty());
    library.notice = "stale";
    put(path, fileOf({named("a")}));
    library.load();
    EXPECT_EQ(library.error, "");
    EXPECT_EQ(library.notice, "");
    EXPECT_EQ(library.revision, 2u);
}

}  // namespace
}  // namespace vobu
