#pragma once
#include <string>
#include <string_view>

// Creates the folder and every missing parent; true only when this call
// created it (false also when it already existed).
bool CreateFolderTree(std::wstring_view path);
// The user's application-data folder without a trailing separator; empty
// when it cannot be determined.
std::wstring GetApplicationDataFolder();
