/*
 * Creates folder trees and finds the application-data folder through the platform's calls.
 */
#include "framework/foundation/FileSystemHelpers.h"

#include "platform/system/Paths.h"

bool CreateFolderTree(std::wstring_view path) {
    // The copy supplies the terminating null that c_str() promises and a string_view does not.
    const std::wstring folder(path);
    return SHCreateDirectoryEx(nullptr, folder.c_str(), nullptr) == ERROR_SUCCESS;
}

std::wstring GetApplicationDataFolder() {
    return ApplicationDataFolder();
}
