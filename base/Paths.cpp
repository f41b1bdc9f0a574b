/*
 * Splits paths as plain text; only IsExistingFile asks the system. The string_view results point
 * into the caller's text and must not outlive it.
 */
#include "base/Paths.h"

#include <sys/stat.h>

namespace brantel {

std::string_view FileNameOf(std::string_view path) noexcept {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view FolderPartOf(std::string_view path) noexcept {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // Without this case "/x" would give an empty folder.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool IsExistingFile(const std::string& path) {
    struct stat info {};
    // stat follows links, so a dangling one counts as missing.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace brantel
