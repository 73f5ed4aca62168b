#pragma once
// The transmitter's protect code as the user types it: four two-digit
// hexadecimal numbers joined by hyphens ("3C-A7-5E-19"), the first pair the
// most significant byte of the 32-bit code the commands carry. And the code
// the entry page proposes, an installation setting that ships with the
// device's delivered code, so that a site can put its own there or clear it.
// Thread: the functions any; the setting is guarded by a lock of its own.
#include <array>
#include <cstdint>
#include <string>

inline constexpr std::size_t kProtectCodeLength = 11;
inline constexpr const wchar_t* kProtectCodeProposalKey = L"ProtectCodeProposal";
inline constexpr const wchar_t* kDefaultProtectCodeProposal = L"3C-A7-5E-19";

// At least 11 characters, hyphens at 2, 5 and 8, hexadecimal digits (either
// case) at the other eight places; what follows position 10 is not looked at.
bool IsValidProtectCode(std::wstring text);
// The four bytes of the digit pairs in text order; a digit that is not
// hexadecimal counts 0. A text shorter than 11 characters throws std::invalid_argument.
void ParseProtectCodeBytes(const std::wstring& text, std::array<std::uint8_t, 4>& bytes);
// The code's value, the first pair most significant.
std::uint32_t ProtectCodeToInteger(std::wstring text);

// The installation's setting (settings key kProtectCodeProposalKey); the
// default until the settings file is read.
void SetProtectCodeProposalSetting(const std::wstring& value);
std::wstring GetProtectCodeProposalSetting();
// What the entry page proposes: the setting when it is a code of exactly 11
// characters, else empty; a setting that is not a code is logged.
std::wstring ProtectCodeProposal();
