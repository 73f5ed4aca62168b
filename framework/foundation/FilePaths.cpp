/*
 * Joins paths and URL segments and looks up folders and files, leaving all but the joining with a
 * slash to the platform's path functions.
 */
#include "framework/foundation/FilePaths.h"

#include "platform/system/Paths.h"

namespace {
// Adds a slash only where first does not end in one: "a" and "b" give "a/b", as do "a/" and "b".
std::wstring JoinWithSlash(std::wstring first, const std::wstring& second) {
    if (!first.ends_with(L'/'))
        first += L'/';
    return first + second;
}
} // namespace

std::wstring CombinePath(const std::wstring& folder, const std::wstring& relative) {
    return JoinPath(folder, relative);
}

std::wstring CombineURL(const std::wstring& first, const std::wstring& second) {
    return JoinWithSlash(first, second);
}

std::wstring GetModuleFolder(const void* addressInModule) {
    const std::wstring folder = ModuleFolder(addressInModule);
    // An empty folder is returned as it is; joined, it would become "/", the root folder.
    return folder.empty() ? folder : JoinWithSlash(folder, std::wstring());
}

bool FileExists(const std::wstring& path) {
    return IsFile(path) || IsFolder(path);
}
