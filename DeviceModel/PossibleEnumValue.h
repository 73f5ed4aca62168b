#pragma once
// CPossibleEnumValue: one entry of an enumeration (its value) or one bit of a
// bit enumeration (its mask), with the language keys of its label and help
// text and, for bits, the status class shown for a set bit.
// Owner: the parameter whose list holds it.
#include <cstdint>
#include <string>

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
