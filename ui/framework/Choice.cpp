/*
 * Keeps the choices in a vector beside a separate selected index. Tag lookups go through
 * IndexOfTag and reads by index through GetAt, so an unknown tag becomes -1 and a bad index
 * becomes the default choice.
 */
#include "ui/framework/Choice.h"

CChoice::CChoice(std::wstring caption, std::wstring tag, LONG value)
    : m_value(value), m_caption(std::move(caption)), m_tag(std::move(tag)) {}

CChoice::CChoice(std::wstring caption) : m_caption(std::move(caption)) {}

CChoice::CChoice(bool empty) : m_empty(empty) {}

LONG CChoiceCollection::Add(const CChoice& choice) {
    m_choices.push_back(choice);
    return GetCount() - 1;
}

const CChoice& CChoiceCollection::GetAt(LONG index) const {
    if (index < 0 || index >= GetCount())
        return m_default;
    return m_choices[static_cast<std::size_t>(index)];
}

void CChoiceCollection::SetSelectedIndex(LONG index) {
    // Negative indexes pass this test and mean no selection. With three entries, 2 is taken and 3
    // leaves the selection alone.
    if (index < GetCount())
        m_selected = index;
}

LONG CChoiceCollection::SelectByTag(const std::wstring& tag) {
    m_selected = IndexOfTag(tag);
    return m_selected;
}

LONG CChoiceCollection::FindByTag(const std::wstring& tag) {
    const LONG index = IndexOfTag(tag);
    if (index >= 0)
        m_selected = index;
    return index;
}

void CChoiceCollection::Copy(const CChoiceCollection& other) {
    if (this == &other)
        return;
    m_choices = other.m_choices;
    m_selected = other.m_selected;
}

LONG CChoiceCollection::IndexOfTag(const std::wstring& tag) const {
    for (std::size_t i = 0; i < m_choices.size(); ++i) {
        // The comparison is exact and case-sensitive; of several entries with one tag, the lowest
        // index wins.
        if (m_choices[i].GetTag() == tag)
            return static_cast<LONG>(i);
    }
    return -1;
}
