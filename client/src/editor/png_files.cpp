/*
 * Keeps one process-wide pending slot through which PNG saves and loads report.
 * `startImageSupportWith` must run first: until then the slot is not `available` and every request
 * only reports a status text. Each request empties the slot, asks the dialog call for a path, then
 * encodes or decodes through the stored calls and calls `report`, with an empty status on success.
 * `takeLoadedPng` moves that result out and empties the slot again. A cancelled dialog reports
 * nothing, so the slot stays not ready.
 */
#include "editor/png_files.h"

#include <SDL.h>

#include <new>
#include <utility>

#include "platform/atomic_file.h"

namespace vobu {
namespace {

// The pending slot, one per process.
struct ImageFileSlot {
    // Set only by `report`; `takeLoadedPng` returns false until it is.
    bool ready = false;
    std::string status;
    RgbaImage image;
    // True only when all four calls were given to `startImageSupportWith`; `emptySlot` leaves it,
    // `calls` and `dialogParent` as they are.
    bool available = false;
    ImageFileCalls calls;
    uint64_t dialogParent = 0;
};

ImageFileSlot& slot() {
    static ImageFileSlot instance;
    return instance;
}

// Resets only the per-request result, so an untaken result of an earlier request is dropped here.
void emptySlot() {
    ImageFileSlot& s = slot();
    s.ready = false;
    s.status.clear();
    s.image = RgbaImage{};
}

void report(const char* status) {
    slot().status = status;
    slot().ready = true;
}

// Only bytes below 0x20 and the listed signs are replaced; bytes of 0x80 and above are left, so
// multibyte UTF-8 names pass through.
bool isReplacedByDash(unsigned char c) {
    if (c < 0x20) {
        return true;
    }
    switch (c) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return true;
        default:
            return false;
    }
}

// The result goes into a local image first, so `image` is left untouched when decoding or
// `isValidImage` fails.
bool readDecodedImage(const std::string& path, RgbaImage& image, const ImageFileCalls& calls) {
    PngPixels pixels;
    if (!calls.decodeFile || !calls.decodeFile(path, kMaxImageSide, pixels)) {
        return false;
    }
    RgbaImage decoded;
    decoded.width = int32_t(pixels.width);
    decoded.height = int32_t(pixels.height);
    decoded.pixels = std::move(pixels.rgba);
    if (!isValidImage(decoded)) {
        return false;
    }
    image = std::move(decoded);
    return true;
}

}  // namespace

ImageFileCalls systemImageFileCalls() {
    ImageFileCalls calls;
    calls.dialog = [](const FileDialogRequest& request, std::string& path) {
        return showFileDialog(request, path, systemFileDialogCalls());
    };
    calls.decodeFile = decodePngFile;
    calls.encode = encodePng;
    calls.replaceFile = replaceFileThroughTemporary;
    return calls;
}

void startImageSupport() { startImageSupportWith(systemImageFileCalls()); }

void startImageSupportWith(ImageFileCalls calls) {
    ImageFileSlot& s = slot();
    s.available = calls.dialog && calls.decodeFile && calls.encode && calls.replaceFile;
    s.calls = std::move(calls);
}

void updateImageSupport(bool importTargetActive) {}

void setImageDialogParent(uint64_t windowId) { slot().dialogParent = windowId; }

std::string proposedSkinFileName(const std::string& characterName) {
    std::string name = characterName;
    for (char& c : name) {
        if (isReplacedByDash(static_cast<unsigned char>(c))) {
            c = '-';
        }
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '-')) {
        name.pop_back();
    }
    if (name.empty()) {
        name = "Vobu";
    }
    return name + ".png";
}

// Does not check `available`; `path` is left unchanged when the dialog is cancelled or returns an
// empty path.
bool chooseSkinFile(bool save, const std::string& defaultName, std::string& path) {
    const ImageFileSlot& s = slot();
    if (!s.calls.dialog) {
        return false;
    }
    FileDialogRequest request;
    request.save = save;
    request.title = save ? kExportDialogTitle : kImportDialogTitle;
    request.proposedName = save ? defaultName : std::string();
    request.defaultExtension = save ? "png" : "";
    request.parentWindow = s.dialogParent;
    std::string chosen;
    if (!s.calls.dialog(request, chosen) || chosen.empty()) {
        return false;
    }
    path = chosen;
    return true;
}

void savePngFile(const RgbaImage& image, const std::string& name) {
    emptySlot();
    // Validity is checked before the dialog, which also makes the width and height casts below
    // non-negative.
    if (!slot().available || !isValidImage(image)) {
        report(kPngCannotPrepare);
        return;
    }
    std::string path;
    // A cancelled dialog leaves the slot not ready, so the caller sees no result at all.
    if (!chooseSkinFile(true, proposedSkinFileName(name), path)) {
        return;
    }
    const ImageFileCalls& calls = slot().calls;
    std::vector<uint8_t> png;
    if (!calls.encode(image.pixels.data(), uint32_t(image.width), uint32_t(image.height), png) ||
        !calls.replaceFile(path, std::string(png.begin(), png.end()))) {
        report(kPngCannotWrite);
        return;
    }
    report("");
}

void loadPngFile() {
    emptySlot();
    if (!slot().available) {
        report(kPngUnavailable);
        return;
    }
    std::string path;
    if (!chooseSkinFile(false, std::string(), path)) {
        return;
    }
    RgbaImage image;
    // Read into a local image so the slot holds no half-read image when reading fails.
    if (!readImageFile(path, image, slot().calls)) {
        report(kPngCannotRead);
        return;
    }
    slot().image = std::move(image);
    report("");
}

bool takeLoadedPng(RgbaImage& image, std::string& status) {
    ImageFileSlot& s = slot();
    if (!s.ready) {
        return false;
    }
    // Both fields are moved out before `emptySlot`, so the next request starts from an empty slot.
    image = std::move(s.image);
    status = std::move(s.status);
    emptySlot();
    return true;
}

bool readImageFile(const std::string& path, RgbaImage& image, const ImageFileCalls& calls) {
    // The system decoder refuses an image there is no memory for by itself;
    // any decoder put in its place is held to the same, since an exception
    // here would end the game and lose the character being edited.
    try {
        return readDecodedImage(path, image, calls);
    } catch (const std::bad_alloc&) {
        SDL_Log("%s is not imported: there is not enough memory for it", path.c_str());
        return false;
    }
}

bool replaceFileThroughTemporary(const std::string& path, const std::string& bytes) {
    // No lock keeps other programs out of the player's folders: the new file
    // is made under a name of this process's own, never over anything that
    // is there, and the confirmed file itself is never opened for writing.
    // A failed write removes its temporary file itself.
    return replaceFileAtomically(path, bytes).made;
}

}  // namespace vobu
