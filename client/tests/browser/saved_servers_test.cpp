// The add-server dialog's commit and the deletion of saved servers, with
// the per-user file they rewrite.

#include <algorithm>
#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "browser/saved_servers.h"
#include "browser/server_address_rules.h"
#include "browser_fixture.h"
#include "support/authority_cases.h"
#include "support/log_capture.h"
#include "support/odd_files.h"

namespace vobu::testing {
namespace {

using nlohmann::json;

TEST(ServerAddressRules, TypedFormsAndTheirResults) {
    struct Case {
        std::string typed;
        std::string result;  // the address, or the message
    };
    // The two long cases fix the length rule: 501 letters are refused as too long, yet 500 letters
    // with two blanks on each side (504 bytes typed) are accepted. So the blanks are trimmed
    // before the length is counted, and the limit lies between 500 and 501 bytes of trimmed text.
    const std::vector<Case> cases = {
        {" \thost:1234 \r\n", "ws://host:1234/vobu"},
        {"host", "ws://host/vobu"},
        {"http://a/", "ws://a/vobu"},
        {"https://a.test", "wss://a.test/vobu"},
        {"https://a.test:8443/x/", "wss://a.test:8443/x/"},
        {"ws://a.test/", "ws://a.test/vobu"},
        {"ws://a.test/game", "ws://a.test/game"},
        {"wss://a.test/game?x=1", "wss://a.test/game?x=1"},
        {"", "Enter an address"},
        {" \t\r\n ", "Enter an address"},
        {std::string(501, 'a'), "Address is too long"},
        {"  " + std::string(500, 'a') + "  ", "ws://" + std::string(500, 'a') + "/vobu"},
        {"a b", "Address has spaces"},
        {"a\tb", "Address has spaces"},
        {"wss://", "Use ws:// or wss://"},
        {"ftp://a.test", "Use ws:// or wss://"},
        {"WS://a.test", "Use ws:// or wss://"},
        {"://a.test", "Use ws:// or wss://"},
        {"ws:///vobu", "Enter a host and port"},
        {"ws://?x", "Enter a host and port"},
        {"#a", "Enter a host and port"},
        {"ws://@x", "Invalid address"},
        {"ws://user@host/vobu", "Invalid address"},
        {"host/#top", "Invalid address"},
        {":80", "Enter a host and port"},
        {"ws://:80/vobu", "Enter a host and port"},
        {"https://:443", "Enter a host and port"},
        {std::string("127.0.0.1\0.evil.test:80", 23), "Invalid address"},
        {"host\x01:80", "Invalid address"},
        {"ws://host/\x1b[2J", "Invalid address"},
        {"host/\x7f", "Invalid address"},
        {"http://[::1]:8080/", "Invalid address"},  // a bracketed host is never dialled
        {"ws://host/[x]:1", "ws://host/[x]:1"},     // the path is not the authority
        {"b\xC3\xBC"
         "cher.test",
         "ws://b\xC3\xBC"
         "cher.test/vobu"},
    };
    for (const Case& c : cases) {
        std::string out;
        // An empty message means success, and the completed address is then in out. A non-empty
        // message is the refusal, so the check compares whichever of the two applies with the
        // single expected result.
        std::string message = completeServerAddress(c.typed, out);
        // PrintToString makes a failing case readable even when its typed text holds a zero byte,
        // an escape sequence or other control bytes.
        EXPECT_EQ(message.empty() ? out : message, c.result) << ::testing::PrintToString(c.typed);
    }
}

TEST(ServerAddressRules, APortIsOneToFiveDigitsFrom1To65535AndNoHostIsBracketed) {
    for (const AuthorityCase& c : kAuthorityCases) {
        const std::string typed = c.authority;
        std::string out;
        std::string message = completeServerAddress(typed, out);
        if (c.dialable()) {
            EXPECT_EQ(message, "") << typed;
            EXPECT_EQ(out, "ws://" + typed + "/vobu") << typed;
        } else {
            // A blank is refused by its own rule before the port is looked at.
            bool blank = typed.find(' ') != std::string::npos;
            // A bracketed host is refused as an invalid address, while every other fault in the
            // table, such as a bad or missing port, asks for a host and port.
            const char* expected = c.fault == kBracket ? "Invalid address" : "Enter a host and port";
            // A blank inside the authority is caught by the spaces rule, which comes before the
            // port is looked at, so that message wins over the fault's own.
            EXPECT_EQ(message, blank ? "Address has spaces" : expected) << typed;
            // out is fresh on each pass, so an empty out shows that a refused form writes nothing.
            EXPECT_EQ(out, "") << typed;
        }
    }
    // The port is read where the connection reads it: up to the first "/".
    std::string out;
    // Port 65536 sits before the first "/" and is refused. The ":80" after it belongs to the path
    // and cannot rescue it.
    EXPECT_EQ(completeServerAddress("ws://host:65536/x:80", out), "Enter a host and port");
    // The reverse case: ":99999" lies in the path after the first "/", so no port is read at all
    // and the address is kept unchanged.
    EXPECT_EQ(completeServerAddress("wss://host/x:99999", out), "");
    EXPECT_EQ(out, "wss://host/x:99999");
}

// Fixture for the add-server dialog and for deletes, built on the browser test harness with its
// fake network and per-user folder.
class AddServerTest : public BrowserTest {
protected:
    // Opens the dialog with the hidden key sequence only when it is closed. A refused commit
    // leaves the dialog open, so a loop of refused commits types into the same dialog rather than
    // toggling it. The address is then committed with Return.
    void openAndCommit(const std::string& typed) {
        if (!browser.dialogOpen) typeHiddenSequence();
        ASSERT_TRUE(browser.dialogOpen);
        browser.addressField.setText(typed);
        key(SDLK_RETURN);
    }
    static std::vector<std::string> addresses(int count, int from = 0) {
        std::vector<std::string> list;
        for (int i = from; i < from + count; ++i) list.push_back("ws://s" + std::to_string(i) + ".test/vobu");
        return list;
    }
};

TEST_F(AddServerTest, SavesTheCompletedAddressSelectsItsRowAndAsksIt) {
    start();
    frame();
    openAndCommit(" host:1234 ");
    EXPECT_FALSE(browser.dialogOpen);
    EXPECT_EQ(browser.dialogStatus, "");
    // The file is compact JSON holding the completed address, not the typed text with its blanks.
    EXPECT_EQ(folder.read(), R"(["ws://host:1234/vobu"])");
    ASSERT_EQ(browser.rows.size(), 1u);
    EXPECT_EQ(browser.list.selected, 0);
    // The committed server is asked on the next frame, not during the commit itself.
    frame();
    EXPECT_EQ(net.connectsTo("ws://host:1234/vobu"), 1);
}

TEST_F(AddServerTest, AnAddressThatCannotBeDialledIsRefusedAndNothingIsSavedOrAsked) {
    start();
    frame();
    const struct {
        const char* typed;
        const char* message;
    } cases[] = {
        {"127.0.0.1:73616", "Enter a host and port"},
        {"127.0.0.1:", "Enter a host and port"},
        {"[::1]:8080", "Invalid address"},
        {"ws://[::1]:8080/vobu", "Invalid address"},
    };
    // Each refusal keeps the dialog open with the typed text untouched, so the next case is typed
    // over it in the same dialog.
    for (const auto& c : cases) {
        openAndCommit(c.typed);
        EXPECT_TRUE(browser.dialogOpen) << c.typed;
        EXPECT_EQ(browser.dialogStatus, c.message) << c.typed;
        EXPECT_EQ(browser.addressField.text, c.typed);
    }
    frame();
    EXPECT_TRUE(browser.savedServers().empty());
    EXPECT_EQ(folder.read(), "");
    // The only line opened is the one to the directory, which shows that no refused address was
    // ever dialled.
    EXPECT_EQ(net.lines.size(), 1u) << "the directory's line alone: no server was asked";
}

TEST_F(AddServerTest, MessagesKeepTheDialogOpenAndTheTextUntouched) {
    start();
    frame();
    openAndCommit("a b");
    EXPECT_TRUE(browser.dialogOpen);
    EXPECT_EQ(browser.dialogStatus, "Address has spaces");
    EXPECT_EQ(browser.addressField.text, "a b");
    EXPECT_EQ(folder.read(), "");
}

// With sixteen saved, a new seventeenth address is refused without touching the file. An address
// already in the list is still accepted, and only its row is selected.
TEST_F(AddServerTest, SeventeenthAddressIsRefusedButADuplicateAtSixteenIsSelected) {
    start(addresses(16));
    frame();
    const std::string before = folder.read();
    openAndCommit("s16.test");
    EXPECT_EQ(browser.dialogStatus, "Only 16 servers");
    EXPECT_EQ(folder.read(), before);

    // Row 0 is selected first, so the later check on the selection proves that the commit moved it
    // to s7's row.
    browser.list.select(0);
    openAndCommit("ws://s7.test/vobu");
    EXPECT_FALSE(browser.dialogOpen);
    // The list stays at sixteen and the file is unchanged, so a duplicate is neither added again
    // nor written.
    EXPECT_EQ(browser.rows[size_t(browser.list.selected)].url, "ws://s7.test/vobu");
    EXPECT_EQ(browser.savedServers().size(), 16u);
    EXPECT_EQ(folder.read(), before);
}

TEST_F(AddServerTest, WriteFailureSaysCouldNotSaveAndLeavesFileAndListAsTheyWere) {
    start(addresses(2));
    frame();
    const std::string before = folder.read();
    // diskFullAfter(0) makes every write through the saved list's file calls fail from the first
    // one on.
    browser.saved.file.calls = diskFullAfter(0);  // every write fails
    openAndCommit("new.test:80");
    EXPECT_TRUE(browser.dialogOpen);
    EXPECT_EQ(browser.dialogStatus, "Could not save");
    EXPECT_EQ(folder.read(), before);
    // On a failed write the in-memory list and the rows are left as they were, not updated ahead
    // of the file.
    EXPECT_EQ(browser.savedServers(), addresses(2));
    EXPECT_EQ(browser.rows.size(), 2u);
}

TEST_F(AddServerTest, AListTheReaderWouldNotTakeBackIsNotSaved) {
    // Sixteen addresses of escaped control bytes are three times what the
    // reader takes; such a list may only be in memory, never in the file.
    start(addresses(1));
    frame();
    const std::string before = folder.read();
    // Fifteen addresses of 512 bytes, each made of control bytes, are placed in memory. With one
    // more they would make sixteen, and the reader skips control bytes, so the document builder
    // refuses to write such a list.
    browser.saved.servers = std::vector<std::string>(15, "ws://" + std::string(507, '\x01'));
    openAndCommit("new.test:80");
    EXPECT_TRUE(browser.dialogOpen);
    EXPECT_EQ(browser.dialogStatus, "Could not save");
    // The refused add is not kept in memory either: the list is still the fifteen that were
    // placed.
    EXPECT_EQ(browser.savedServers().size(), 15u);
    EXPECT_EQ(folder.read(), before);
}

TEST_F(AddServerTest, UnreadableFileIsKeptAsideBeforeTheFirstAddReplacesIt) {
    nlohmann::json many = nlohmann::json::array();
    for (int i = 0; i < 10000; ++i) many.push_back("ws://s" + std::to_string(i) + ".test/vobu");
    // Two kinds of unreadable file: text that is not JSON, and a valid 10000-entry list too large
    // for the 16384-byte read.
    const std::string unreadable[] = {"not json at all", many.dump()};
    for (const std::string& old : unreadable) {
        // Clears the backup name left by the previous pass, so each pass starts with ".unread.bak"
        // free.
        std::filesystem::remove(folder.serversFile + ".unread.bak");
        folder.put(old);
        LogCapture log;
        start();
        frame();
        EXPECT_TRUE(browser.savedServers().empty());
        openAndCommit("first.test:1");
        ASSERT_FALSE(browser.dialogOpen) << browser.dialogStatus;
        openAndCommit("second.test:2");
        EXPECT_EQ(folder.read(), R"(["ws://first.test:1/vobu","ws://second.test:2/vobu"])");
        // The backup is the whole original file, including any bytes past the 16384 that were
        // read.
        EXPECT_EQ(testing::slurp(folder.serversFile + ".unread.bak"), old) << "every byte, past the 16384 read too";
        // The second add finds the file already replaced by this window's own write, so nothing is
        // kept aside a second time.
        EXPECT_FALSE(std::filesystem::exists(folder.serversFile + ".unread-2.bak")) << "kept once";
        EXPECT_EQ(log.count("Saved servers: the list file could not be read and is kept as "), 1);
    }
}

TEST_F(AddServerTest, UnreadableFileThatCannotBeKeptIsNotReplaced) {
    folder.put("[broken");
    // Every name the file could be kept under is taken.
    testing::put(folder.serversFile + ".unread.bak", "x");
    // Together with ".unread.bak", the names ".unread-2.bak" through ".unread-100.bak" are all
    // taken. With nowhere left to keep the broken file, the add must fail rather than overwrite
    // it.
    for (int n = 2; n <= 100; ++n) testing::put(folder.serversFile + ".unread-" + std::to_string(n) + ".bak", "x");
    start();
    frame();
    openAndCommit("new.test:80");
    EXPECT_TRUE(browser.dialogOpen);
    EXPECT_EQ(browser.dialogStatus, "Could not save");
    EXPECT_EQ(folder.read(), "[broken");
    EXPECT_TRUE(browser.savedServers().empty());
}

TEST_F(AddServerTest, UnreadableFileRemovedMeanwhileLeavesNothingToKeep) {
    folder.put("[broken");
    start();
    frame();
    // The unreadable file is removed after it was loaded, so at the add there is nothing left to
    // keep aside and the write goes ahead.
    std::filesystem::remove(folder.serversFile);
    openAndCommit("new.test:80");
    EXPECT_FALSE(browser.dialogOpen) << browser.dialogStatus;
    EXPECT_EQ(folder.read(), R"(["ws://new.test:80/vobu"])");
}

TEST_F(AddServerTest, WithoutHardLinksTheUnreadableFileIsKeptAsACopy) {
    const std::string old = "not json at all";
    folder.put(old);
    // With hard links unavailable, the unreadable file is kept by copying it under the backup
    // name.
    browser.saved.file.calls = withoutHardLinks();
    LogCapture log;
    start();
    frame();
    openAndCommit("first.test:1");
    ASSERT_FALSE(browser.dialogOpen) << browser.dialogStatus;
    EXPECT_EQ(folder.read(), R"(["ws://first.test:1/vobu"])");
    EXPECT_EQ(testing::slurp(folder.serversFile + ".unread.bak"), old);
    EXPECT_EQ(log.count("Saved servers: the list file could not be read and is kept as "), 1);
    openAndCommit("second.test:2");
    EXPECT_FALSE(browser.dialogOpen) << browser.dialogStatus;
    // The copy is made once. The second add writes over the file this window wrote itself, so it
    // keeps nothing more.
    EXPECT_FALSE(std::filesystem::exists(folder.serversFile + ".unread-2.bak")) << "kept once";
}

TEST_F(AddServerTest, FifoInPlaceOfTheFileIsKeptAsideNotWaitedOn) {
    Fifo fifo(folder.serversFile);
    ASSERT_TRUE(fifo.made());
    start();
    frame();
    // Loading must not block waiting for a writer on the FIFO. Its list simply reads as empty.
    EXPECT_FALSE(fifo.waitedOn()) << "the start waited for a writer";
    EXPECT_TRUE(browser.savedServers().empty());

    // Without hard links a FIFO cannot be kept (a copy would wait too).
    browser.saved.file.calls = withoutHardLinks();
    openAndCommit("new.test:80");
    EXPECT_TRUE(browser.dialogOpen);
    EXPECT_EQ(browser.dialogStatus, "Could not save");
    EXPECT_TRUE(isFifo(folder.serversFile));
    EXPECT_FALSE(fifo.waitedOn());

    // With the system's own file calls the FIFO itself is moved to the backup name, still a FIFO
    // and never opened, and the list file is written fresh.
    browser.saved.file.calls = systemFileCalls();
    openAndCommit("new.test:80");
    EXPECT_FALSE(browser.dialogOpen) << browser.dialogStatus;
    EXPECT_TRUE(isFifo(folder.serversFile + ".unread.bak"));
    EXPECT_EQ(folder.read(), R"(["ws://new.test:80/vobu"])");
}

TEST_F(AddServerTest, AListWrittenByAnotherWindowMeanwhileTakesTheChange) {
    const std::vector<std::string> other = {"ws://s0.test/vobu", "ws://other.test:9/vobu"};
    struct Case {
        const char* what;
        bool fileAtStart;
        bool byDelete;
        std::vector<std::string> expected;
    };
    // In each case another window rewrites the file after this one loaded it. The change is then
    // made to the file as it now reads, not to this window's stale list: an add appends to the
    // other window's list, and a delete of row 0 (s0) removes s0 from it.
    const Case cases[] = {
        {"an add after a change",
         true,
         false,
         {"ws://s0.test/vobu", "ws://other.test:9/vobu", "ws://mine.test:1/vobu"}},
        {"a delete after a change", true, true, {"ws://other.test:9/vobu"}},
        {"an add after a file appeared",
         false,
         false,
         {"ws://s0.test/vobu", "ws://other.test:9/vobu", "ws://mine.test:1/vobu"}},
    };
    for (const Case& c : cases) {
        // Each case starts with no file, and in the third case none exists when the window loads.
        std::filesystem::remove(folder.serversFile);
        ServerBrowser window(net.factory());
        window.setClock([this] { return nowMs; });
        if (c.fileAtStart) folder.put(nlohmann::json(addresses(2)).dump());
        window.initialize(graphics, font, kDirectoryUrl, {});
        // Written after initialize, so this window's own load never saw this list.
        folder.put(nlohmann::json(other).dump());  // the other window's Add (and Delete)
        LogCapture log;
        if (c.byDelete) {
            window.list.select(0);
            window.deleteSelectedServer();
        } else {
            window.addressField.setText("mine.test:1");
            window.addServer();
            EXPECT_FALSE(window.dialogOpen) << c.what << ": " << window.dialogStatus;
        }
        EXPECT_EQ(window.savedServers(), c.expected) << c.what;
        EXPECT_EQ(folder.read(), nlohmann::json(c.expected).dump()) << c.what;
        // A changed file that still reads whole is merged into, not kept aside.
        EXPECT_FALSE(std::filesystem::exists(folder.serversFile + ".unread.bak")) << c.what;
        EXPECT_EQ(log.count("Saved servers: the list file changed since it was read; the change is made to it as it "
                            "is now"),
                  1)
            << c.what;
        // The other window's server shows and is asked; the one it deleted is gone.
        std::vector<std::string> rows;
        for (const ServerEntry& row : window.rows) rows.push_back(row.url);
        EXPECT_NE(std::find(rows.begin(), rows.end(), "ws://other.test:9/vobu"), rows.end()) << c.what;
        EXPECT_EQ(std::find(rows.begin(), rows.end(), "ws://s1.test/vobu"), rows.end()) << c.what;
        // A server that only the other window added gets a row and is queued to be asked, as if
        // this window had added it.
        EXPECT_NE(std::find(window.subscribeQueue.begin(), window.subscribeQueue.end(), "ws://other.test:9/vobu"),
                  window.subscribeQueue.end())
            << c.what;

        // Its own writes are no change: the next one takes nothing more.
        window.addressField.setText("mine.test:2");
        window.addServer();
        EXPECT_FALSE(window.dialogOpen) << c.what;
        // The second add logs nothing new: the window knows the file holds its own last write, so
        // that write does not count as a change made by someone else.
        EXPECT_EQ(log.lines.size(), 1u) << c.what;
    }
}

TEST_F(AddServerTest, TheLimitOf16AppliesToTheListAsItIsNow) {
    start(addresses(15));
    frame();
    // The file now holds sixteen, written by another window, so this window's add, its sixteenth
    // in its own view, is refused. The view also takes on the other window's list.
    folder.put(nlohmann::json(addresses(16)).dump());  // another window's sixteenth
    openAndCommit("mine.test:1");
    EXPECT_EQ(browser.dialogStatus, "Only 16 servers");
    EXPECT_EQ(browser.savedServers(), addresses(16)) << "the view shows the other window's server";
    EXPECT_EQ(folder.read(), nlohmann::json(addresses(16)).dump());
}

TEST_F(AddServerTest, AFileWrittenMeanwhileThatIsNoListIsKeptBeforeTheNextWrite) {
    start(addresses(1));
    frame();
    // The file written meanwhile is a list the reader would thin out, because it drops the ftp
    // entry.
    folder.put("[\"ws://other.test/vobu\",\"ftp://not.a.server/\"]");  // a list the reader would thin out
    LogCapture log;
    openAndCommit("new.test:80");
    EXPECT_FALSE(browser.dialogOpen) << browser.dialogStatus;
    // The new list is built from this window's own list plus the new address, not from the thinned
    // file. The file's other.test entry survives only in the backup.
    EXPECT_EQ(folder.read(), nlohmann::json(std::vector<std::string>{addresses(1)[0], "ws://new.test:80/vobu"}).dump());
    EXPECT_EQ(testing::slurp(folder.serversFile + ".unread.bak"), "[\"ws://other.test/vobu\",\"ftp://not.a.server/\"]");
    EXPECT_EQ(log.count("Saved servers: the list file changed since it was read and is kept as " + folder.serversFile +
                        ".unread.bak"),
              1);
}

TEST_F(AddServerTest, TwoWindowsTakingTurnsPastAHundredChangesKeepBothLists) {
    ServerBrowser left(net.factory());
    ServerBrowser right(net.factory());
    for (ServerBrowser* window : {&left, &right}) {
        window->setClock([this] { return nowMs; });
        window->initialize(graphics, font, kDirectoryUrl, {});
    }
    for (int turn = 0; turn < 150; ++turn) {
        // Odd turns are the right window's, even turns the left's. Each window uses hosts numbered
        // 0 to 6, from turn / 2 % 7.
        ServerBrowser& window = turn % 2 ? right : left;
        const std::string host = (turn % 2 ? "right" : "left") + std::to_string(turn / 2 % 7) + ".test";
        window.openDialog();
        window.addressField.setText(host);
        window.addServer();
        ASSERT_FALSE(window.dialogOpen) << "turn " << turn << ": " << window.dialogStatus;
        // At host 6 a window deletes its own host 0, which it adds back in the next cycle. After
        // 150 turns each window holds its seven hosts, and re-adds of an existing host only select
        // its row, so the file ends with 14 entries.
        if (turn / 2 % 7 == 6) {
            // Deletes its own first server again.
            const std::string first = "ws://" + std::string(turn % 2 ? "right" : "left") + "0.test/vobu";
            window.rebuildRows(first);
            window.deleteSelectedServer();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder.serversFile + ".unread.bak"));
    const std::vector<std::string> saved = parseSavedServers(folder.read());
    EXPECT_EQ(saved.size(), 14u) << folder.read();
    // The right window made the last change, on turn 149, so its view must equal the file. This
    // shows that no change by either window was lost through the merging.
    EXPECT_EQ(saved, right.savedServers()) << "the last window's view is the file";
}

TEST_F(AddServerTest, ChangedListThatCannotBeKeptIsNotReplaced) {
    start(addresses(1));
    frame();
    std::filesystem::remove(folder.serversFile);
    // A FIFO takes the place of the list file after it was loaded, which counts as a change since
    // the read.
    Fifo fifo(folder.serversFile);  // another program's, not to be lost
    // Without hard links the FIFO cannot be kept aside, so the add is refused and the FIFO is not
    // replaced.
    browser.saved.file.calls = withoutHardLinks();
    LogCapture log;
    openAndCommit("new.test:80");
    EXPECT_EQ(browser.dialogStatus, "Could not save");
    EXPECT_EQ(browser.savedServers(), addresses(1));
    EXPECT_TRUE(isFifo(folder.serversFile));
    EXPECT_EQ(log.count("Saved servers: the list file changed since it was read and could not be kept aside"), 1);
}

TEST_F(AddServerTest, ReadableFileIsReplacedWithoutACopy) {
    start(addresses(1));
    frame();
    openAndCommit("new.test:80");
    EXPECT_FALSE(browser.dialogOpen);
    // A list that read whole is written over directly, and no backup is made.
    EXPECT_FALSE(std::filesystem::exists(folder.serversFile + ".unread.bak"));
}

TEST_F(AddServerTest, LoadingSkipsOtherSchemesAndStopsAtANonString) {
    // Loading skips the http entry and stops at the number 5, so d.test after it is never taken.
    folder.put(R"(["ws://a.test/vobu","http://b.test/","wss://c.test/vobu",5,"ws://d.test/vobu"])");
    start();
    EXPECT_EQ(browser.savedServers(), (std::vector<std::string>{"ws://a.test/vobu", "wss://c.test/vobu"}));
}

TEST_F(AddServerTest, DeleteRewritesTheFileClosesTheSubscriptionAndSelectsTheNextRow) {
    start(addresses(3));
    // Running 400 ms lets the three subscriptions connect, so the delete has a live line to close.
    run(400);
    FakeLine* line = net.lineFor("ws://s1.test/vobu");
    ASSERT_NE(line, nullptr);
    browser.list.select(1);
    browser.deleteSelectedServer();
    EXPECT_EQ(folder.read(), R"(["ws://s0.test/vobu","ws://s2.test/vobu"])");
    EXPECT_EQ(line->closes, 1);
    EXPECT_EQ(browser.subscriptions.count("ws://s1.test/vobu"), 0u);
    // Deleting the middle row selects the row that took its place.
    EXPECT_EQ(browser.rows[size_t(browser.list.selected)].url, "ws://s2.test/vobu");
    browser.deleteSelectedServer();
    // With s2 gone only s0 remains, so deleting the last row selects the one before it.
    EXPECT_EQ(browser.rows[size_t(browser.list.selected)].url, "ws://s0.test/vobu");
}

TEST_F(AddServerTest, DeleteThatCannotBeWrittenChangesNothing) {
    start(addresses(2));
    run(400);
    browser.saved.file.calls = diskFullAfter(0);  // every write fails
    const std::string before = folder.read();
    browser.list.select(0);
    browser.deleteSelectedServer();
    EXPECT_EQ(browser.savedServers(), addresses(2));
    EXPECT_EQ(folder.read(), before);
    EXPECT_EQ(browser.subscriptions.count("ws://s0.test/vobu"), 1u);
    EXPECT_EQ(browser.list.selected, 0);
    // A failed write reports no status on the list. That status is kept for a folder locked by
    // another window.
    EXPECT_EQ(browser.savedServersStatus, "") << "only a folder another window holds is said";
}

// Another window that keeps the per-user folder locked past the wait (one
// stopped in a debugger, say): Add and Delete change nothing and say why,
// and both work once it lets go.
TEST_F(AddServerTest, AddAndDeleteWaitForTheFolderAnotherWindowKeepsLocked) {
    start(addresses(2));
    run(400);
    // The lock wait is cut to 10 ms, so each attempt against the held lock gives up quickly.
    browser.saved.file.lockWaitMs = 10;
    const std::string before = folder.read();
    auto rowUrls = [this] {
        std::vector<std::string> urls;
        for (const ServerEntry& row : browser.rows) urls.push_back(row.url);
        return urls;
    };
    const int deleteX = 408 + 90;
    // The same point is clicked while the lock is held and again after it is released.
    const int deleteY = 624 + 16;
    {
        // flock locks belong to the open file, so this one keeps the
        // browser out as another process's would.
        FileLock other = lockUserFolder(0);
        // The lock is held through a separate open of the folder's lock, so this process's own Add
        // and Delete are kept out.
        ASSERT_TRUE(other.held());

        openAndCommit("new.test:80");
        EXPECT_TRUE(browser.dialogOpen);
        EXPECT_EQ(browser.dialogStatus, kUserFilesBusyText);
        EXPECT_EQ(browser.addressField.text, "new.test:80") << "kept for another try";
        // Escape closes the dialog, so that the following click reaches the list.
        key(SDLK_ESCAPE);

        browser.list.select(0);
        frame();
        click(deleteX, deleteY);
        EXPECT_EQ(browser.savedServersStatus, kUserFilesBusyText);
        EXPECT_EQ(browser.list.selected, 0);
        EXPECT_EQ(browser.subscriptions.count("ws://s0.test/vobu"), 1u);

        EXPECT_EQ(folder.read(), before);
        EXPECT_EQ(browser.savedServers(), addresses(2));
        EXPECT_EQ(rowUrls(), addresses(2));
    }
    // Leaving the block drops the lock. The same Delete and Add are then repeated and both
    // succeed.
    frame();
    click(deleteX, deleteY);
    EXPECT_EQ(browser.savedServersStatus, "") << "the Delete that worked no longer says the folder is busy";
    openAndCommit("new.test:80");
    EXPECT_FALSE(browser.dialogOpen) << browser.dialogStatus;
    // The delete removed s0, and the add appended the new address after s1.
    const std::vector<std::string> after = {"ws://s1.test/vobu", "ws://new.test:80/vobu"};
    EXPECT_EQ(folder.read(), json(after).dump());
    EXPECT_EQ(browser.savedServers(), after);
    EXPECT_EQ(rowUrls(), after);
}

TEST_F(AddServerTest, TheNextAddTakesBackWhatAnEarlierDeleteSaid) {
    start(addresses(2));
    frame();
    browser.saved.file.lockWaitMs = 10;
    {
        FileLock other = lockUserFolder(0);
        ASSERT_TRUE(other.held());
        browser.list.select(0);
        browser.deleteSelectedServer();
        ASSERT_EQ(browser.savedServersStatus, kUserFilesBusyText);
    }
    // A successful add clears the busy status that the failed delete left on the list.
    openAndCommit("new.test:80");
    EXPECT_FALSE(browser.dialogOpen) << browser.dialogStatus;
    EXPECT_EQ(browser.savedServersStatus, "");
}

// Servers another window deleted go from this one with the next change: no
// row, no subscription left open, nothing remembered that would ask them
// again.
TEST_F(AddServerTest, ServersAnotherWindowDeletedAreForgottenWithTheNextChange) {
    const std::string kept = "ws://kept.test/vobu";
    const std::string open = "ws://open.test/vobu";      // subscribed, answered once before
    const std::string queued = "ws://queued.test/vobu";  // waiting for its turn
    const std::string failed = "ws://failed.test/vobu";  // its connect failed
    // This address is made to fail its connect, so it ends in the failed set.
    net.failingUrls = {failed};
    start({open, queued, failed, kept});
    run(600);
    net.lineFor(kept)->serverOpens();
    net.lineFor(kept)->serverSends(selfReply("Kept", ""));
    // `open` and `queued` answer and hang up together; after their back-off
    // `open` is asked again at once and `queued` waits its 150 ms.
    for (const std::string& url : {open, queued}) {
        FakeLine* line = net.lineFor(url);
        ASSERT_NE(line, nullptr);
        line->serverOpens();
        line->serverSends(selfReply("Title of " + url, ""));
        line->serverCloses();
    }
    frame();
    // After the first back-off, open is connected again at once while queued waits in the queue.
    // The asserts below pin each of the four servers to a different kind of state before the
    // change.
    advance(SubscriptionBackOff::kFirstDelayMs);
    frame();
    FakeLine* openLine = net.lineFor(open);
    ASSERT_EQ(net.connectsTo(open), 2);
    ASSERT_EQ(browser.subscriptions.count(open), 1u);
    ASSERT_EQ(browser.subscribeQueue, std::deque<std::string>{queued});
    ASSERT_EQ(browser.failedUrls, std::set<std::string>{failed});
    for (const std::string& answered : {open, queued}) {
        ASSERT_EQ(browser.backOff.count(answered), 1u) << answered;
        ASSERT_EQ(browser.serverInfo.count(answered), 1u) << answered;
    }

    // Another window leaves only kept in the file, deleting open, queued and failed.
    folder.put(json(std::vector<std::string>{kept}).dump());  // the other window's deletes
    openAndCommit("mine.test:1");
    ASSERT_FALSE(browser.dialogOpen) << browser.dialogStatus;

    const std::vector<std::string> now = {kept, "ws://mine.test:1/vobu"};
    EXPECT_EQ(folder.read(), json(now).dump());
    std::vector<std::string> rows;
    for (const ServerEntry& row : browser.rows) rows.push_back(row.url);
    EXPECT_EQ(rows, now);
    EXPECT_EQ(openLine->closes, 1);
    EXPECT_EQ(browser.subscriptions.count(open), 0u);
    // Every trace of the deleted servers goes: cached info, the failed mark, the back-off and any
    // place in the queue, not only the rows.
    for (const std::string& gone : {open, queued, failed}) {
        EXPECT_EQ(browser.serverInfo.count(gone), 0u) << gone;
        EXPECT_EQ(browser.failedUrls.count(gone), 0u) << gone;
        EXPECT_EQ(browser.backOff.count(gone), 0u) << gone;
        EXPECT_EQ(std::count(browser.subscribeQueue.begin(), browser.subscribeQueue.end(), gone), 0) << gone;
    }
    EXPECT_EQ(net.lineFor(kept)->closes, 0) << "the server both lists keep stays asked";

    // Nothing of them is polled or asked again.
    const int polls = openLine->polls;
    // Running past the longest back-off shows that nothing remembered dials or polls the deleted
    // servers again.
    run(SubscriptionBackOff::kLongestDelayMs, 1000);
    EXPECT_EQ(openLine->polls, polls);
    EXPECT_EQ(net.connectsTo(open), 2);
    EXPECT_EQ(net.connectsTo(queued), 1);
    EXPECT_EQ(net.connectsTo(failed), 1);
}

// A transport that, once closed, looks whether the per-user folder's lock
// is free for another window.
class LockProbe : public SocketTransport {
public:
    // Wraps a real transport and forwards every call to it. The flags vector is held by reference,
    // so it must outlive the probe; in the test it is declared before the window that owns the
    // probes.
    LockProbe(std::unique_ptr<SocketTransport> line, std::vector<bool>& freeAtClose)
        : line_(std::move(line)), freeAtClose_(freeAtClose) {}
    void connect(const std::string& url) override { line_->connect(url); }
    void poll() override { line_->poll(); }
    void send(const std::string& jsonText) override { line_->send(jsonText); }
    void close() override {
        // Before closing, records whether the folder lock can be taken at that moment, which shows
        // whether the change has already released it.
        freeAtClose_.push_back(lockUserFolder(0).held());
        line_->close();
    }

private:
    std::unique_ptr<SocketTransport> line_;
    std::vector<bool>& freeAtClose_;
};

// Closing the subscriptions of servers another window deleted waits until
// the change has let the folder go: the other windows' changes never wait
// on this screen's connections.
TEST_F(AddServerTest, ServersAnotherWindowDeletedAreClosedWithTheFolderFree) {
    const std::string gone = "ws://gone.test/vobu";  // the other window deleted it
    const std::string kept = "ws://kept.test/vobu";
    // Both an add and a delete must close the deleted server's line only after the change has let
    // go of the folder.
    for (const bool byDelete : {false, true}) {
        std::vector<bool> freeAtClose;
        ServerBrowser window([&](TransportCallbacks&& callbacks) {
            return std::make_unique<LockProbe>(net.factory()(std::move(callbacks)), freeAtClose);
        });
        window.setClock([this] { return nowMs; });
        folder.put(json(std::vector<std::string>{gone, kept}).dump());
        window.initialize(graphics, font, kDirectoryUrl, {});
        // Thirty frames of 16 ms each let both subscriptions connect before the change.
        for (int i = 0; i < 30; ++i) {
            advance(16);
            window.update();
        }
        ASSERT_EQ(window.subscriptions.size(), 2u) << byDelete;
        folder.put(json(std::vector<std::string>{kept}).dump());
        if (byDelete) {
            window.rebuildRows(kept);
            // In the delete case this window also deletes kept, so both lines close. In the add
            // case only gone closes.
            window.deleteSelectedServer();
        } else {
            window.addressField.setText("mine.test:1");
            window.addServer();
        }
        EXPECT_EQ(net.lineFor(gone)->closes, 1) << byDelete;
        EXPECT_EQ(net.lineFor(kept)->closes, byDelete ? 1 : 0) << byDelete;
        // Each close that happened, one for an add and two for a delete, found the folder lock
        // free.
        EXPECT_EQ(freeAtClose, std::vector<bool>(byDelete ? 2 : 1, true)) << byDelete;
    }
}

TEST_F(AddServerTest, DeletedAddressThatTheDirectoryListsStaysAsTheDirectoryRow) {
    start({"ws://a.test/vobu", "ws://b.test/vobu"});
    directoryAnswers({{"Dir A", "", "ws://a.test/vobu"}});
    browser.list.select(0);
    // The address is removed from the saved list, but its row stays, now carrying the directory's
    // title.
    browser.deleteSelectedServer();
    EXPECT_EQ(browser.savedServers(), std::vector<std::string>{"ws://b.test/vobu"});
    ASSERT_EQ(browser.rows.size(), 2u);
    EXPECT_EQ(browser.rows[0].title, "Dir A");
}

}  // namespace
}  // namespace vobu::testing
