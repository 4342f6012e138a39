/*
 * Tests the PNG import and export layer through its public calls: loadPngFile or savePngFile runs
 * the dialog and the codec and leaves one result, and takeLoadedPng hands that result over as an
 * image and a status text. The calls in use are global, set by startImageSupportWith, so
 * ImageFilesTest installs the system codec behind a scripted dialog and drains any waiting result
 * on both sides of each test. Decoded fixtures are compared pixel by pixel with the generators'
 * formulas, and sheets go on through importSkinSheet. Saves are checked for their status, for the
 * file they leave and for the player's files beside it.
 */
#include "editor/png_files.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <new>

#include <gtest/gtest.h>

#include "editor/skin_sheet.h"
#include "platform/process_spawn.h"
#include "support/log_capture.h"
#include "support/odd_files.h"
#include "support/temporary_folder.h"

namespace vobu {
namespace {

namespace fs = std::filesystem;

// The fixtures are read in place from the source tree through VOBU_SOURCE_DIR, whatever folder the
// test binary runs in.
fs::path fixture(const std::string& name) {
    return fs::path(VOBU_SOURCE_DIR) / "client/tests/editor/fixtures/png" / name;
}

using testing::filesIn;
using testing::put;
using testing::slurp;

// The system codec and files behind a scripted dialog that answers with
// `answer` (an empty answer is a cancel) and records every request.
class ImageFilesTest : public testing::TemporaryFolder {
protected:
    // Draining before the install keeps a result left in the global slot by an earlier test from
    // being taken as this test's.
    void SetUp() override {
        TemporaryFolder::SetUp();
        drain();
        install(systemImageFileCalls());
    }
    // No system dialog stays installed for the tests that follow.
    void TearDown() override {
        // Drains again so no result of this test waits for the next, then installs empty calls so
        // the lambda holding `this` does not outlive the fixture.
        drain();
        startImageSupportWith(ImageFileCalls{});
        TemporaryFolder::TearDown();
    }

    void install(ImageFileCalls calls) {
        // Every request is recorded, including cancelled ones; an empty `answer` returns false as
        // a cancel, otherwise the path is handed back.
        calls.dialog = [this](const FileDialogRequest& request, std::string& path) {
            requests.push_back(request);
            if (answer.empty()) return false;
            path = answer;
            return true;
        };
        startImageSupportWith(std::move(calls));
    }

    // Takes and discards results until takeLoadedPng reports there is nothing left.
    static void drain() {
        RgbaImage image;
        std::string status;
        while (takeLoadedPng(image, status)) {}
    }

    // Loads a file through the open dialog and takes the result.
    bool load(const fs::path& file, RgbaImage& image, std::string& status) {
        // The dialog lambda reads `answer` only when loadPngFile asks, so it is set first; the
        // return value tells whether any result was left to take.
        answer = file.string();
        loadPngFile();
        return takeLoadedPng(image, status);
    }

    std::string answer;
    std::vector<FileDialogRequest> requests;
};

// -- proposed names ----------------------------------------------------------

TEST(ProposedSkinFileName, Rules) {
    struct Case {
        const char* name;
        const char* proposed;
    };
    // Each of slash, colon, tab, newline, backslash, star, question mark, double quote, angle
    // bracket and bar becomes a dash, trailing dashes and spaces are cut, and a name with nothing
    // left becomes "Vobu.png". Spaces, dollar signs, backticks, UTF-8 bytes and 0x7F pass through,
    // and a leading "- " is kept. E.g. "Box -" loses " -" and gives "Box.png".
    for (const Case& k : {Case{"a/b: c", "a-b- c.png"},
                          {"", "Vobu.png"},
                          {"  - -  ", "Vobu.png"},
                          {"a\tb", "a-b.png"},
                          {"x\\*?\"<>|y", "x-------y.png"},
                          {"Box -", "Box.png"},
                          {"- Box", "- Box.png"},
                          {"\xC3\x9C"
                           "ber",
                           "\xC3\x9C"
                           "ber.png"},
                          {"$HOME `id`; \"q\"", "$HOME `id`; -q.png"},
                          {"line\nbreak\x7F", "line-break\x7F.png"}}) {
        EXPECT_EQ(proposedSkinFileName(k.name), k.proposed) << k.name;
    }
}

// -- loading -----------------------------------------------------------------

void expectPixel(const RgbaImage& image, int x, int y, std::array<int, 4> rgba) {
    // Pixels are row-major with four bytes each in R, G, B, A order: (2,1) in a 5-wide image
    // starts at byte (5 + 2) * 4 = 28.
    const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), rgba) << "at " << x << "," << y;
}

// The formula of the generator's rgba_at.
std::array<int, 4> generated(int x, int y) {
    // E.g. (2,3) gives {74, 177, 69, 121}: 2*37, 3*59, 2*3*11+3 and 2*17+3*29.
    return {(x * 37) & 255, (y * 59) & 255, (x * y * 11 + 3) & 255, (x * 17 + y * 29) & 255};
}

TEST_F(ImageFilesTest, LoadsEveryKindOfPngAsRgba) {
    struct Case {
        const char* file;
        int width, height;
        std::function<std::array<int, 4>(int, int)> expected;
    };
    // Pixel (x,y) takes entry (x + y) % 4, so (3,2) expects {0, 255, 0, 128}, the half-transparent
    // green.
    const std::array<int, 4> palette[] = {{255, 0, 0, 0}, {0, 255, 0, 128}, {0, 0, 255, 255}, {10, 20, 30, 255}};
    const Case cases[] = {
        {"palette_trns_8x4.png", 8, 4, [&](int x, int y) { return palette[(x + y) % 4]; }},
        {"grey_5x3.png", 5, 3,
         [](int x, int y) {
             // Grey is copied into all three colour channels and, with no transparency in the
             // file, alpha comes out as 255.
             return std::array<int, 4>{x * 50 + y, x * 50 + y, x * 50 + y, 255};
         }},
        {"grey16_4x2.png", 4, 2,
         [](int x, int y) {
             // The 16-bit grey file is expected to yield exactly these 8-bit values, with opaque
             // alpha.
             return std::array<int, 4>{x * 60 + y, x * 60 + y, x * 60 + y, 255};
         }},
        {"rgba16_6x5.png", 6, 5, generated},
        {"interlaced_13x11.png", 13, 11, generated},
        {"rgba_64x64.png", 64, 64, generated},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        RgbaImage image;
        // The status starts non-empty so the check below shows a successful load sets it to "".
        std::string status = "stale";
        ASSERT_TRUE(load(fixture(k.file), image, status));
        EXPECT_EQ(status, "");
        ASSERT_TRUE(isValidImage(image));
        ASSERT_EQ(image.width, k.width);
        ASSERT_EQ(image.height, k.height);
        for (int y = 0; y < k.height; ++y) {
            for (int x = 0; x < k.width; ++x) expectPixel(image, x, y, k.expected(x, y));
        }
    }
    // One recorded request per case shows that each load went through the dialog; the first is
    // checked for the open dialog's title, no save flag and no default extension.
    ASSERT_EQ(requests.size(), std::size(cases));
    EXPECT_FALSE(requests[0].save);
    EXPECT_EQ(requests[0].title, "Import vobu skin");
    EXPECT_EQ(requests[0].defaultExtension, "");
}

TEST_F(ImageFilesTest, FilesWithoutAUsableImageReportAndGiveNothing) {
    // These fail for different reasons (too wide, not a PNG, cut short, a huge header, absent),
    // yet each gives the same status and an empty image.
    for (const char* file :
         {"wide_5000x10.png", "not_an_image.png", "truncated.png", "huge_header_60000.png", "no_such_file.png"}) {
        RgbaImage image;
        std::string status;
        ASSERT_TRUE(load(fixture(file), image, status)) << file;
        EXPECT_EQ(status, kPngCannotRead) << file;
        EXPECT_EQ(image.width, 0);
        EXPECT_TRUE(image.pixels.empty());
        // A second take finding nothing shows that a load leaves exactly one result.
        EXPECT_FALSE(takeLoadedPng(image, status)) << "one result per load";
    }
}

// A FIFO or a device chosen in the dialog would freeze the window while it
// is waited on or read: each is refused at once, as any unreadable file is.
TEST_F(ImageFilesTest, OnlyARegularFileIsImported) {
    // A FIFO, a link to /dev/zero, a folder and a link to a real PNG; the last is imported, so a
    // link that leads to a regular file is followed.
    testing::Fifo fifo(at("fifo.png"));
    ASSERT_TRUE(fifo.made());
    fs::create_symlink("/dev/zero", at("zero.png"));
    fs::create_directory(at("folder.png"));
    fs::create_symlink(fixture("rgba_64x64.png"), at("linked.png"));
    struct Case {
        const char* file;
        const char* status;
        int width;
    };
    for (const Case& k : {Case{"fifo.png", kPngCannotRead, 0},
                          {"zero.png", kPngCannotRead, 0},
                          {"folder.png", kPngCannotRead, 0},
                          {"linked.png", "", 64}}) {
        RgbaImage image;
        std::string status;
        ASSERT_TRUE(load(at(k.file), image, status)) << k.file;
        EXPECT_EQ(status, k.status) << k.file;
        EXPECT_EQ(image.width, k.width) << k.file;
    }
    // The FIFO must not have been opened in a way that blocks until a writer appears.
    EXPECT_FALSE(fifo.waitedOn()) << "the import waited for a writer";
}

// Running out of memory while an image is read must not end the game and
// lose the character being edited: a decoder that throws for it has its
// import refused, and logged, as the system decoder refuses one itself.
TEST_F(ImageFilesTest, ADecoderOutOfMemoryRefusesTheImport) {
    ImageFileCalls calls = systemImageFileCalls();
    // Only the decoder is replaced; the dialog and the rest stay the system's, so the throw comes
    // from inside the import.
    calls.decodeFile = [](const std::string&, uint32_t, PngPixels&) -> bool { throw std::bad_alloc(); };
    install(std::move(calls));
    testing::LogCapture log;
    RgbaImage image;
    std::string status;
    ASSERT_TRUE(load(fixture("rgba_64x64.png"), image, status));
    EXPECT_EQ(status, kPngCannotRead);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(log.lines, std::vector<std::string>{fixture("rgba_64x64.png").string() +
                                                  " is not imported: there is not enough memory for it"});
}

TEST_F(ImageFilesTest, CancelLeavesNothingToTakeAndDropsAnOlderResult) {
    RgbaImage image;
    std::string status;
    answer = fixture("rgba_64x64.png").string();
    loadPngFile();
    answer.clear();
    // The second request is cancelled; since it empties the slot before its dialog, the first
    // load's result is gone as well.
    loadPngFile();  // a new request empties the slot first
    EXPECT_FALSE(takeLoadedPng(image, status));
    // A cancelled save leaves nothing either; the three requests are the two loads and this save.
    savePngFile(makeSkinSheet(Character{}), "Vobu");
    EXPECT_FALSE(takeLoadedPng(image, status));
    EXPECT_EQ(requests.size(), 3u);
}

TEST_F(ImageFilesTest, WithoutSupportOrImageTheTextsSaySo) {
    // With empty calls no dialog runs, yet both load and save leave a status to take.
    startImageSupportWith(ImageFileCalls{});
    RgbaImage image;
    std::string status;
    loadPngFile();
    ASSERT_TRUE(takeLoadedPng(image, status));
    EXPECT_EQ(status, kPngUnavailable);
    savePngFile(makeSkinSheet(Character{}), "Vobu");
    ASSERT_TRUE(takeLoadedPng(image, status));
    EXPECT_EQ(status, kPngCannotPrepare);

    install(systemImageFileCalls());
    answer = at("x.png");
    // A 3 x 3 RGBA image needs 36 bytes and gets 35, so it is refused before the dialog and
    // nothing is written.
    savePngFile(RgbaImage{3, 3, std::vector<uint8_t>(35, 0)}, "Vobu");
    ASSERT_TRUE(takeLoadedPng(image, status));
    EXPECT_EQ(status, kPngCannotPrepare);
    EXPECT_TRUE(requests.empty()) << "no dialog for an image that cannot be saved";
    EXPECT_FALSE(fs::exists(answer));
}

TEST_F(ImageFilesTest, BothDialogsOpenOverTheGameWindowOnceItIsKnown) {
    savePngFile(makeSkinSheet(Character{}), "Vobu");
    // The parent set here applies to every later request, save and load alike; the first save,
    // made before it, carries 0. Resetting it to 0 keeps later tests from inheriting it.
    setImageDialogParent(31457287);
    savePngFile(makeSkinSheet(Character{}), "Vobu");
    loadPngFile();
    setImageDialogParent(0);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].parentWindow, 0u);
    EXPECT_EQ(requests[1].parentWindow, 31457287u);
    EXPECT_EQ(requests[2].parentWindow, 31457287u);
}

// -- sheets from an independent encoder --------------------------------------

// The generator's texel formula.
uint32_t generatedTexel(int face, int i, int j) {
    // Red depends on the face and i, green on j and blue on i * j + face, each kept to 8 bits.
    return (uint32_t((face * 40 + i * 3) & 255) << 16) | (uint32_t((j * 5) & 255) << 8) |
           uint32_t((i * j + face) & 255);
}

// Every face is stored with the row stride kFaceCanvasSide, whatever its own width.
uint32_t texel(const Character& c, int face, int x, int y) { return c.faces[face][y * kFaceCanvasSide + x]; }

TEST_F(ImageFilesTest, SheetFixturesImport) {
    RgbaImage image;
    std::string status;
    // The dimensions come from the sheet's layout, while the name set beforehand must survive the
    // import.
    ASSERT_TRUE(load(fixture("sheet_offset_400x300.png"), image, status));
    Character c;
    c.name = "Kept";
    std::string message;
    ASSERT_TRUE(importSkinSheet(image, c, message)) << message;
    EXPECT_EQ(c.width, 20);
    EXPECT_EQ(c.height, 30);
    EXPECT_EQ(c.depth, 16);
    EXPECT_EQ(c.name, "Kept");
    for (int face = 0; face < kFaceCount; ++face) {
        auto [w, h] = c.faceSize(face);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) ASSERT_EQ(texel(c, face, x, y), generatedTexel(face, x, y)) << face;
        }
    }
}

TEST_F(ImageFilesTest, SheetFixtureWithAlpha100MixesWithTheOldTexels) {
    RgbaImage image;
    std::string status;
    ASSERT_TRUE(load(fixture("sheet_alpha100.png"), image, status));
    Character c;
    const uint32_t old = 0x2050F0;
    for (auto& face : c.faces) std::fill(face.begin(), face.end(), old);
    std::string message;
    ASSERT_TRUE(importSkinSheet(image, c, message)) << message;
    // Each channel is blended with weight 100 of 255 and rounded: source 0 over old 255 gives (0 +
    // 39525 + 127) / 255 = 155.
    auto mix = [](uint32_t source, uint32_t previous, int shift) {
        const int s = (source >> shift) & 255, o = (previous >> shift) & 255;
        return uint32_t((s * 100 + o * 155 + 127) / 255) << shift;
    };
    for (int y = 10; y < 20; ++y) {
        for (int x = 10; x < 20; ++x) {
            const uint32_t source = generatedTexel(FaceFront, x, y);
            ASSERT_EQ(texel(c, FaceFront, x, y), mix(source, old, 16) | mix(source, old, 8) | mix(source, old, 0));
        }
    }
    // Row 30 lies outside the blended square and keeps the old texels, (9,10) just left of it
    // takes the sheet's texel whole, and so does the last texel of the back face.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(texel(c, FaceFront, x, 30), old);
    EXPECT_EQ(texel(c, FaceFront, 9, 10), generatedTexel(FaceFront, 9, 10));
    EXPECT_EQ(texel(c, FaceBack, 31, 63), generatedTexel(FaceBack, 31, 63));
}

TEST_F(ImageFilesTest, SheetFixturesThatAreNotSheets) {
    // Each file decodes with an empty status but is not a sheet; the import must refuse it and
    // leave the faces as they were.
    for (const char* file : {"sheet_net10wide.png", "sheet_stray_pixel.png", "sheet_corner_square.png"}) {
        RgbaImage image;
        std::string status;
        ASSERT_TRUE(load(fixture(file), image, status));
        ASSERT_EQ(status, "") << file;
        Character c;
        const Character before = c;
        std::string message;
        EXPECT_FALSE(importSkinSheet(image, c, message)) << file;
        EXPECT_EQ(message, kSheetNotASheet) << file;
        EXPECT_EQ(c.faces, before.faces);
    }
}

// -- saving ------------------------------------------------------------------

TEST_F(ImageFilesTest, ExportedDefaultSheetReadsBackInAnIndependentDecoder) {
    // A save hands back an empty status and no image, with the save dialog's title, proposed name
    // and png extension.
    answer = at("Vobu.png");
    savePngFile(makeSkinSheet(Character{}), "Vobu");
    RgbaImage image;
    std::string status = "stale";
    ASSERT_TRUE(takeLoadedPng(image, status));
    EXPECT_EQ(status, "");
    EXPECT_EQ(image.width, 0) << "a save hands over no image";
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].save);
    EXPECT_EQ(requests[0].title, "Export vobu skin");
    EXPECT_EQ(requests[0].proposedName, "Vobu.png");
    EXPECT_EQ(requests[0].defaultExtension, "png");

    // The script reads the written file with another decoder; python3 with PIL must be present for
    // it to run.
    const ProcessResult check =
        runProcess({"/usr/bin/python3", fixture("check_exported_sheet.py").string(), answer}, 4096);
    ASSERT_EQ(check.start, ProcessStart::Ran) << "python3-pil is needed (scripts/setup.sh)";
    EXPECT_EQ(check.exitStatus, 0) << check.output;

    // And our own reader gives back exactly the sheet, alpha included.
    RgbaImage back;
    ASSERT_TRUE(load(answer, back, status));
    EXPECT_EQ(back.pixels, makeSkinSheet(Character{}).pixels);
    // Only the target is left in the folder: no temporary beside it.
    EXPECT_EQ(filesIn(dir).size(), 1u);
}

TEST_F(ImageFilesTest, AFailedWriteKeepsTheConfirmedFile) {
    const fs::path target = at("skin.png");
    put(target, "the user's old skin");
    answer = target.string();

    // Writes beyond 1 KiB fail (EFBIG instead of the signal).
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Character noisy;
    // Texels that vary widely keep the sheet's PNG above the 1 KiB limit, so the write must fail.
    for (size_t i = 0; i < noisy.faces[FaceFront].size(); ++i)
        noisy.faces[FaceFront][i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    savePngFile(makeSkinSheet(noisy), "Vobu");
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    RgbaImage image;
    std::string status;
    ASSERT_TRUE(takeLoadedPng(image, status));
    EXPECT_EQ(status, kPngCannotWrite);
    // The failed save leaves the old file untouched and no temporary beside it.
    EXPECT_EQ(slurp(target), "the user's old skin");
    EXPECT_EQ(filesIn(dir).size(), 1u) << "temporary left behind";

    // The same save with room to write replaces it.
    savePngFile(makeSkinSheet(noisy), "Vobu");
    ASSERT_TRUE(takeLoadedPng(image, status));
    EXPECT_EQ(status, "");
    // Bytes 1 to 3 of any PNG spell "PNG", so this shows the target was replaced by an image.
    EXPECT_EQ(slurp(target).substr(1, 3), "PNG");
}

TEST_F(ImageFilesTest, AnExportLeavesThePlayersOwnFilesBesideItAlone) {
    // The folder is the player's: "skin.png.tmp" may be a file of theirs,
    // and another program may be writing "skin.png.<its pid>-1.tmp". The
    // export writes under a name of its own process only, and leaves none.
    const fs::path target = at("skin.png");
    // The four files of theirs plus the target make the five expected at the end.
    const std::vector<std::string> theirs = {"skin.png.tmp", "skin.png.1-1.tmp", "skin.tmp", "skin.png.bak"};
    for (const std::string& name : theirs) put(at(name), name);
    answer = target.string();
    savePngFile(makeSkinSheet(Character{}), "Vobu");
    RgbaImage image;
    std::string status;
    ASSERT_TRUE(takeLoadedPng(image, status));
    EXPECT_EQ(status, "");
    EXPECT_EQ(slurp(target).substr(1, 3), "PNG");
    for (const std::string& name : theirs) EXPECT_EQ(slurp(at(name)), name) << name;
    EXPECT_EQ(filesIn(dir).size(), 5u) << "temporary left behind";
}

TEST_F(ImageFilesTest, UnwritableFolderReports) {
    // The subfolder does not exist and the save does not create it, so the write fails with the
    // cannot-write status.
    answer = at("missing/skin.png");
    savePngFile(makeSkinSheet(Character{}), "Vobu");
    RgbaImage image;
    std::string status;
    ASSERT_TRUE(takeLoadedPng(image, status));
    EXPECT_EQ(status, kPngCannotWrite);
}

}  // namespace
}  // namespace vobu
