/*
 * Stores keys and texts back to back in one string and describes each pair by an entry of offsets
 * and lengths, which stay good when the string moves as it grows. Adding only appends, duplicates
 * included; Seal then sorts the entries and drops the losers, and lookups search the sorted
 * entries by halves. A lookup before Seal can therefore miss a key or meet a losing text.
 */
#include "framework/foundation/LanguageTable.h"

#include "platform/system/TextConversion.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {
// Lies above the adding order as long as fewer than 2^32 texts are added: a weak text added sixth
// ranks 5, a strong one added first ranks 4294967296 and wins.
constexpr std::uint64_t kStrongRank = std::uint64_t{1} << 32;

bool IsScalarValue(wchar_t c) {
    const auto code = static_cast<std::uint32_t>(c);
    return code < 0xD800 || (code > 0xDFFF && code <= 0x10FFFF);
}
} // namespace

std::string LanguageTable::KeyOf(std::wstring_view key) {
    if (std::all_of(key.begin(), key.end(), IsScalarValue))
        return WideToUtf8(key);
    // The raw bytes follow the marker, so two malformed keys that differ in one character stay
    // different and neither can equal a converted key.
    std::string kept(1, '\xFF');
    kept.append(reinterpret_cast<const char*>(key.data()), key.size() * sizeof(wchar_t));
    return kept;
}

std::uint32_t LanguageTable::Append(std::string_view characters) {
    // Lengths stay below kWide because that bit of textLength is the flag. Subtracting the size
    // already used, instead of adding the two sizes, keeps the check itself from wrapping.
    if (characters.size() >= kWide ||
        characters.size() > std::numeric_limits<std::uint32_t>::max() - m_characters.size())
        throw std::length_error("A language key or text reaches 2 GiB, or all of them together reach 4 GiB.");
    const auto at = static_cast<std::uint32_t>(m_characters.size());
    m_characters.append(characters);
    return at;
}

void LanguageTable::Add(std::string_view key, std::string_view text, Strength strength) {
    Append(key, text, 0, strength);
}

void LanguageTable::Add(std::string_view key, std::wstring_view text) {
    std::string utf8 = WideToUtf8(text);
    // The round trip finds out whether UTF-8 carries the text: a lone surrogate comes back as
    // U+FFFD, differs from the input, and so the raw wide bytes are stored under kWide.
    if (Utf8ToWide(utf8) == text)
        return Append(key, utf8, 0, Strength::kStrong);
    Append(key, {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)}, kWide,
           Strength::kStrong);
}

void LanguageTable::Append(std::string_view key, std::string_view text, std::uint32_t flags,
                           Strength strength) {
    const std::uint32_t keyAt = Append(key);
    const std::uint32_t textAt = Append(text);
    m_entries.push_back({keyAt, static_cast<std::uint32_t>(key.size()), textAt,
                         static_cast<std::uint32_t>(text.size()) | flags,
                         (strength == Strength::kStrong ? kStrongRank : 0) + m_added++});
}

void LanguageTable::AddAll(const LanguageTable& other, Strength strength) {
    m_characters.reserve(m_characters.size() + other.m_characters.size());
    m_entries.reserve(m_entries.size() + other.m_entries.size());
    // Ranks are given anew from this table's own count, so the other table's ranks play no part
    // here; only the flag for wide texts is carried over.
    for (const Entry& entry : other.m_entries)
        Append(other.Key(entry), other.Text(entry), entry.textLength & kWide, strength);
}

std::wstring LanguageTable::WideText(const Entry& entry) const {
    const std::string_view text = Text(entry);
    if (!(entry.textLength & kWide))
        return Utf8ToWide(text);
    std::wstring wide(text.size() / sizeof(wchar_t), L'\0');
    std::memcpy(wide.data(), text.data(), wide.size() * sizeof(wchar_t));
    return wide;
}

void LanguageTable::Seal() {
    std::sort(m_entries.begin(), m_entries.end(), [this](const Entry& a, const Entry& b) {
        const int order = Key(a).compare(Key(b));
        return order != 0 ? order < 0 : a.rank < b.rank;
    });
    // The last of each run of equal keys wins.
    auto kept = m_entries.begin();
    // Equal keys stand in rising rank, so an entry is kept only when the next key differs. With
    // keys a, a, b the second a and b move to the front and one entry is erased.
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
        const auto next = entry + 1;
        if (next == m_entries.end() || Key(*next) != Key(*entry))
            *kept++ = *entry;
    }
    m_entries.erase(kept, m_entries.end());
}

const LanguageTable::Entry* LanguageTable::Lookup(std::string_view key) const {
    const auto found =
        std::lower_bound(m_entries.begin(), m_entries.end(), key,
                         [this](const Entry& entry, std::string_view wanted) { return Key(entry) < wanted; });
    return found == m_entries.end() || Key(*found) != key ? nullptr : &*found;
}

std::optional<std::wstring> LanguageTable::Find(std::string_view key) const {
    const Entry* entry = Lookup(key);
    return entry ? std::optional<std::wstring>(WideText(*entry)) : std::nullopt;
}

bool LanguageTable::Contains(std::string_view key) const {
    return Lookup(key) != nullptr;
}
