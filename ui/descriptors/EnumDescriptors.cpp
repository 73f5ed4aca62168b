#include "ui/descriptors/EnumDescriptors.h"

#include "platform/xml/XmlDocument.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/text/Conversions.h"

#include <exception>
#include <map>
#include <vector>

namespace {

// The child elements of the first list element anywhere in the document.
std::vector<XmlNode> Entries(const XmlNode& node, const wchar_t* list, const wchar_t* entry) {
    std::vector<XmlNode> found;
    const XmlNode first = node.OwnerDocument().SelectSingleNode(list);
    if (!first)
        return found;
    for (XmlNode child = first.FirstChild(); child; child = child.NextSibling()) {
        if (child.Type() == XmlNodeType::Element && child.Name() == entry)
            found.push_back(child);
    }
    return found;
}

std::wstring Attribute(const XmlNode& element, const wchar_t* query) {
    return CGlobalUtilities::GetNodeValue(element, query, L"");
}

// The value as the current entry's number; 0 when it is none.
ULONG CurrentValue(const std::wstring& value) {
    try {
        return CConversions::to_ulong(value.c_str(), 10);
    } catch (const std::exception&) {
        return 0;
    }
}

// Where an entry list stands and which attributes hold an entry's text and number.
struct EntryNames {
    const wchar_t* list;
    const wchar_t* entry;
    const wchar_t* text;
    const wchar_t* number;
};

// Refills the tables from the entries in document order. An entry goes in whole
// once its number is read, so a bad number keeps the entries before it.
template <typename Entry>
void ReadEntries(const XmlNode& controlData, const EntryNames& names, std::map<ULONG, std::wstring>& texts,
                 std::map<ULONG, std::wstring>& tooltips, std::vector<Entry>& entries) {
    texts.clear();
    tooltips.clear();
    entries.clear();
    for (const XmlNode& element : Entries(controlData, names.list, names.entry)) {
        Entry read{Attribute(element, names.text), Attribute(element, L"./@tooltip"), 0};
        auto& [text, tooltip, number] = read;
        number = CConversions::to_ulong(Attribute(element, names.number).c_str(), 10);
        texts[number] = text;
        tooltips[number] = tooltip;
        entries.push_back(std::move(read));
    }
}

} // namespace

CEnumParameterDescriptor::CEnumParameterDescriptor(LONG dataSourceId, LONG parameterId, IParameterAccess* access,
                                                   const std::wstring& description)
    : CParameterDescriptor(parameterId, access), m_descriptionText(description) {
    Construct(dataSourceId, description);
}

void CEnumParameterDescriptor::ParseDescription(const std::wstring& description) {
    // What was read before a failure stays; the rest keeps its earlier state.
    try {
        CParameterDescriptor::ParseDescription(description);
    } catch (const std::exception&) {
    }
}

void CEnumParameterDescriptor::ReadOwn(const XmlNode& controlData) {
    m_currentValue = CurrentValue(GetValue());
    ReadEntries(controlData, {L"//ChoiceCollection", L"Choice", L"./@caption", L"./@tag"}, m_captions, m_tooltips,
                m_choices);
}

LONG CEnumParameterDescriptor::GetCurrentIndex() const {
    for (std::size_t i = 0; i < m_choices.size(); ++i) {
        if (CConversions::to_uint(GetValue().c_str(), 10) == m_choices[i].tag)
            return static_cast<LONG>(i);
    }
    return 0;
}

CBitEnumParameterDescriptor::CBitEnumParameterDescriptor(LONG dataSourceId, LONG parameterId,
                                                         IParameterAccess* access, const std::wstring& description)
    : CParameterDescriptor(parameterId, access) {
    Construct(dataSourceId, description);
}

void CBitEnumParameterDescriptor::ReadOwn(const XmlNode& controlData) {
    m_currentValue = CurrentValue(GetValue());
    ReadEntries(controlData, {L"//BitEnumeratorList", L"BitEnumerator", L"./@label", L"./@value"}, m_labels,
                m_tooltips, m_bitEnumerators);
}
