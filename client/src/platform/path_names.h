#pragma once
// The two halves of a path, split at its last '/'.

#include <string>

namespace vobu {

// The folder that holds `path`: "." for a bare name, "/" for a name at the root.
inline std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The name after the last '/'; the whole of a bare name.
inline std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace vobu
