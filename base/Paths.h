#pragma once

#include <string>
#include <string_view>

// Path pieces, with "/" as the only folder separator.
namespace brantel {

// Everything after the last "/" (the whole path when there is none).
std::string_view FileNameOf(std::string_view path) noexcept;

// Everything up to and including the last "/" (empty when there is none).
std::string_view FolderPartOf(std::string_view path) noexcept;

// The folder that holds `path`, without a trailing "/": "." when the path
// names no folder, "/" for a file in the root.
std::string FolderOf(const std::string& path);

// Whether `path` names something that exists and is not a folder.
bool IsExistingFile(const std::string& path);

}  // namespace brantel
