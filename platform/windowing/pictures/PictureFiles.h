#pragma once
// Picture files and glyph drawing for the window layer. Loading this library
// installs its picture codec (PNG and BMP) and glyph painter (DejaVu fonts
// through FreeType) into the drawing layer; InstallPictureSupport does the
// same explicitly and answers whether the fonts were found.
//
// Thread: any.
#include "platform/windowing/Canvas.h"
#include "platform/windowing/WindowTypes.h"

#include <string>

bool InstallPictureSupport();

// PNG, 8 bits per channel with alpha. False (and nothing written, or an
// empty canvas) on any failure: a missing file, a damaged or truncated
// picture, or one larger than 16384 pixels on a side.
bool WritePng(const Canvas& picture, const std::wstring& path);
bool ReadPng(const std::wstring& path, Canvas& picture);
// Uncompressed BMP with 8 (palette), 24 or 32 bits per pixel.
bool ReadBmp(const std::wstring& path, Canvas& picture);
// A PNG or BMP file, told apart by its first bytes.
bool ReadPicture(const std::wstring& path, Canvas& picture);

// Renders the window (RenderWindow) and writes it as PNG.
bool SaveWindowPicture(HWND hwnd, const std::wstring& path);
