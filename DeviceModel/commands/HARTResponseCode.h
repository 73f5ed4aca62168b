#pragma once
// CHARTResponseCode: one entry of a command's or transaction's response-code
// table: the code byte, its HART class and the language keys of its texts.
// CHARTResponseCodeTable: such a table, keyed by code.
// Thread: built at start-up, read-only afterwards. Owner: the table owns its
// entries; a command or transaction owns its table.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// The HART response-code classes.
namespace ResponseCodeClass {
inline constexpr std::int32_t kSuccess = 0;
inline constexpr std::int32_t kMiscellaneousWarning = 1;
inline constexpr std::int32_t kDataEntryWarning = 2;
inline constexpr std::int32_t kDataEntryError = 3;
inline constexpr std::int32_t kModeError = 4;
inline constexpr std::int32_t kProcessError = 5;
inline constexpr std::int32_t kMiscellaneousError = 6;

// Classes 3 to 6: the command did not do what was asked.
inline constexpr bool IsError(std::int32_t type) {
    return type >= kDataEntryError && type <= kMiscellaneousError;
}
} // namespace ResponseCodeClass

class CHARTResponseCode {
public:
    CHARTResponseCode(std::int32_t code, std::int32_t type, std::wstring descriptionKey, std::wstring helpKey)
        : m_type(type), m_code(code), m_descriptionKey(std::move(descriptionKey)),
          m_helpKey(std::move(helpKey)) {}
    virtual ~CHARTResponseCode() = default;

    std::int32_t GetType() const { return m_type; }
    std::int32_t GetCode() const { return m_code; }
    const std::wstring& GetDescriptionKey() const { return m_descriptionKey; }
    const std::wstring& GetHelpKey() const { return m_helpKey; }

private:
    std::int32_t m_type;
    std::int32_t m_code;
    std::wstring m_descriptionKey;
    std::wstring m_helpKey;
};

class CHARTResponseCodeTable {
public:
    // Replaces an entry of the same code; a null entry is ignored.
    void Add(std::unique_ptr<CHARTResponseCode> entry);
    // Null when the table has no entry for the code.
    const CHARTResponseCode* Find(std::int32_t code) const;
    // Every entry, in ascending code order.
    const std::map<std::int32_t, std::unique_ptr<CHARTResponseCode>>& GetEntries() const { return m_entries; }

private:
    std::map<std::int32_t, std::unique_ptr<CHARTResponseCode>> m_entries;
};
