/*
 * Reads a ControlData description into the fields every descriptor shares, then lets the kind read
 * its own part. Both construction and Refresh end in ParseDescription, which takes the common
 * attributes first, the two types next and ReadOwn last. Fields are overwritten as the reading
 * goes, so an exception on the way leaves a mix of new and earlier values.
 */
#include "ui/descriptors/ParameterDescriptor.h"

#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "platform/xml/XmlDocument.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/text/Conversions.h"

#include <algorithm>
#include <cwctype>
#include <exception>
#include <stdexcept>
#include <utility>

namespace {

// Keys must be lower case: Lookup lowers the text it is given but not the key, so a key with a
// capital would never match.
const std::pair<const wchar_t*, EValueType> kValueTypes[] = {
    {L"euint8", eUInt8},           {L"euint16", eUInt16},
    {L"euint24", eUInt24},         {L"euint32", eUInt32},
    {L"eint8", eInt8},             {L"eint16", eInt16},
    {L"eint24", eInt24},           {L"eint32", eInt32},
    {L"efloat", eFloat},           {L"edouble", eDouble},
    {L"eenum8", eEnum8},           {L"eenum16", eEnum16},
    {L"eenum24", eEnum24},         {L"eenum32", eEnum32},
    {L"ebitenum8", eBitEnum8},     {L"ebitenum16", eBitEnum16},
    {L"ebitenum24", eBitEnum24},   {L"ebitenum32", eBitEnum32},
    {L"epackedascii", ePackedAscii}, {L"eascii", eAscii},
    {L"edate", eDate},             {L"etime", eTime},
    {L"effoctet", eFFOctet},       {L"effvisible", eFFVisible},
    {L"efftimevalue", eFFTimeValue}, {L"effdateandtime", eFFDateAndTime},
    {L"effduration", eFFDuration}, {L"effvaluearray", eFFValueArray},
    {L"eunknownvaluetype", eUnknownValueType}, {L"eboolean", eBoolean},
};

const std::pair<const wchar_t*, eParameterType> kParameterTypes[] = {
    {L"eunspecifiedparametertype", eUnspecifiedParameterType},
    {L"eprimitive", ePrimitive},
    {L"ereferencearray", eReferenceArray},
    {L"evaluestruct", eValueStruct},
    {L"ereferencestruct", eReferenceStruct},
};

// Takes the text by value because it lowers it in place; "eUInt8" becomes "euint8" and finds
// eUInt8. An empty text matches no key and raises like any unknown one.
template <class Code, std::size_t N>
Code Lookup(const std::pair<const wchar_t*, Code> (&table)[N], std::wstring text, const char* failure) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); });
    for (const auto& [name, code] : table) {
        if (text == name)
            return code;
    }
    throw std::invalid_argument(failure);
}

// Characters [first, first + 4) of the text; empty beyond its end.
std::wstring Piece(const std::wstring& text, std::size_t first) {
    // The test is needed because substr raises for a start past the end. With six characters, a
    // start of 4 gives the last two and a start of 8 gives an empty text.
    return first < text.size() ? text.substr(first, 4) : std::wstring();
}

} // namespace

EValueType StringToEValueType(const std::wstring& text) {
    return Lookup(kValueTypes, text, "Can't convert the passed string to EValueType");
}

eParameterType StringToEParameterType(const std::wstring& text) {
    return Lookup(kParameterTypes, text, "Can't convert the passed string to eParameterType");
}

CParameterDescriptor::CParameterDescriptor(LONG parameterId, IParameterAccess* access)
    : m_access(access), m_parameterId(parameterId) {}

CParameterDescriptor::~CParameterDescriptor() = default;

// Has to be called from the constructor of the concrete class: during a base constructor the
// virtual calls would not yet reach that class's ParseDescription and ReadOwn.
void CParameterDescriptor::Construct(LONG dataSourceId, const std::wstring& description) {
    if (description.empty())
        Refresh(dataSourceId);
    else
        ParseDescription(description);
}

std::wstring CParameterDescriptor::Fetch(LONG dataSourceId) {
    if (!m_access)
        throw ComError(E_POINTER, L"No parameter access");
    LONG kind = 0;
    Bstr description;
    ThrowIfFailed(m_access->GetParameterDescription(dataSourceId, m_parameterId, &kind, description.Put()),
                  L"The DTM gave no parameter description");
    return description.Str();
}

void CParameterDescriptor::Refresh(LONG dataSourceId) {
    // The fetch finishes before any field is touched, so a failed DTM call keeps the earlier
    // description whole.
    ParseDescription(Fetch(dataSourceId));
}

void CParameterDescriptor::ParseDescription(const std::wstring& description) {
    const std::optional<XmlDocument> document = CGlobalUtilities::LoadXMLDocument(description);
    if (!document)
        return;
    const XmlNode controlData = document->SelectSingleNode(L"//ControlData");
    if (!controlData)
        return;
    // The common attributes must come first, since a kind's ReadOwn may use GetValue, as the
    // enumerations do for their current value. A bad timestamp raises here and skips the types and
    // ReadOwn.
    ReadCommonAttributes(controlData);
    ReadTypes(controlData);
    ReadOwn(controlData);
}

void CParameterDescriptor::ReadCommonAttributes(const XmlNode& controlData) {
    m_label = CGlobalUtilities::GetNodeValue(controlData, L"./@label", L"");
    m_unit = CGlobalUtilities::GetNodeValue(controlData, L"./@unit", L"");
    m_name = CGlobalUtilities::GetNodeValue(controlData, L"./@name", L"");
    m_value = CGlobalUtilities::GetNodeValue(controlData, L"./@value", L"");
    m_tooltip = CGlobalUtilities::GetNodeValue(controlData, L"./@tooltip", L"");
    m_available = DescribesAvailableValue(controlData);
    const std::wstring stamp = CGlobalUtilities::GetNodeValue(controlData, L"./@timestamp", L"");
    // Filled aside and assigned at the end, so a piece that fails to convert leaves the earlier
    // timestamp whole, though the texts and the availability above are already new. Each field is
    // four characters wide: "  12  30   5 250" splits at 0, 4, 8 and 12 into 12, 30, 5 and 250.
    ParameterTimestamp read;
    read.hour = static_cast<std::uint16_t>(CConversions::to_ulong(Piece(stamp, 0).c_str(), 10));
    read.minute = static_cast<std::uint16_t>(CConversions::to_ulong(Piece(stamp, 4).c_str(), 10));
    read.second = static_cast<std::uint16_t>(CConversions::to_ulong(Piece(stamp, 8).c_str(), 10));
    read.millisecond = static_cast<std::uint16_t>(CConversions::to_ulong(Piece(stamp, 12).c_str(), 10));
    m_timestamp = read;
}

bool CParameterDescriptor::DescribesAvailableValue(const XmlNode& controlData) {
    // Just the exact text "0" marks a value as not available.
    return CGlobalUtilities::GetNodeValue(controlData, L"./@available", L"1") != L"0";
}

void CParameterDescriptor::ReadTypes(const XmlNode& controlData) {
    // Each type has its own try, so an unknown parameter type does not stop the value type from
    // being read. The fallback is assigned explicitly because a refresh would otherwise keep the
    // type of the earlier reading; a missing attribute ends there too.
    try {
        m_parameterType =
            StringToEParameterType(CGlobalUtilities::GetNodeValue(controlData, L"./@parameterType", L""));
    } catch (const std::exception&) {
        m_parameterType = eUnspecifiedParameterType;
    }
    try {
        m_valueType = StringToEValueType(CGlobalUtilities::GetNodeValue(controlData, L"./@valueType", L""));
    } catch (const std::exception&) {
        m_valueType = eUnknownValueType;
    }
}
