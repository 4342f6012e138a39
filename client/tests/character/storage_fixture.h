#pragma once
// Points the per-user folder at a fresh temporary folder for each test, so
// the real user's files are never touched, and gives helpers to look at and
// arrange the files there.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character/user_files.h"
#include "support/temporary_folder.h"

namespace vobu::testing {

class StorageTest : public TemporaryFolder {
protected:
    // The temporary folder stands for XDG_DATA_HOME.
    void SetUp() override {
        TemporaryFolder::SetUp();
        ASSERT_FALSE(dir.empty());
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        path = storagePath();
        ASSERT_FALSE(path.empty());
    }

    static bool exists(const std::string& file) {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(file, ignored));
    }

    // A folder in the way of a file name makes every open or rename of that
    // name fail, even for root, which ignores permission bits.
    static void block(const std::string& file) { std::filesystem::create_directories(file + "/in-the-way"); }

    static void unblock(const std::string& file) { std::filesystem::remove_all(file); }

    // What writes left in the per-user folder.
    std::vector<std::string> temporaryFiles() const {
        return temporaryFilesIn(std::filesystem::path(path).parent_path());
    }

    std::string path;  // the characters file
};

}  // namespace vobu::testing
