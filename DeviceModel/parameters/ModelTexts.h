#pragma once
// The parameter model's access to the language texts of the current
// language: a missing key gives "##" followed by the key. Texts used as
// formats go through the safe formatter, never as raw printf formats.
#include <cstdint>
#include <string>

std::wstring ModelText(const std::wstring& key);
// The key's text used as a format with one integer argument.
std::wstring FormatModelText(const std::wstring& key, std::int32_t value);
// The key's text used as a format with two text arguments.
std::wstring FormatModelText(const std::wstring& key, const std::wstring& first, const std::wstring& second);
// What a value without entry in its enumeration shows: the text of
// "UNKNOWN_VALUE" and the number, so that a code a device answered stays visible.
std::wstring UnknownValueText(std::uint64_t value);
// The key's text as 8-bit (UTF-8) text, for standard exception messages.
std::string ModelTextUtf8(const std::wstring& key);
