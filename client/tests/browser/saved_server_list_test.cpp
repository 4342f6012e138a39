// The saved-server list's owner alone: a change made to the list as another
// window left it, and what that list brought in or dropped, reported for
// the screen to follow afterwards.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "browser/saved_server_list.h"
#include "character/storage_fixture.h"
#include "support/odd_files.h"

namespace vobu {
namespace {

using Strings = std::vector<std::string>;
using testing::put;
using testing::slurp;

Strings sixteen() {
    Strings list;
    for (int i = 0; i < 16; ++i) list.push_back("ws://s" + std::to_string(i) + "/vobu");
    return list;
}

std::string doc(const Strings& list) { return nlohmann::json(list).dump(); }

using SavedServerListTest = testing::StorageTest;

TEST_F(SavedServerListTest, AChangeTakesAnotherWindowsListAndSaysWhatItDropped) {
    const std::string a = "ws://a/vobu";
    const std::string b = "ws://b/vobu";
    const std::string c = "ws://c/vobu";
    const std::string x = "ws://x/vobu";  // another window's
    enum Door { Add, Remove };
    enum Hindrance { None, DiskFull, FolderLocked };
    struct Case {
        const char* what;
        Strings mine;                      // the list this window read
        std::optional<std::string> other;  // the file another window wrote since, if any
        Door door;
        std::string address;
        Hindrance hindrance;
        bool made;
        std::string message;
        bool tookOtherList;
        Strings dropped;
        Strings servers;  // this window's list afterwards
    };
    const std::string busy = kUserFilesBusyText;
    const Case cases[] = {
        {"an add, nothing changed meanwhile", {a, b}, std::nullopt, Add, c, None, true, "", false, {}, {a, b, c}},
        {"an add after another window's add and delete",
         {a, b},
         doc({b, x}),
         Add,
         c,
         None,
         true,
         "",
         true,
         {a},
         {b, x, c}},
        {"a delete, nothing changed meanwhile", {a, b}, std::nullopt, Remove, b, None, true, "", false, {}, {a}},
        // The address deleted here is no server the other list dropped.
        {"a delete after another window's delete", {a, b, c}, doc({b, c}), Remove, c, None, true, "", true, {a}, {b}},
        {"a delete of a server another window deleted already",
         {a, b},
         doc({b}),
         Remove,
         a,
         None,
         true,
         "",
         true,
         {a},
         {b}},
        // The other list is this window's even when the change then fails.
        {"an add that cannot be written", {a, b}, doc({b}), Add, c, DiskFull, false, "Could not save", true, {a}, {b}},
        {"a delete that cannot be written", {a, b}, doc({b, x}), Remove, b, DiskFull, false, "", true, {a}, {b, x}},
        {"an add to a list another window filled",
         {a},
         doc(sixteen()),
         Add,
         c,
         None,
         false,
         "Only 16 servers",
         true,
         {a},
         sixteen()},
        // Nothing of the file is looked at without the lock.
        {"an add while another window holds the folder",
         {a, b},
         doc({b}),
         Add,
         c,
         FolderLocked,
         false,
         busy,
         false,
         {},
         {a, b}},
        {"a delete while another window holds the folder",
         {a, b},
         doc({b}),
         Remove,
         a,
         FolderLocked,
         false,
         busy,
         false,
         {},
         {a, b}},
        // No list the reader takes whole: kept aside, not taken.
        {"an add after another window wrote what is no list",
         {a},
         "[\"ws://x/vobu\",\"ftp://y/\"]",
         Add,
         c,
         None,
         true,
         "",
         false,
         {},
         {a, c}},
    };
    const std::string file = path + ".servers";
    for (const Case& k : cases) {
        std::filesystem::remove(file);
        std::filesystem::remove(unreadBackupName(file, 1));
        put(file, doc(k.mine));
        SavedServerList list;
        list.load();
        ASSERT_EQ(list.servers, k.mine) << k.what;
        if (k.other) put(file, *k.other);
        const std::string before = slurp(file);
        if (k.hindrance == DiskFull) list.file.calls = testing::diskFullAfter(0);
        list.file.lockWaitMs = 10;
        SavedServersChange change;
        {
            FileLock held;
            if (k.hindrance == FolderLocked) {
                held = lockUserFolder(0);
                ASSERT_TRUE(held.held()) << k.what;
            }
            change = k.door == Add ? list.add(k.address) : list.remove(k.address);
        }
        EXPECT_EQ(change.made, k.made) << k.what;
        EXPECT_EQ(change.message, k.message) << k.what;
        EXPECT_EQ(change.tookOtherList, k.tookOtherList) << k.what;
        EXPECT_EQ(change.dropped, k.dropped) << k.what;
        EXPECT_EQ(list.servers, k.servers) << k.what;
        EXPECT_EQ(slurp(file), k.made ? doc(k.servers) : before) << k.what;
    }
}

}  // namespace
}  // namespace vobu
