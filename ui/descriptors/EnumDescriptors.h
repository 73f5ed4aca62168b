#pragma once
// The descriptors of enumerations and bit enumerations: their entries in
// document order, and the texts of an entry by its number. An enumeration's
// reading never fails on the description's content (it stops where the
// content does not fit); a bit enumeration's reading raises.
// Thread: the control's window thread. Owner: the description factory's cache.
#include "ui/controls/FdtBitEnumControls.h"
#include "ui/descriptors/ParameterDescriptor.h"

#include <map>
#include <vector>

struct EnumChoice {
    std::wstring caption;
    std::wstring tooltip;
    ULONG tag = 0;
    bool operator==(const EnumChoice&) const = default;
};

class CEnumParameterDescriptor : public CParameterDescriptor {
public:
    CEnumParameterDescriptor(LONG dataSourceId, LONG parameterId, IParameterAccess* access,
                             const std::wstring& description);

    // A tag not in the table is added with an empty text, which is returned.
    const std::wstring& GetCaption(ULONG tag) { return m_captions[tag]; }
    const std::wstring& GetChoiceTooltip(ULONG tag) { return m_tooltips[tag]; }
    const std::wstring& GetCurrentCaption() { return GetCaption(m_currentValue); }
    const std::wstring& GetCurrentTooltip() { return GetChoiceTooltip(m_currentValue); }
    const std::map<ULONG, std::wstring>& GetCaptions() const { return m_captions; }
    const std::map<ULONG, std::wstring>& GetTooltips() const { return m_tooltips; }
    const std::vector<EnumChoice>& GetChoices() const { return m_choices; }
    LONG GetChoiceCount() const { return static_cast<LONG>(m_choices.size()); }
    // The position of the choice whose tag is the value; 0 when none is.
    // A value that is no unsigned decimal raises with a non-empty list.
    LONG GetCurrentIndex() const;
    // The text given at construction; refreshes do not change it.
    const std::wstring& GetDescriptionText() const { return m_descriptionText; }

protected:
    void ParseDescription(const std::wstring& description) override;
    void ReadOwn(const XmlNode& controlData) override;

private:
    ULONG m_currentValue = 0;
    std::map<ULONG, std::wstring> m_captions;
    std::map<ULONG, std::wstring> m_tooltips;
    std::vector<EnumChoice> m_choices;
    std::wstring m_descriptionText;
};

class CBitEnumParameterDescriptor : public CParameterDescriptor {
public:
    CBitEnumParameterDescriptor(LONG dataSourceId, LONG parameterId, IParameterAccess* access,
                                const std::wstring& description);

    LONG GetBitEnumeratorCount() const { return static_cast<LONG>(m_bitEnumerators.size()); }
    const std::vector<CBitEnumerator>& GetBitEnumerators() const { return m_bitEnumerators; }
    // A value not in the table is added with an empty text, which is returned.
    const std::wstring& GetBitLabel(ULONG value) { return m_labels[value]; }
    const std::wstring& GetBitTooltip(ULONG value) { return m_tooltips[value]; }
    const std::wstring& GetCurrentBitTooltip() { return GetBitTooltip(m_currentValue); }
    const std::map<ULONG, std::wstring>& GetBitLabels() const { return m_labels; }
    const std::map<ULONG, std::wstring>& GetBitTooltips() const { return m_tooltips; }

protected:
    void ReadOwn(const XmlNode& controlData) override;

private:
    ULONG m_currentValue = 0;
    std::map<ULONG, std::wstring> m_labels;
    std::map<ULONG, std::wstring> m_tooltips;
    std::vector<CBitEnumerator> m_bitEnumerators;
};
