/*
 * Tests for choosing a file through an external helper program, zenity first and kdialog after it,
 * with process spawning, logging and file existence replaced by fakes passed in a FileDialogCalls.
 * The pure argument builders are checked against exact vectors, and showFileDialog is checked by
 * which runs reach the fake spawner, in what order, and with what result. FakeHelpers answers by
 * program name, so it suits single dialogs and replace questions. ScriptedHelpers answers by the
 * position of each run and records the whole exchange, so the retry path with fewer zenity
 * options, then kdialog, can be compared run for run.
 */
#include "platform/file_dialog.h"

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

namespace vobu {
namespace {

// A run counts as a replace question when zenity's --question or kdialog's --warningyesno appears
// anywhere among its arguments; FakeHelpers uses this to choose between its two result tables.
bool isQuestion(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--question") != arguments.end() ||
           std::find(arguments.begin(), arguments.end(), "--warningyesno") != arguments.end();
}

// Replaces the spawner: each program name answers its dialog, and its
// replace question, with a fixed result; `files` is what exists.
struct FakeHelpers {
    // Results for dialog runs, keyed by the program name in the run's first argument.
    std::map<std::string, ProcessResult> answers;
    // Results for replace-question runs, keyed the same way, so one program can answer its dialog
    // and its question differently.
    std::map<std::string, ProcessResult> questions;
    // The only paths the fake exists call reports as present.
    std::set<std::string> files;
    // Every argument vector handed to the spawner, in call order, so tests can count runs and
    // compare them exactly.
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> logLines;

    FileDialogCalls calls() {
        FileDialogCalls c;
        // The size_t parameter is ignored. A program absent from the table yields
        // ProcessStart::NotFound, which is how a test with no answers makes both helpers look
        // uninstalled.
        c.run = [this](const std::vector<std::string>& arguments, size_t) {
            runs.push_back(arguments);
            const auto& table = isQuestion(arguments) ? questions : answers;
            // at(0) throws on an empty argument vector instead of reading past it.
            auto found = table.find(arguments.at(0));
            ProcessResult missing;
            missing.start = ProcessStart::NotFound;
            return found == table.end() ? missing : found->second;
        };
        c.log = [this](const std::string& line) { logLines.push_back(line); };
        c.exists = [this](const std::string& path) { return files.count(path) > 0; };
        return c;
    }
};

// Builds the result of a helper that started, exited with the given status and printed the given
// output; only these three fields are set.
ProcessResult ran(int status, const std::string& output) {
    ProcessResult r;
    r.start = ProcessStart::Ran;
    r.exitStatus = status;
    r.output = output;
    return r;
}

// The brace order is: save flag, title, proposed name, default extension, parent window. Both
// requests leave the default extension empty and the window zero, so no extension is added and no
// window options appear.
FileDialogRequest saveRequest() { return {true, "Export vobu skin", "Vobu.png", "", 0}; }
FileDialogRequest openRequest() { return {false, "Import vobu skin", "", "", 0}; }

// Only the save gets --save, --confirm-overwrite and --filename, and both end with the same two
// filters, PNG first.
TEST(FileDialog, ZenityArguments) {
    EXPECT_EQ(zenityDialogArguments(saveRequest()),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=Export vobu skin", "--save",
                                        "--confirm-overwrite", "--filename=Vobu.png", "--file-filter=PNG image | *.png",
                                        "--file-filter=All files | *"}));
    EXPECT_EQ(zenityDialogArguments(openRequest()),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=Import vobu skin",
                                        "--file-filter=PNG image | *.png", "--file-filter=All files | *"}));
}

// Unowned, a dialog can open behind the game window it freezes; with the
// window's id both helpers keep it above that window and modal to it.
TEST(FileDialog, ParentWindowMakesBothHelpersModalToIt) {
    FileDialogRequest save = saveRequest();
    // The id is passed in decimal: 0x1e00007 is 16777216 + 14×1048576 + 7 = 31457287, the number
    // in --attach below.
    save.parentWindow = 0x1e00007;  // 31457287
    // With a window, --modal and --attach come right after the title and before the save options.
    EXPECT_EQ(zenityDialogArguments(save),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=Export vobu skin", "--modal",
                                        "--attach=31457287", "--save", "--confirm-overwrite", "--filename=Vobu.png",
                                        "--file-filter=PNG image | *.png", "--file-filter=All files | *"}));
    // kdialog takes the title and the window id as separate arguments, and its filters form one
    // argument of "pattern|label" lines joined by a newline.
    EXPECT_EQ(kdialogDialogArguments(save),
              (std::vector<std::string>{"kdialog", "--title", "Export vobu skin", "--attach", "31457287",
                                        "--getsavefilename", "./Vobu.png", "*.png|PNG image\n*|All files"}));
    FileDialogRequest open = openRequest();
    open.parentWindow = 4194305;
    EXPECT_EQ(zenityDialogArguments(open),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=Import vobu skin", "--modal",
                                        "--attach=4194305", "--file-filter=PNG image | *.png",
                                        "--file-filter=All files | *"}));
    EXPECT_EQ(kdialogDialogArguments(open),
              (std::vector<std::string>{"kdialog", "--title", "Import vobu skin", "--attach", "4194305",
                                        "--getopenfilename", ".", "*.png|PNG image\n*|All files"}));

    // The vectors that reach the spawner are these very ones.
    FakeHelpers fake;
    std::string path;
    // Neither fake table has answers, so both runs find no program and nothing is chosen; the two
    // recorded runs prove zenity was tried before kdialog.
    EXPECT_FALSE(showFileDialog(save, path, fake.calls()));
    ASSERT_EQ(fake.runs.size(), 2u);
    EXPECT_EQ(fake.runs[0], zenityDialogArguments(save));
    EXPECT_EQ(fake.runs[1], kdialogDialogArguments(save));
}

TEST(FileDialog, SavedNameWithoutAnExtensionGetsTheDefaultOne) {
    struct Case {
        const char* chosen;
        const char* saved;
    };
    // The extension is added only when the last path component has no dot after its first
    // character. A dot in a folder name does not count, a leading dot as in ".hidden" is not an
    // extension, any existing extension of any case is kept, and a name ending in a slash is left
    // as it is.
    for (const Case& k : {Case{"/home/u/myskin", "/home/u/myskin.png"},
                          {"/home/u/myskin.png", "/home/u/myskin.png"},
                          {"/home/u/myskin.PNG", "/home/u/myskin.PNG"},
                          {"/home/u/myskin.bmp", "/home/u/myskin.bmp"},
                          {"/home/u/my.skin", "/home/u/my.skin"},
                          {"/home/u.v/myskin", "/home/u.v/myskin.png"},
                          {"/home/u/.hidden", "/home/u/.hidden.png"},
                          {"relative", "relative.png"},
                          {"/home/u/", "/home/u/"}}) {
        for (const char* helper : {"zenity", "kdialog"}) {
            FakeHelpers fake;
            // The helper's trailing newline is part of what it prints; the expected paths show it
            // removed before the extension is considered.
            fake.answers[helper] = ran(0, std::string(k.chosen) + "\n");
            FileDialogRequest request = saveRequest();
            request.defaultExtension = "png";
            std::string path;
            ASSERT_TRUE(showFileDialog(request, path, fake.calls())) << helper;
            EXPECT_EQ(path, k.saved) << helper << " chose " << k.chosen;
        }
    }
    // Opening never changes the chosen name, nor does a save without a
    // default extension.
    FakeHelpers fake;
    fake.answers["zenity"] = ran(0, "/home/u/myskin\n");
    FileDialogRequest open = openRequest();
    open.defaultExtension = "png";
    std::string path;
    ASSERT_TRUE(showFileDialog(open, path, fake.calls()));
    EXPECT_EQ(path, "/home/u/myskin");
    // saveRequest has an empty default extension, so the same extensionless answer comes back
    // unchanged.
    ASSERT_TRUE(showFileDialog(saveRequest(), path, fake.calls()));
    EXPECT_EQ(path, "/home/u/myskin");
}

// The helper asked about "myskin"; the file written is "myskin.png", which
// must not be replaced unasked.
TEST(FileDialog, AnExistingFileThatTheExtensionNamesIsAskedAbout) {
    struct Case {
        const char* helper;
        // Only status 0 means yes; 1 and 5 both leave the file alone.
        int answer;  // exit status of the question
        bool saved;
    };
    for (const Case& k : {Case{"zenity", 0, true},
                          {"zenity", 1, false},
                          {"zenity", 5, false},
                          {"kdialog", 0, true},
                          {"kdialog", 1, false}}) {
        SCOPED_TRACE(std::string(k.helper) + " answers " + std::to_string(k.answer));
        FakeHelpers fake;
        fake.answers[k.helper] = ran(0, "/home/u/myskin\n");
        fake.questions[k.helper] = ran(k.answer, "");
        // Only the extended name exists, so the question is needed even though the helper was
        // shown "myskin".
        fake.files = {"/home/u/myskin.png"};
        FileDialogRequest request = saveRequest();
        request.defaultExtension = "png";
        request.parentWindow = 77;
        // Starting from "unchanged" shows that a declined save leaves the caller's string
        // untouched.
        std::string path = "unchanged";
        EXPECT_EQ(showFileDialog(request, path, fake.calls()), k.saved);
        EXPECT_EQ(path, k.saved ? "/home/u/myskin.png" : "unchanged");
        ASSERT_FALSE(fake.runs.empty());
        // The question names only the last component of the extended path, not the whole path.
        const auto expected = std::string(k.helper) == "zenity" ? zenityReplaceArguments(request, "myskin.png")
                                                                : kdialogReplaceArguments(request, "myskin.png");
        EXPECT_EQ(fake.runs.back(), expected);
    }
    // --no-markup makes zenity show the angle brackets and ampersand in the name literally instead
    // of reading them as markup.
    EXPECT_EQ(
        zenityReplaceArguments({true, "Export vobu skin", "", "png", 77}, "a<b>&c.png"),
        (std::vector<std::string>{"zenity", "--question", "--title=Export vobu skin", "--modal", "--attach=77",
                                  "--no-markup", "--text=A file named \"a<b>&c.png\" already exists. Replace it?"}));
    EXPECT_EQ(kdialogReplaceArguments({true, "Export vobu skin", "", "png", 77}, "x.png"),
              (std::vector<std::string>{"kdialog", "--title", "Export vobu skin", "--attach", "77", "--warningyesno",
                                        "A file named \"x.png\" already exists. Replace it?"}));

    // No question where the helper asked itself, or nothing would be lost.
    for (const char* typed : {"/home/u/old.png", "/home/u/fresh"}) {
        FakeHelpers fake;
        fake.answers["zenity"] = ran(0, std::string(typed) + "\n");
        fake.files = {"/home/u/old.png"};
        FileDialogRequest request = saveRequest();
        request.defaultExtension = "png";
        std::string path;
        EXPECT_TRUE(showFileDialog(request, path, fake.calls()));
        EXPECT_EQ(fake.runs.size(), 1u) << typed;
    }
}

TEST(FileDialog, KdialogArgumentsNeverStartAPathWithADash) {
    FileDialogRequest request = saveRequest();
    request.proposedName = "-rf.png";
    const auto arguments = kdialogDialogArguments(request);
    // Six arguments: with no parent window there is no --attach pair, which puts the mode flag at
    // index 3 and the path at index 4.
    ASSERT_EQ(arguments.size(), 6u);
    EXPECT_EQ(arguments[3], "--getsavefilename");
    // The "./" prefix keeps a proposed name that starts with a dash from being read by kdialog as
    // an option.
    EXPECT_EQ(arguments[4], "./-rf.png");
    EXPECT_EQ(kdialogDialogArguments(openRequest())[3], "--getopenfilename");
}

TEST(FileDialog, ChosenPathLosesOnlyTheFinalNewline) {
    FakeHelpers fake;
    // A newline inside the chosen path is kept; only the final one is removed.
    fake.answers["zenity"] = ran(0, "/tmp/a b/skin\n.png\n");
    std::string path = "unchanged";
    ASSERT_TRUE(showFileDialog(saveRequest(), path, fake.calls()));
    EXPECT_EQ(path, "/tmp/a b/skin\n.png");
    EXPECT_EQ(fake.runs.size(), 1u);
}

TEST(FileDialog, CancelAndFailuresChooseNothing) {
    struct Case {
        ProcessResult zenity;
        size_t logLines;
    };
    ProcessResult cut = ran(0, "/tmp/x");
    cut.outputCut = true;
    ProcessResult broken;
    broken.start = ProcessStart::Failed;
    // Cancelling (status 1) and a success with empty or newline-only output choose nothing
    // silently. A status other than 0 or 1, a negative status, cut output and a failed start each
    // write one log line.
    for (const Case& k : {Case{ran(1, ""), 0}, Case{ran(0, ""), 0}, Case{ran(0, "\n"), 0}, Case{ran(5, "/x\n"), 1},
                          Case{ran(-1, ""), 1}, Case{cut, 1}, Case{broken, 1}}) {
        FakeHelpers fake;
        fake.answers["zenity"] = k.zenity;
        // kdialog would answer successfully if it were reached, so a false result together with a
        // single run shows that zenity's answer ended the dialog.
        fake.answers["kdialog"] = ran(0, "/should/not/ask\n");
        std::string path = "unchanged";
        EXPECT_FALSE(showFileDialog(openRequest(), path, fake.calls()));
        EXPECT_EQ(path, "unchanged");
        EXPECT_EQ(fake.runs.size(), 1u) << "a cancel in zenity must not open a second dialog";
        EXPECT_EQ(fake.logLines.size(), k.logLines);
    }
}

TEST(FileDialog, KdialogWhenZenityIsMissingAndOneLineWhenBothAre) {
    FakeHelpers fake;
    fake.answers["kdialog"] = ran(0, "/home/u/skin.png\n");
    std::string path;
    ASSERT_TRUE(showFileDialog(saveRequest(), path, fake.calls()));
    EXPECT_EQ(path, "/home/u/skin.png");
    // Zenity not being found is the first recorded run, and kdialog with the same request is the
    // second.
    ASSERT_EQ(fake.runs.size(), 2u);
    EXPECT_EQ(fake.runs[1], kdialogDialogArguments(saveRequest()));

    FakeHelpers none;
    // With both helpers missing, one log line names both of them.
    EXPECT_FALSE(showFileDialog(saveRequest(), path, none.calls()));
    ASSERT_EQ(none.logLines.size(), 1u);
    EXPECT_NE(none.logLines[0].find("zenity"), std::string::npos);
    EXPECT_NE(none.logLines[0].find("kdialog"), std::string::npos);
}

// Expects the runs of one dialog in order and answers each with its own
// result; a run beyond the script finds no program.
struct ScriptedHelpers {
    // One expected run: the exact arguments it should carry and the result the fake returns for
    // it.
    struct Step {
        std::vector<std::string> arguments;
        ProcessResult result;
    };
    std::vector<Step> steps;
    std::set<std::string> files;
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> logLines;

    FileDialogCalls calls() {
        FileDialogCalls c;
        c.run = [this](const std::vector<std::string>& arguments, size_t) {
            runs.push_back(arguments);
            ProcessResult missing;
            missing.start = ProcessStart::NotFound;
            // The result is chosen by run position, not by arguments; mismatched arguments surface
            // only when runs is compared with expectedRuns. Any run past the last step finds no
            // program.
            return runs.size() <= steps.size() ? steps[runs.size() - 1].result : missing;
        };
        c.log = [this](const std::string& line) { logLines.push_back(line); };
        c.exists = [this](const std::string& path) { return files.count(path) > 0; };
        return c;
    }
    // The argument vectors of all steps in order, for comparison with the recorded runs.
    std::vector<std::vector<std::string>> expectedRuns() const {
        std::vector<std::vector<std::string>> all;
        for (const Step& step : steps) {
            all.push_back(step.arguments);
        }
        return all;
    }
};

ProcessResult notFound() {
    ProcessResult r;
    r.start = ProcessStart::NotFound;
    return r;
}

using Arguments = std::vector<std::string>;

// Appends the two filter options that every zenity dialog carries last.
Arguments withFilters(Arguments arguments) {
    arguments.push_back("--file-filter=PNG image | *.png");
    arguments.push_back("--file-filter=All files | *");
    return arguments;
}

// Zenity's replace question after a refused try: it has neither --modal nor --attach, since the
// zenity in use refused them.
Arguments zenityQuestion(const std::string& name) {
    return {"zenity", "--question", "--title=Export vobu skin", "--no-markup",
            "--text=A file named \"" + name + "\" already exists. Replace it?"};
}

// zenity 3.90 to 3.92 know neither --modal nor --attach, and 3.91 not
// --confirm-overwrite either; an option zenity does not know ends it with
// status 255 before any dialog opens. Each case is the whole conversation
// with the helpers, every argument of every run.
TEST(FileDialog, ZenityThatRefusesItsOptionsIsAskedAgainWithFewerThenKdialog) {
    // The variants name the order of tries: "Owned" has the window options, the plain form drops
    // them, "Bare" also drops --confirm-overwrite, and kdialog comes after all of them.
    const Arguments zOpenOwned =
        withFilters({"zenity", "--file-selection", "--title=Import vobu skin", "--modal", "--attach=77"});
    const Arguments zOpen = withFilters({"zenity", "--file-selection", "--title=Import vobu skin"});
    const Arguments kOpenOwned = {"kdialog",
                                  "--title",
                                  "Import vobu skin",
                                  "--attach",
                                  "77",
                                  "--getopenfilename",
                                  ".",
                                  "*.png|PNG image\n*|All files"};
    const Arguments kOpen = {"kdialog",           "--title", "Import vobu skin",
                             "--getopenfilename", ".",       "*.png|PNG image\n*|All files"};
    const Arguments zSaveOwned = withFilters({"zenity", "--file-selection", "--title=Export vobu skin", "--modal",
                                              "--attach=77", "--save", "--confirm-overwrite", "--filename=Vobu.png"});
    const Arguments zSave = withFilters({"zenity", "--file-selection", "--title=Export vobu skin", "--save",
                                         "--confirm-overwrite", "--filename=Vobu.png"});
    const Arguments zSaveBare =
        withFilters({"zenity", "--file-selection", "--title=Export vobu skin", "--save", "--filename=Vobu.png"});
    const Arguments kSaveOwned = {"kdialog", "--title",           "Export vobu skin", "--attach",
                                  "77",      "--getsavefilename", "./Vobu.png",       "*.png|PNG image\n*|All files"};
    // Status 255 marks a refused option and moves on to the next try; status 1 stays a cancel and
    // stops.
    const ProcessResult refused = ran(255, "");
    const ProcessResult cancel = ran(1, "");

    FileDialogRequest open = openRequest();
    open.parentWindow = 77;
    FileDialogRequest save = saveRequest();
    save.defaultExtension = "png";
    save.parentWindow = 77;
    // Without a window the owned zenity try would repeat the plain one, so the unowned cases start
    // from the plain form.
    FileDialogRequest unownedSave = save;
    unownedSave.parentWindow = 0;

    struct Case {
        const char* what;
        FileDialogRequest request;
        std::vector<ScriptedHelpers::Step> steps;
        std::set<std::string> files;
        const char* chosen;  // nullptr: nothing chosen
    };
    const Case cases[] = {
        {"open, 3.90: again without the window options",
         open,
         {{zOpenOwned, refused}, {zOpen, ran(0, "/u/a.png\n")}},
         {},
         "/u/a.png"},
        {"open: refused twice, then kdialog (owned)",
         open,
         {{zOpenOwned, refused}, {zOpen, refused}, {kOpenOwned, ran(0, "/u/k.png\n")}},
         {},
         "/u/k.png"},
        {"open: a cancel stays a cancel", open, {{zOpenOwned, cancel}}, {}, nullptr},
        {"open: a cancel in the second try too", open, {{zOpenOwned, refused}, {zOpen, cancel}}, {}, nullptr},
        {"open: zenity missing, kdialog",
         open,
         {{zOpenOwned, notFound()}, {kOpenOwned, ran(0, "/u/k.png\n")}},
         {},
         "/u/k.png"},
        {"open unowned: no second try that is the first again",
         openRequest(),
         {{zOpen, refused}, {kOpen, ran(0, "/u/k.png\n")}},
         {},
         "/u/k.png"},
        {"save, 3.90: zenity's own question covers the typed name",
         save,
         {{zSaveOwned, refused}, {zSave, ran(0, "/u/old.png\n")}},
         {"/u/old.png"},
         "/u/old.png"},
        {"save, 3.90: the question for the added extension is unowned too",
         save,
         {{zSaveOwned, refused}, {zSave, ran(0, "/u/myskin\n")}, {zenityQuestion("myskin.png"), ran(0, "")}},
         {"/u/myskin.png"},
         "/u/myskin.png"},
        {"save, 3.91: without --confirm-overwrite the client asks, yes",
         save,
         {{zSaveOwned, refused},
          {zSave, refused},
          {zSaveBare, ran(0, "/u/old.png\n")},
          {zenityQuestion("old.png"), ran(0, "")}},
         {"/u/old.png"},
         "/u/old.png"},
        {"save, 3.91: no",
         save,
         {{zSaveOwned, refused},
          {zSave, refused},
          {zSaveBare, ran(0, "/u/old.png\n")},
          {zenityQuestion("old.png"), cancel}},
         {"/u/old.png"},
         nullptr},
        {"save, 3.91: a question that fails is no",
         save,
         {{zSaveOwned, refused},
          {zSave, refused},
          {zSaveBare, ran(0, "/u/old.png\n")},
          {zenityQuestion("old.png"), refused}},
         {"/u/old.png"},
         nullptr},
        {"save, 3.91: a new file needs no question",
         save,
         {{zSaveOwned, refused}, {zSave, refused}, {zSaveBare, ran(0, "/u/new.png\n")}},
         {"/u/old.png"},
         "/u/new.png"},
        {"save, 3.91: nor does a typed name the extension frees",
         save,
         {{zSaveOwned, refused}, {zSave, refused}, {zSaveBare, ran(0, "/u/old\n")}},
         {"/u/old"},
         "/u/old.png"},
        {"save: refused three times, then kdialog (owned)",
         save,
         {{zSaveOwned, refused}, {zSave, refused}, {zSaveBare, refused}, {kSaveOwned, ran(0, "/u/k.png\n")}},
         {},
         "/u/k.png"},
        {"save: a cancel stays a cancel", save, {{zSaveOwned, cancel}}, {}, nullptr},
        {"save: a cancel without the window options too", save, {{zSaveOwned, refused}, {zSave, cancel}}, {}, nullptr},
        {"save: zenity missing, kdialog",
         save,
         {{zSaveOwned, notFound()}, {kSaveOwned, ran(0, "/u/k.png\n")}},
         {},
         "/u/k.png"},
        {"save unowned, 3.91",
         unownedSave,
         {{zSave, refused}, {zSaveBare, ran(0, "/u/old.png\n")}, {zenityQuestion("old.png"), ran(0, "")}},
         {"/u/old.png"},
         "/u/old.png"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ScriptedHelpers fake;
        fake.steps = k.steps;
        fake.files = k.files;
        std::string path = "unchanged";
        EXPECT_EQ(showFileDialog(k.request, path, fake.calls()), k.chosen != nullptr);
        EXPECT_EQ(path, k.chosen ? k.chosen : "unchanged");
        // Comparing whole vectors checks the number, order and every argument of the runs at once.
        EXPECT_EQ(fake.runs, fake.expectedRuns());
    }
}

TEST(FileDialog, ZenityRefusingEveryTryWithoutKdialogIsLogged) {
    FileDialogRequest save = saveRequest();
    save.parentWindow = 77;
    ScriptedHelpers fake;
    // Three refusals with empty argument vectors, since only the results matter here. The fourth
    // run goes past the script and finds no kdialog.
    fake.steps.assign(3, {{}, ran(255, "")});
    std::string path;
    EXPECT_FALSE(showFileDialog(save, path, fake.calls()));
    ASSERT_EQ(fake.runs.size(), 4u);
    EXPECT_EQ(fake.runs[3].at(0), "kdialog");
    ASSERT_FALSE(fake.logLines.empty());
    EXPECT_NE(fake.logLines.back().find("kdialog"), std::string::npos);
    // The log names kdialog as missing, but the wording must not say that neither helper exists,
    // since zenity ran.
    EXPECT_EQ(fake.logLines.back().find("neither"), std::string::npos) << "zenity is installed";
}

}  // namespace
}  // namespace vobu
