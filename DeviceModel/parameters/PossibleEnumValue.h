#pragma once
// CPossibleEnumValue: one entry of an enumeration (its value) or one bit of a
// bit enumeration (its mask), with the language keys of its label and help
// text and, for bits, the status class shown for a set bit.
// CPossibleEnumValueList: the entries of one parameter, in the order of adding.
// A list built once from a description can be shared read-only by the
// parameters of many data sets (on any thread); a shared list is copied
// before it is changed.
// Owner: the parameter whose list holds it.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CPossibleEnumValue {
public:
    // Label and help key of a value or mask that has no entry.
    static constexpr wchar_t kUnknownValue[] = L"UNKNOWN_VALUE";

    CPossibleEnumValue(std::uint32_t value, std::wstring labelKey, std::wstring helpKey)
        : m_value(value), m_helpKey(std::move(helpKey)), m_labelKey(std::move(labelKey)) {}
    CPossibleEnumValue(const CPossibleEnumValue&) = default;
    CPossibleEnumValue& operator=(const CPossibleEnumValue&) = default;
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
    // Entries that never change again.
    using Shared = std::shared_ptr<const Entries>;

    CPossibleEnumValueList() = default;
    // Shares shared entries; copies the list's own, which it goes on changing in place.
    CPossibleEnumValueList(const CPossibleEnumValueList& other);
    CPossibleEnumValueList& operator=(const CPossibleEnumValueList&) = delete;

    // Equal values are not checked.
    void Add(std::uint32_t value, const std::wstring& labelKey, const std::wstring& helpKey);
    // Takes the shared entries in place of the list's own.
    void Share(Shared entries);
    // The list's own entries become shared ones: copies of the list take them
    // without copying, and the next change copies them first.
    void Seal() { m_own = nullptr; }
    void Clear();
    std::uint32_t Count() const { return static_cast<std::uint32_t>(m_entries->size()); }
    const Entries& GetEntries() const { return *m_entries; }
    // The first entry with exactly this value; null when none.
    const CPossibleEnumValue* Find(std::uint32_t value) const;
    // Sets the status class of the first entry with exactly this value, if any.
    void SetStatusClass(std::uint32_t value, std::int32_t statusClass);
    // The index of the first entry with this value; Count() when none.
    std::uint32_t IndexOf(std::uint32_t value) const;
    // Label or help key of the first entry with the value; kUnknownValue when none.
    std::wstring LabelKeyOf(std::uint32_t value) const;
    std::wstring HelpKeyOf(std::uint32_t value) const;
    // False, leaving value as it was, when the index is not below Count().
    template <class T> bool ValueAt(std::uint32_t index, T& value) const {
        if (index >= m_entries->size()) {
            return false;
        }
        value = static_cast<T>((*m_entries)[index]->GetValue());
        return true;
    }

private:
    // The list's own entries, copied from shared ones first.
    Entries& Writable();
    void CopyEntries(const Entries& entries);

    // An empty list shared by every list that has no entries of its own.
    static const Shared& None();

    Shared m_entries = None();
    // m_entries when the list owns them; null while they are shared.
    Entries* m_own = nullptr;
};
