#include "ui/descriptors/EnumDescriptors.h"

#include "platform/xml/XmlDocument.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/text/Conversions.h"

#include <exception>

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
    m_captions.clear();
    m_tooltips.clear();
    m_choices.clear();
    m_currentValue = CurrentValue(GetValue());
    for (const XmlNode& choice : Entries(controlData, L"//ChoiceCollection", L"Choice")) {
        EnumChoice read{Attribute(choice, L"./@caption"), Attribute(choice, L"./@tooltip"), 0};
        read.tag = CConversions::to_ulong(Attribute(choice, L"./@tag").c_str(), 10);
        m_captions[read.tag] = read.caption;
        m_tooltips[read.tag] = read.tooltip;
        m_choices.push_back(std::move(read));
    }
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
    m_labels.clear();
    m_tooltips.clear();
    m_bitEnumerators.clear();
    m_currentValue = CurrentValue(GetValue());
    for (const XmlNode& element : Entries(controlData, L"//BitEnumeratorList", L"BitEnumerator")) {
        CBitEnumerator read{Attribute(element, L"./@label"), Attribute(element, L"./@tooltip"), 0};
        read.mask = CConversions::to_ulong(Attribute(element, L"./@value").c_str(), 10);
        m_labels[read.mask] = read.label;
        m_tooltips[read.mask] = read.tooltip;
        m_bitEnumerators.push_back(std::move(read));
    }
}
