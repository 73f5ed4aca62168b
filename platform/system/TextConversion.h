#pragma once
// The byte boundaries of text: UTF-8 towards libxml2, files and the log;
// UTF-16 code units in streams and stored data. Inside the system text is
// wchar_t (UTF-32). Malformed input becomes U+FFFD, never an exception.
#include <string>
#include <string_view>

std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);
std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);
// How many UTF-16 code units the text takes (a character above U+FFFF counts two).
std::size_t Utf16Length(std::wstring_view text);
