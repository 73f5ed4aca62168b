/*
 * Picks the type-specific parts of plain values out of a description: range texts, a string
 * length, or the numbers inside a date or time text. Each constructor calls Construct, and each
 * ReadOwn works with the value type or value text held by the base class, which therefore have to
 * be set before it runs. For dates and times, Create chooses the class once from the description,
 * while ReadOwn chooses the parsing rule anew from the current type.
 */
#include "ui/descriptors/ValueDescriptors.h"

#include "platform/xml/XmlDocument.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/text/Conversions.h"

#include <cwchar>
#include <exception>

CNumericParameterDescriptor::CNumericParameterDescriptor(LONG dataSourceId, LONG parameterId,
                                                         IParameterAccess* access, const std::wstring& description)
    : CParameterDescriptor(parameterId, access) {
    Construct(dataSourceId, description);
}

void CNumericParameterDescriptor::ReadOwn(const XmlNode& controlData) {
    // If either limit cannot be read, both are cleared, so a new limit is not paired with one from
    // an earlier description.
    try {
        m_max = CGlobalUtilities::GetNodeValue(controlData, L"./@max", L"");
        m_min = CGlobalUtilities::GetNodeValue(controlData, L"./@min", L"");
    } catch (const std::exception&) {
        m_min.clear();
        m_max.clear();
    }
}

// The size follows from the value type alone, not from the value text; 24-bit integers count as 3
// bytes. Check for -1 before using the result as a buffer length.
LONG CNumericParameterDescriptor::GetValueSize() const {
    switch (GetValueType()) {
    case eUInt8:
    case eInt8:
        return 1;
    case eUInt16:
    case eInt16:
        return 2;
    case eUInt24:
    case eInt24:
        return 3;
    case eUInt32:
    case eInt32:
    case eFloat:
        return 4;
    case eDouble:
        return 8;
    default:
        return -1;
    }
}

CStringParameterDescriptor::CStringParameterDescriptor(LONG dataSourceId, LONG parameterId,
                                                       IParameterAccess* access, const std::wstring& description)
    : CParameterDescriptor(parameterId, access) {
    Construct(dataSourceId, description);
}

void CStringParameterDescriptor::ReadOwn(const XmlNode& controlData) {
    m_packedAscii = GetValueType() == ePackedAscii;
    try {
        // The assignment happens only after a successful conversion. The handler then sets -1, so
        // a description without a usable length does not keep the length of the one before.
        m_stringLength =
            CConversions::to_long(CGlobalUtilities::GetNodeValue(controlData, L"./@stringLength", L"").c_str(), 10);
    } catch (const std::exception&) {
        m_stringLength = -1;
    }
}

// The description is parsed here only to choose the class; the chosen constructor receives the
// whole text again, not the parsed document.
std::unique_ptr<CDateOrTimeParameterDescriptor>
CDateOrTimeParameterDescriptor::Create(LONG dataSourceId, LONG parameterId, IParameterAccess* access,
                                       const std::wstring& description) {
    const std::optional<XmlDocument> document = CGlobalUtilities::LoadXMLDocument(description);
    const XmlNode controlData = document ? document->SelectSingleNode(L"//ControlData") : XmlNode();
    if (!controlData)
        return nullptr;
    // A type name that cannot be converted is treated like one that is no date or time: the switch
    // reaches its default and the caller gets null instead of an exception.
    EValueType type = eUnknownValueType;
    try {
        type = StringToEValueType(CGlobalUtilities::GetNodeValue(controlData, L"./@valueType", L""));
    } catch (const std::exception&) {
        type = eUnknownValueType;
    }
    switch (type) {
    case eDate:
        return std::make_unique<CDateParameterDescriptor>(dataSourceId, parameterId, access, description);
    case eTime:
        return std::make_unique<CTimeParameterDescriptor>(dataSourceId, parameterId, access, description);
    case eFFTimeValue:
        return std::make_unique<CFFTimeValueParameterDescriptor>(dataSourceId, parameterId, access, description);
    case eFFDateAndTime:
        return std::make_unique<CFFDateTimeParameterDescriptor>(dataSourceId, parameterId, access, description);
    case eFFDuration:
        return std::make_unique<CFFDurationParameterDescriptor>(dataSourceId, parameterId, access, description);
    default:
        return nullptr;
    }
}

CDateOrTimeParameterDescriptor::CDateOrTimeParameterDescriptor(LONG dataSourceId, LONG parameterId,
                                                               IParameterAccess* access,
                                                               const std::wstring& description)
    : CParameterDescriptor(parameterId, access) {
    Construct(dataSourceId, description);
}

// The node is not needed, since the parts come from the value text. Each reader sets only the
// parts of its own form: when the type changes from a date to a time, year, month and day keep
// their old numbers.
void CDateOrTimeParameterDescriptor::ReadOwn(const XmlNode&) {
    // By the type the description names now, not by the class.
    switch (GetValueType()) {
    case eDate:
        ReadDate(GetValue());
        break;
    // Times and durations share one form, two whole numbers joined by a hyphen.
    case eTime:
    case eFFDuration:
        ReadTime(GetValue());
        break;
    case eFFTimeValue:
        ReadTimeValue(GetValue());
        break;
    case eFFDateAndTime:
        ReadDateAndTime(GetValue());
        break;
    default:
        break;
    }
}

void CDateOrTimeParameterDescriptor::ReadDate(const std::wstring& text) {
    int year = 0;
    int month = 0;
    int day = 0;
    // swscanf returns how many numbers it converted. "2024-03-05" gives 3 and sets 2024, 3 and 5;
    // "2024-03" gives 2 and changes nothing, because the results wait in locals. The widths limit
    // the year to 9999 and the others to 99, which fit the narrower members. Calendar ranges are
    // not checked, so month 13 passes.
    if (std::swscanf(text.c_str(), L"%04d-%02d-%02d", &year, &month, &day) != 3)
        return;
    m_year = static_cast<std::uint16_t>(year);
    m_month = static_cast<std::uint8_t>(month);
    m_day = static_cast<std::uint8_t>(day);
}

void CDateOrTimeParameterDescriptor::ReadTime(const std::wstring& text) {
    int first = 0;
    int second = 0;
    // "120-45" gives 120 and 45; "120" alone converts one number and leaves both members as they
    // were.
    if (std::swscanf(text.c_str(), L"%d-%d", &first, &second) != 2)
        return;
    m_timeNumber1 = first;
    m_timeNumber2 = second;
}

void CDateOrTimeParameterDescriptor::ReadTimeValue(const std::wstring& text) {
    // Reads up to the first character that is no digit, so "15x" gives 15. Without digits the
    // result is 0, and a number beyond 64 bits is held at the nearest limit.
    m_timeValue = std::wcstoll(text.c_str(), nullptr, 10);
}

void CDateOrTimeParameterDescriptor::ReadDateAndTime(const std::wstring& text) {
    int parts[9] = {};
    // "2024-03-05 14:07:09.250 1 0" fills all nine parts: 250 goes to m_timeNumber1, 1 to m_field8
    // and 0 to m_field9. If one is missing, none is stored.
    if (std::swscanf(text.c_str(), L"%04d-%02d-%02d %02d:%02d:%02d.%03d %01d %01d", &parts[0], &parts[1],
                     &parts[2], &parts[3], &parts[4], &parts[5], &parts[6], &parts[7], &parts[8]) != 9)
        return;
    m_year = static_cast<std::uint16_t>(parts[0]);
    m_month = static_cast<std::uint8_t>(parts[1]);
    m_day = static_cast<std::uint8_t>(parts[2]);
    m_hour = parts[3];
    m_minute = parts[4];
    m_second = parts[5];
    // Shares its member with the first number of a time or duration, so its meaning depends on the
    // current value type.
    m_timeNumber1 = parts[6];
    m_field8 = parts[7];
    m_field9 = parts[8];
}
