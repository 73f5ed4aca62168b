/*
 * Checks the typed protect code, turns it into bytes and a 32-bit integer, and keeps the proposal
 * setting. Validation and conversion are separate steps: conversion checks only the length, so
 * callers validate first. The setting is one process-wide string, read and replaced under a single
 * lock.
 */
#include "DtmSpecific/ProtectCode.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/Logger.h"

#include <cwctype>
#include <mutex>
#include <stdexcept>

namespace {

constexpr std::size_t kHyphens[] = {2, 5, 8};
constexpr std::size_t kPairs[] = {0, 3, 6, 9};

// Takes capitals only; IsValidProtectCode raises the text to upper case beforehand.
bool IsHexDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F');
}

std::uint8_t DigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return std::uint8_t(c - L'0');
    if (c >= L'A' && c <= L'F')
        return std::uint8_t(c - L'A' + 10);
    if (c >= L'a' && c <= L'f')
        return std::uint8_t(c - L'a' + 10);
    return 0;
}

std::mutex& SettingLock() {
    static std::mutex lock;
    return lock;
}

// Hold SettingLock() for as long as the returned reference is used.
std::wstring& Setting() {
    static std::wstring value = kDefaultProtectCodeProposal;
    return value;
}

} // namespace

bool IsValidProtectCode(std::wstring text) {
    // Must precede the indexing below, which reaches position 10.
    if (text.size() < kProtectCodeLength)
        return false;
    for (wchar_t& c : text)
        c = wchar_t(std::towupper(wint_t(c)));
    for (std::size_t at : kHyphens)
        if (text[at] != L'-')
            return false;
    for (std::size_t at : kPairs)
        if (!IsHexDigit(text[at]) || !IsHexDigit(text[at + 1]))
            return false;
    return true;
}

void ParseProtectCodeBytes(const std::wstring& text, std::array<std::uint8_t, 4>& bytes) {
    if (text.size() < kProtectCodeLength)
        throw std::invalid_argument("protect code text too short");
    for (std::size_t pair = 0; pair < bytes.size(); ++pair) {
        const std::size_t at = kPairs[pair];
        // The first digit weighs 16: "1F" gives 1 * 16 + 15 = 31.
        bytes[pair] = std::uint8_t(DigitValue(text[at]) * 16 + DigitValue(text[at + 1]));
    }
}

std::uint32_t ProtectCodeToInteger(std::wstring text) {
    std::array<std::uint8_t, 4> bytes{};
    ParseProtectCodeBytes(text, bytes);
    // Widened before shifting, since a byte promotes to signed int and 0x80 or more shifted by 24
    // would reach its sign bit. "01-02-03-04" gives 0x01020304.
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 |
           std::uint32_t(bytes[3]);
}

void SetProtectCodeProposalSetting(const std::wstring& value) {
    std::lock_guard lock(SettingLock());
    Setting() = value;
}

std::wstring GetProtectCodeProposalSetting() {
    std::lock_guard lock(SettingLock());
    return Setting();
}

std::wstring ProtectCodeProposal() {
    // One copy serves the checks and the result, so a concurrent change cannot slip between them.
    const std::wstring setting = GetProtectCodeProposalSetting();
    // A cleared setting is a valid choice and is not logged.
    if (setting.empty())
        return setting;
    // The exact length is tested here because IsValidProtectCode accepts trailing text.
    if (setting.size() == kProtectCodeLength && IsValidProtectCode(setting))
        return setting;
    // The setting's text is not logged: it may be a real code.
    GetLogger().Log(
        LogLevel::Error, L"", ZELMAR_LOCATION(LocationText::kProtectCodeProposal),
        L"The protect code proposal of the settings is not a protect code; the entry starts empty.",
        L"Setting " + std::wstring(kProtectCodeProposalKey) + L", " + std::to_wstring(setting.size()) +
            L" characters");
    return {};
}
