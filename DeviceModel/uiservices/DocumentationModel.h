#pragma once
// CDMDocumentation: the documentation model of one function: numbered
// sections in the order they were added, each with a title and the ids of
// its parameters in order (duplicates kept). Section 0 exists from the start.
// Thread: one at a time. Owner: the documentation service.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct CDocumentSection {
    std::int32_t id = 0;
    std::wstring title;
    std::vector<std::int32_t> parameterIds;
};

class CDMDocumentation {
public:
    CDMDocumentation(std::wstring title, const std::wstring& generalSectionName) : m_title(std::move(title)) {
        m_sections[0] = CDocumentSection{0, generalSectionName, {}};
        m_order.push_back(0);
    }

    const std::wstring& GetTitle() const { return m_title; }
    // False when the section exists.
    bool AddSection(std::int32_t id, const std::wstring& title);
    bool RemoveSection(std::int32_t id);
    // Null for an unknown id.
    CDocumentSection* FindSection(std::int32_t id);
    const std::vector<std::int32_t>& GetOrder() const { return m_order; }

private:
    std::wstring m_title;
    std::map<std::int32_t, CDocumentSection> m_sections;
    std::vector<std::int32_t> m_order;
};
