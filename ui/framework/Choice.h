#pragma once
// The choices of a combo box or option control: a shown caption and the tag
// that is sent when the choice is made. A collection never fails: any index
// outside it yields an empty default choice.
// Thread: the control's window thread. Owner: by value; copies are deep.
#include "platform/system/Types.h"

#include <string>
#include <vector>

class CChoice {
public:
    CChoice(std::wstring caption, std::wstring tag, LONG value);
    explicit CChoice(std::wstring caption);
    // Empty caption and tag; `empty` marks the stand-in for no choice.
    explicit CChoice(bool empty);

    // Equal when caption and tag are; value and empty flag do not count.
    friend bool operator==(const CChoice& a, const CChoice& b) {
        return a.m_tag == b.m_tag && a.m_caption == b.m_caption;
    }

    std::wstring GetCaption() const { return m_caption; }
    std::wstring GetTag() const { return m_tag; }
    void SetCaption(std::wstring caption) { m_caption = std::move(caption); }
    void SetTag(std::wstring tag) { m_tag = std::move(tag); }
    LONG GetValue() const { return m_value; }
    bool IsEmpty() const { return m_empty; }

private:
    LONG m_value = 0;
    std::wstring m_caption;
    std::wstring m_tag;
    bool m_empty = false;
};

class CChoiceCollection {
public:
    CChoiceCollection() = default;

    // Appends a copy; answers its index.
    LONG Add(const CChoice& choice);
    // The default (empty) choice for an index outside the list.
    const CChoice& GetAt(LONG index) const;
    LONG GetCount() const { return static_cast<LONG>(m_choices.size()); }
    LONG GetSelectedIndex() const { return m_selected; }
    const CChoice& GetSelected() const { return GetAt(m_selected); }
    // Takes any index below the count (-1 clears); others change nothing.
    void SetSelectedIndex(LONG index);
    // Selects the first entry with the tag; none: clears the selection, -1.
    LONG SelectByTag(const std::wstring& tag);
    // As SelectByTag, but a tag without entry leaves the selection alone.
    LONG FindByTag(const std::wstring& tag);
    // Empties the list; the selected index stays as it was.
    void Clear() { m_choices.clear(); }
    void Copy(const CChoiceCollection& other);

    // Same entries in the same order; selections do not count.
    friend bool operator==(const CChoiceCollection& a, const CChoiceCollection& b) {
        return a.m_choices == b.m_choices;
    }

private:
    LONG IndexOfTag(const std::wstring& tag) const;

    std::vector<CChoice> m_choices;
    LONG m_selected = -1;
    CChoice m_default{true};
};
