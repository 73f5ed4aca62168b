#pragma once
// The texts of one language by key, in UTF-8 as the language file holds
// them: every key and text in one block of characters with one sorted index,
// a few large allocations where a tree would take a node and two strings per
// text (the first start-up of a process touches every page of it fresh).
// Built by Add and Seal on one thread, then read-only on any thread; shared
// by CLanguageSupportImpl's current and kept tables.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class LanguageTable {
public:
    // Of texts added under one key, a strong one wins over a weak one, and
    // of two equally strong ones the later.
    enum class Strength : std::uint8_t { kWeak, kStrong };

    void Add(std::string_view key, std::string_view text, Strength strength = Strength::kStrong);
    // A text given as wide characters: kept as given even where it is not
    // valid Unicode (which UTF-8 would turn into U+FFFD), so that whoever
    // reads it sees what was set and can refuse it.
    void Add(std::string_view key, std::wstring_view text);
    // The table's key for a key given as wide characters: its UTF-8, or for
    // a key that UTF-8 cannot carry (which it would turn into U+FFFD, so
    // that two such keys met) its characters as given behind a byte that
    // UTF-8 never holds.
    static std::string KeyOf(std::wstring_view key);
    // Every text of a sealed table, as strong as given.
    void AddAll(const LanguageTable& other, Strength strength);
    // Settles each key's winner; Find reads a table sealed after its last Add.
    void Seal();

    std::optional<std::wstring> Find(std::string_view key) const;
    bool Contains(std::string_view key) const;
    bool Empty() const { return m_entries.empty(); }

private:
    struct Entry {
        std::uint32_t key;
        std::uint32_t keyLength;
        std::uint32_t text;
        std::uint32_t textLength;
        // Strength above the order of adding: the higher wins.
        std::uint64_t rank;
    };
    std::string_view Key(const Entry& entry) const {
        return {m_characters.data() + entry.key, entry.keyLength};
    }
    // Set on textLength for a text kept as wide characters.
    static constexpr std::uint32_t kWide = std::uint32_t{1} << 31;
    std::string_view Text(const Entry& entry) const {
        return {m_characters.data() + entry.text, entry.textLength & ~kWide};
    }
    std::wstring WideText(const Entry& entry) const;
    const Entry* Lookup(std::string_view key) const;
    void Append(std::string_view key, std::string_view text, std::uint32_t flags, Strength strength);
    std::uint32_t Append(std::string_view characters);

    std::string m_characters;
    // Once sealed: sorted by key, one per key.
    std::vector<Entry> m_entries;
    // Texts added so far, the order part of the next rank.
    std::uint64_t m_added = 0;
};
