#pragma once
// Resources of a library: string tables compiled into
// the library as C++ tables, and pictures (icons and bitmaps) as PNG or BMP
// files in a bundle folder beside it. The bundle of "<folder>/libName.so" or
// "<folder>/Name.dll" is the folder "<folder>/Name.resources", holding
// "icon-<id>.png" and "bitmap-<id>.png" (or ".bmp").
//
// Thread: any; the module table has its own lock.
#include "platform/windowing/WindowTypes.h"

#include <span>
#include <string>

// The resource module of the shared library (or program) that holds the
// address. The same library always answers the same handle.
HINSTANCE ModuleOfAddress(const void* address);

// Loading a library as a data file opens its resource bundle; no code runs.
// Other uses of LoadLibraryEx are not supported and answer null, as does a
// library whose bundle folder does not exist.
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
HINSTANCE LoadLibraryEx(const wchar_t* path, HANDLE reserved, DWORD flags);
BOOL FreeLibrary(HINSTANCE module);

struct StringResource {
    UINT id;
    const wchar_t* text;
};
// Tables stay owned by the caller (normally static data) and are kept by pointer.
void RegisterStringTable(HINSTANCE module, std::span<const StringResource> strings);
// Copies the string into the buffer (cut to fit); answers its length, 0 when unknown.
int LoadString(HINSTANCE module, UINT id, wchar_t* buffer, int size);
// The picture file of a resource, or an empty text when there is none.
std::wstring PictureResourcePath(HINSTANCE module, UINT id, bool icon);
// The bundle folder of a module.
std::wstring ResourceFolder(HINSTANCE module);
