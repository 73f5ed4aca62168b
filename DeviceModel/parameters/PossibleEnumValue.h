#pragma once
// CPossibleEnumValue: one entry of an enumeration (its value) or one bit of a
// bit enumeration (its mask), with the language keys of its label and help
// text and, for bits, the status class shown for a set bit.
// CPossibleEnumValueList: the entries of one parameter, in the order of adding.
// Owner: the parameter whose list holds it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPossibleEnumValue {
public:
    // Label and help key of a value or mask that has no entry.
    static constexpr wchar_t kUnknownValue[] = L"UNKNOWN_VALUE";

    CPossibleEnumValue(std::uint32_t value, const std::wstring& labelKey, const std::wstring& helpKey)
        : m_value(value), m_helpKey(helpKey), m_labelKey(labelKey) {}
    virtual ~CPossibleEnumValue() = default;

    std::uint32_t GetValue() const { return m_value; }
    const std::wstring& GetHelpKey() const { return m_helpKey; }
    const std::wstring& GetLabelKey() const { return m_labelKey; }
    std::int32_t GetStatusClass() const { return m_statusClass; }
    void SetStatusClass(std::int32_t statusClass) { m_statusClass = statusClass; }

private:
    std::uint32_t m_value;
    std::wstring m_helpKey;
    std::wstring m_labelKey;
    std::int32_t m_statusClass = 0;
};

class CPossibleEnumValueList {
public:
    using Entries = std::vector<std::unique_ptr<CPossibleEnumValue>>;

    // Equal values are not checked.
    void Add(std::uint32_t value, const std::wstring& labelKey, const std::wstring& helpKey);
    void Clear() { m_entries.clear(); }
    std::uint32_t Count() const { return static_cast<std::uint32_t>(m_entries.size()); }
    const Entries& GetEntries() const { return m_entries; }
    // The first entry with exactly this value; null when none.
    CPossibleEnumValue* Find(std::uint32_t value) const;
    // The index of the first entry with this value; Count() when none.
    std::uint32_t IndexOf(std::uint32_t value) const;
    // Label or help key of the first entry with the value; kUnknownValue when none.
    std::wstring LabelKeyOf(std::uint32_t value) const;
    std::wstring HelpKeyOf(std::uint32_t value) const;
    // False, leaving value as it was, when the index is not below Count().
    template <class T> bool ValueAt(std::uint32_t index, T& value) const {
        if (index >= m_entries.size()) {
            return false;
        }
        value = static_cast<T>(m_entries[index]->GetValue());
        return true;
    }

private:
    Entries m_entries;
};
