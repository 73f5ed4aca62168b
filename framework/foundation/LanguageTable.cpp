#include "framework/foundation/LanguageTable.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {
constexpr std::uint64_t kStrongRank = std::uint64_t{1} << 32;
}

std::uint32_t LanguageTable::Append(std::string_view characters) {
    if (characters.size() > std::numeric_limits<std::uint32_t>::max() - m_characters.size())
        throw std::length_error("The language texts exceed 4 GiB.");
    const auto at = static_cast<std::uint32_t>(m_characters.size());
    m_characters.append(characters);
    return at;
}

void LanguageTable::Add(std::string_view key, std::string_view text, Strength strength) {
    const std::uint32_t keyAt = Append(key);
    const std::uint32_t textAt = Append(text);
    m_entries.push_back({keyAt, static_cast<std::uint32_t>(key.size()), textAt,
                         static_cast<std::uint32_t>(text.size()),
                         (strength == Strength::kStrong ? kStrongRank : 0) + m_added++});
}

void LanguageTable::AddAll(const LanguageTable& other, Strength strength) {
    m_characters.reserve(m_characters.size() + other.m_characters.size());
    m_entries.reserve(m_entries.size() + other.m_entries.size());
    for (const Entry& entry : other.m_entries)
        Add(other.Key(entry), other.Text(entry), strength);
}

void LanguageTable::Seal() {
    std::sort(m_entries.begin(), m_entries.end(), [this](const Entry& a, const Entry& b) {
        const int order = Key(a).compare(Key(b));
        return order != 0 ? order < 0 : a.rank < b.rank;
    });
    // The last of each run of equal keys wins.
    auto kept = m_entries.begin();
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
        const auto next = entry + 1;
        if (next == m_entries.end() || Key(*next) != Key(*entry))
            *kept++ = *entry;
    }
    m_entries.erase(kept, m_entries.end());
}

std::optional<std::string_view> LanguageTable::Find(std::string_view key) const {
    const auto found =
        std::lower_bound(m_entries.begin(), m_entries.end(), key,
                         [this](const Entry& entry, std::string_view wanted) { return Key(entry) < wanted; });
    if (found == m_entries.end() || Key(*found) != key)
        return std::nullopt;
    return Text(*found);
}
