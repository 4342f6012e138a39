#pragma once
// A test fixture with a fresh folder of its own under /tmp, removed with
// everything in it when the test ends, whole-file reads and writes for
// arranging and checking what is in it, and a look at what writes left in
// a folder.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace vobu::testing {

// The whole of `file`; empty when it cannot be opened.
inline std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes `file`, or cuts it, to hold `bytes`.
inline void put(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The names in `folder`, sorted.
inline std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The names in `folder` that end in ".tmp", sorted: whatever a write left.
inline std::vector<std::string> temporaryFilesIn(const std::string& folder) {
    std::vector<std::string> names = filesIn(folder);
    std::erase_if(names, [](const std::string& name) { return std::filesystem::path(name).extension() != ".tmp"; });
    return names;
}

class TemporaryFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vobu-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string at(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
};

}  // namespace vobu::testing
