// One of two game windows saving into the same per-user folder at once: saves
// and removes characters of its own in a loop, and stops at the first
// change that fails. A player's window never saves without a pause, this
// one does: on a loaded machine the other racer may hold the lock past the
// wait again and again, so a change refused as busy (which changes
// nothing) is made again, and the count of those is printed at the end.
// Only so many times in a row, though: a lock that is never had (one that
// keeps saying busy when it cannot be had at all) would otherwise keep the
// racer trying at full speed until the test runner's timeout, and the
// test would end without saying which change failed.
//
// Usage: character_save_race <prefix> <count>
// XDG_DATA_HOME decides where the library lives. The characters it keeps
// have the ids <prefix>0 to <prefix>6, each named <prefix><n> after the
// last save n that wrote it; <prefix>x is saved and removed again.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "character/character_library.h"

namespace {

constexpr int kKeptIds = 7;

vobu::Character painted(const std::string& id, const std::string& name) {
    vobu::Character character;
    character.id = id;
    character.name = name;
    // Paint follows the name, so bytes of two versions mixed would show.
    uint32_t paint = uint32_t(std::hash<std::string>{}(name)) & 0xFFFFFFu;
    for (auto& face : character.faces) face.assign(face.size(), paint);
    return character;
}

// Each refusal as busy came after the whole wait for the lock (5 s), so
// this many in a row means the other racer, whose changes take
// milliseconds, kept the folder locked for a minute: that never happens
// on a machine however loaded, only when the lock is broken.
constexpr int kMostRefusalsInARow = 12;

int refusedAsBusy = 0;

// Makes the change, again while another window keeps the folder locked;
// false, said on stderr, when it failed for any other reason or was refused
// as busy too many times in a row.
bool made(vobu::CharacterLibrary& library, const std::function<bool()>& change, const char* what, int n) {
    for (int refusals = 0; refusals < kMostRefusalsInARow; ++refusals) {
        if (change()) return true;
        if (library.error != vobu::kUserFilesBusyText) {
            std::fprintf(stderr, "%s %d failed: %s\n", what, n, library.error.c_str());
            return false;
        }
        ++refusedAsBusy;
    }
    std::fprintf(stderr, "%s %d failed: refused as busy %d times in a row: %s\n", what, n, kMostRefusalsInARow,
                 library.error.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <prefix> <count>\n", argv[0]);
        return 2;
    }
    const std::string prefix = argv[1];
    const int count = std::atoi(argv[2]);
    vobu::CharacterLibrary library;
    library.load();
    for (int n = 0; n < count; ++n) {
        const std::string name = prefix + std::to_string(n);
        const vobu::Character kept = painted(prefix + std::to_string(n % kKeptIds), name);
        if (!made(
                library, [&] { return library.save(kept); }, "save", n))
            return 1;
        if (n % 5 == 4) {
            const vobu::Character passing = painted(prefix + "x", name);
            if (!made(
                    library, [&] { return library.save(passing); }, "save of a passing character", n))
                return 1;
            if (!made(
                    library, [&] { return library.remove(passing); }, "removal", n))
                return 1;
        }
    }
    std::printf("refused as busy and made again: %d\n", refusedAsBusy);
    return 0;
}
