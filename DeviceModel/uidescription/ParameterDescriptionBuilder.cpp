/*
 * Turns one parameter of the data set into a ControlData element and returns it as XML text. A
 * request loads a fresh template, fills in the part common to all kinds, then the part for
 * primitives, then the part for the value type, and later steps may overwrite what earlier ones
 * wrote. Last, the caller's editable flag and the freshness of the value can lower enabled and
 * available. Freshness matters only for an online data set and depends on the parameter's age, its
 * availability and its unit. SetDataSet has to come first, because without a data set the result
 * is the empty description.
 */
#include "DeviceModel/uidescription/ParameterDescriptionBuilder.h"

#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/OnlineValueLedger.h"
#include "DeviceModel/parameters/StringParameter.h"
#include "DeviceModel/parameters/TerminatedText.h"
#include "DeviceModel/parameters/UnsignedValue.h"
#include "DeviceModel/uidescription/LayoutDescriptionWriter.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/system/SafeFormat.h"
#include "platform/xml/XmlEscape.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <optional>

namespace {

// Defaults for a usable control: available and enabled start at 1, and the code below only lowers
// them to 0.
constexpr const wchar_t* kTemplate = L"<ControlData tag='' name='' label='' type='' value='' unit='' "
                                     L"dynamic='0' available='1' enabled='1' modified='0' />";

// Pairs a code with the text written for it. Entries are found by code, not by position, so their
// order is free.
struct TypeName {
    std::int32_t code;
    const wchar_t* name;
};

// A code without an entry here is described as EUnknownValueType, so a new value type needs a line
// in this table.
constexpr TypeName kValueTypeNames[] = {
    {EUInt8, L"EUInt8"},
    {EUInt16, L"EUInt16"},
    {EUInt24, L"EUInt24"},
    {EUInt32, L"EUInt32"},
    {EUInt40, L"EUInt40"},
    {EUInt48, L"EUInt48"},
    {EUInt56, L"EUInt56"},
    {EUInt64, L"EUInt64"},
    {EInt8, L"EInt8"},
    {EInt16, L"EInt16"},
    {EInt24, L"EInt24"},
    {EInt32, L"EInt32"},
    {EInt40, L"EInt40"},
    {EInt48, L"EInt48"},
    {EInt56, L"EInt56"},
    {EInt64, L"EInt64"},
    {EIndex8, L"EIndex8"},
    {EIndex16, L"EIndex16"},
    {EIndex24, L"EIndex24"},
    {EIndex32, L"EIndex32"},
    {EFloat, L"EFloat"},
    {EDouble, L"EDouble"},
    {EEnum8, L"EEnum8"},
    {EEnum16, L"EEnum16"},
    {EEnum24, L"EEnum24"},
    {EEnum32, L"EEnum32"},
    {EBitEnum8, L"EBitEnum8"},
    {EBitEnum16, L"EBitEnum16"},
    {EBitEnum24, L"EBitEnum24"},
    {EBitEnum32, L"EBitEnum32"},
    {EPackedAscii, L"EPackedAscii"},
    {EAscii, L"EAscii"},
    {EBitString, L"EBitString"},
    {EDate, L"EDate"},
    {ETime, L"ETime"},
    {EFFOctet, L"EFFOctet"},
    {EFFVisible, L"EFFVisible"},
    {EFFTimeValue, L"EFFTimeValue"},
    {EFFDateAndTime, L"EFFDateAndTime"},
    {EFFDuration, L"EFFDuration"},
    {EFFValueArray, L"EFFValueArray"},
    {EBoolean, L"EBoolean"},
};

constexpr TypeName kParameterKindNames[] = {
    {EPrimitive, L"EPrimitive"},
    {EReferenceArray, L"EReferenceArray"},
    {EValueStruct, L"EValueStruct"},
    {EReferenceStruct, L"EReferenceStruct"},
};

// Linear search in which end points one past the last entry; the first match wins, and a code not
// found gives the caller's own fallback text.
const wchar_t* NameOf(const TypeName* begin, const TypeName* end, std::int32_t code, const wchar_t* unknown) {
    for (const TypeName* entry = begin; entry != end; ++entry)
        if (entry->code == code)
            return entry->name;
    return unknown;
}

// This test and the index, enum and bit-enum tests below compare ranges, so a code inserted
// between two bounds would be classed with that family.
bool IsNumericCode(std::int32_t type) {
    return (type >= EUInt8 && type <= EUInt32) || (type >= EInt8 && type <= EInt32) || type == EFloat ||
           type == EDouble;
}
bool IsIndexCode(std::int32_t type) {
    return type >= EIndex8 && type <= EIndex32;
}
bool IsEnumCode(std::int32_t type) {
    return type >= EEnum8 && type <= EEnum32;
}
bool IsBitEnumCode(std::int32_t type) {
    return type >= EBitEnum8 && type <= EBitEnum32;
}
// EBitString counts as text here, although AddParameterControl does not name it among the types
// that get a control.
bool IsStringCode(std::int32_t type) {
    return type == EPackedAscii || type == EAscii || type == EBitString;
}

// Any handling other than the three known ones is reported as none.
const wchar_t* HandlingName(std::int32_t handling) {
    switch (handling) {
    case CPrimitiveParameter::kReadOnly:
        return L"ParameterHandlingRead";
    case CPrimitiveParameter::kWriteOnly:
        return L"ParameterHandlingWrite";
    case CPrimitiveParameter::kReadWrite:
        return L"ParameterHandlingBoth";
    default:
        return L"ParameterHandlingNone";
    }
}

// Only 1 and 2 have a meaning of their own; every other class, unknown ones included, is shown as
// ok.
const wchar_t* BitStatusName(std::int32_t statusClass) {
    return statusClass == 1 ? L"warning" : statusClass == 2 ? L"error" : L"ok";
}

// "%4d%4d%4d%4d" of the local time of day, to the whole second.
std::wstring TimeOfDay(std::int64_t millisecondsSinceEpoch) {
    // The division drops the milliseconds: 45296789 becomes 45296 seconds, which is 12:34:56 where
    // local time equals UTC.
    const std::time_t seconds = static_cast<std::time_t>(millisecondsSinceEpoch / 1000);
    std::tm local{};
    // Fills the local struct, whereas localtime would return a static buffer shared between
    // threads.
    localtime_r(&seconds, &local);
    // Each field is padded with blanks to four places, so 12:34:56 takes sixteen characters; the
    // fourth field is a constant 0.
    return SafeFormat(L"%4d%4d%4d%4d", local.tm_hour, local.tm_min, local.tm_sec, 0);
}

// A parameter that is not primitive, or has no value wrapper, counts as unmodified.
bool IsModified(CParameterBase& parameter) {
    CPrimitiveParameter* primitive = parameter.AsPrimitive();
    CValueWrapper* wrapper = primitive ? primitive->GetValueWrapper() : nullptr;
    return wrapper != nullptr && !wrapper->IsUnchanged();
}

} // namespace

std::wstring CParameterDescriptionBuilder::DisplayText(CParameterBase& parameter) {
    // Structures and arrays have no single value to show, so their text is empty.
    if (!parameter.AsPrimitive())
        return L"";
    // A device's text may hold characters no document carries; they show as
    // U+FFFD while the data set keeps them.
    return ShownAsXmlText(Terminated(parameter.GetEngineeringValue()));
}

std::wstring CParameterDescriptionBuilder::ParameterTypeToString(std::int32_t kind) {
    return NameOf(std::begin(kParameterKindNames), std::end(kParameterKindNames), kind,
                  L"EUnspecifiedParameterType");
}

std::wstring CParameterDescriptionBuilder::ValueTypeToString(std::int32_t valueType) {
    return NameOf(std::begin(kValueTypeNames), std::end(kValueTypeNames), valueType, L"EUnknownValueType");
}

// A missing data set counts as offline.
bool CParameterDescriptionBuilder::IsOnline() const {
    return m_dataSet != nullptr && m_dataSet->IsOnline();
}

// The limit is multiplied in 64 bits: 3000000 seconds are 3000000000 milliseconds, more than 32
// signed bits hold. A change time ahead of the clock gives a negative age and is not too old.
bool CParameterDescriptionBuilder::IsValueTooOld(const CParameterBase& parameter) const {
    // Older than the limit to the millisecond: one told 10.001 s ago is too old, one told 9.999 s ago is not.
    return CParameterBase::Now() - parameter.GetChangeTime() > std::int64_t{m_maxValueAge} * 1000;
}

bool CParameterDescriptionBuilder::ShowsDevicesValue(CParameterBase& parameter) const {
    // Offline there is no device value to lag behind, so age, availability and unit are not looked
    // at.
    if (!IsOnline())
        return true;
    CPrimitiveParameter* primitive = parameter.AsPrimitive();
    // A parameter that is not primitive is judged by its age alone. For a primitive one the unit
    // is checked through ShowsDevicesUnit, which calls this method again for the unit parameter,
    // so unit relations must not form a circle.
    return (!primitive || (primitive->IsAvailable() && ShowsDevicesUnit(*primitive))) &&
           !IsValueTooOld(parameter);
}

bool CParameterDescriptionBuilder::ShowsDevicesUnit(const CPrimitiveParameter& parameter) const {
    CPrimitiveParameter* unit = parameter.GetUnitRelation();
    // Without a unit parameter the number cannot be misread through a stale unit. This also ends
    // the recursion.
    if (!unit)
        return true;
    // One answer for the unit: a number in it is the device's only while the
    // unit is, and while the set shows the unit the device is known to hold.
    return ShowsDevicesValue(*unit) && (!m_ledger || m_ledger->ShowsUnitHeld(parameter.GetId()));
}

bool CParameterDescriptionBuilder::ShowsDevicesValue(std::int32_t parameterId) {
    // The id is checked before the lookup. A missing data set or an unknown id gives false,
    // although the overload above answers true for a known parameter when offline.
    CParameterBase* parameter =
        m_dataSet && m_dataSet->HasParameter(parameterId) ? m_dataSet->GetParameter(parameterId) : nullptr;
    return parameter && ShowsDevicesValue(*parameter);
}

std::wstring CParameterDescriptionBuilder::GetParameterDescription(std::uint32_t parameterId, bool editable) {
    // A failure caught while describing ends in the empty description below, so the caller does
    // not get a half-filled element.
    try {
        if (!m_dataSet)
            return kEmptyDescription;
        CParameterBase* parameter = m_dataSet->GetParameter(static_cast<std::int32_t>(parameterId));
        if (!parameter)
            return kEmptyDescription;
        XmlDocument document;
        document.LoadXml(kTemplate);
        const XmlNode element = document.SelectSingleNode(L"//ControlData");
        // Must run before the two changes below, which lower values it may have written.
        DescribeParameter(element, *parameter);
        // Can only take editing away: with editable true, a read-only parameter keeps the 0 it got
        // in DescribePrimitivePart.
        if (!editable)
            element.SetAttribute(L"enabled", L"0");
        // The value stays in the description; only the attribute tells that it is not the device's
        // present one.
        if (!ShowsDevicesValue(*parameter))
            element.SetAttribute(L"available", L"0");
        return document.Xml();
    }
    ZELMAR_CATCH_AND_LOG(L"CParameterDescriptionBuilder::GetParameterDescription", L"")
    return kEmptyDescription;
}

std::wstring CParameterDescriptionBuilder::GetParameterDescriptionAndKind(std::uint32_t parameterId,
                                                                          std::int32_t& kind) {
    // Set first, so the caller has a defined kind even without a data set or for an unknown
    // parameter.
    kind = kCustom;
    if (m_dataSet) {
        CParameterBase* parameter = m_dataSet->GetParameter(static_cast<std::int32_t>(parameterId));
        if (parameter)
            kind = GetDescriptionKind(*parameter);
    }
    // The kind is requested together with an editable description; a read-only parameter still
    // comes out disabled.
    return GetParameterDescription(parameterId, true);
}

std::int32_t CParameterDescriptionBuilder::GetDescriptionKind(CParameterBase& parameter) {
    const std::int32_t parameterKind = parameter.GetKind();
    // The known kinds that are not primitive share one descriptor. The upper bound relies on
    // EReferenceStruct being the highest kind, and values outside the range fall to kCustom.
    if (parameterKind != EPrimitive)
        return parameterKind >= 0 && parameterKind <= EReferenceStruct ? kStructured : kCustom;
    // Relies on kind EPrimitive coming only with a parameter whose AsPrimitive is not null.
    CPrimitiveParameter* primitive = parameter.AsPrimitive();
    const std::int32_t type = primitive->GetValueType();
    if (IsNumericCode(type))
        return kNumeric;
    if (IsStringCode(type))
        return kText;
    // Index and enum types both select one entry, so they share a kind although
    // DescribeValueTypePart fills them differently.
    if (IsIndexCode(type) || IsEnumCode(type))
        return kChoice;
    if (IsBitEnumCode(type))
        return kBits;
    if (type == EDate || type == ETime)
        return kDateTime;
    // Types that no test above claims are decided there.
    return GetCustomDescriptionKind(*primitive);
}

void CParameterDescriptionBuilder::DescribeParameter(const XmlNode& element, CParameterBase& parameter) {
    // Comes first because the primitive part may replace what it writes, such as the value of a
    // date.
    DescribeCommonPart(element, parameter);
    element.SetAttribute(L"parameterType", ParameterTypeToString(parameter.GetKind()));
    if (CPrimitiveParameter* primitive = parameter.AsPrimitive();
        primitive && parameter.GetKind() == EPrimitive)
        DescribePrimitivePart(element, *primitive);
}

void CParameterDescriptionBuilder::DescribeCommonPart(const XmlNode& element, CParameterBase& parameter) {
    // The id is written unsigned, as AddParameterControl does for its tag; an id of -1 would read
    // 4294967295 in both places.
    const std::wstring id = std::to_wstring(static_cast<std::uint32_t>(parameter.GetId()));
    element.SetAttribute(L"tag", id);
    element.SetAttribute(L"parameterID", id);
    element.SetAttribute(L"name", parameter.GetName());
    element.SetAttribute(L"label", GetLanguageText(parameter.GetLabel()));
    element.SetAttribute(L"value", DisplayText(parameter));
    element.SetAttribute(L"unit", parameter.AsPrimitive() ? parameter.GetUnit() : L"");
    // Without a help key there is no tooltip attribute at all, rather than an empty one.
    if (!parameter.GetHelp().empty())
        element.SetAttribute(L"tooltip", GetLanguageText(parameter.GetHelp()));
    element.SetAttribute(L"modified", IsModified(parameter) ? L"1" : L"0");
    element.SetAttribute(L"timestamp", TimeOfDay(parameter.GetChangeTime()));
}

void CParameterDescriptionBuilder::DescribePrimitivePart(const XmlNode& element,
                                                         CPrimitiveParameter& parameter) {
    // Refreshing is claimed only for a dynamic parameter in an online set; otherwise the attribute
    // is missing.
    if (parameter.IsDynamic() && IsOnline())
        element.SetAttribute(L"refreshing", L"1");
    element.SetAttribute(L"handling", HandlingName(parameter.GetHandling()));
    // Applies whatever the caller passed as editable, since that flag is looked at later and never
    // raises enabled.
    if (parameter.GetHandling() == CPrimitiveParameter::kReadOnly)
        element.SetAttribute(L"enabled", L"0");
    element.SetAttribute(L"visible", parameter.IsVisible() ? L"1" : L"0");
    element.SetAttribute(L"valueType", ValueTypeToString(parameter.GetValueType()));
    // A stored value a typed write would refuse (a device's answer, say) is
    // shown as it is, with the refusal beside it.
    // A value that cannot even be read is no value a write gave; the rest of
    // the description still shows.
    if (const std::optional<std::wstring> refusal = parameter.StoredValueRefusal())
        element.SetAttribute(L"semanticError", *refusal);
    // The value type's part precedes the custom part, which therefore sees the finished element
    // and has the last word on its attributes.
    DescribeValueTypePart(element, parameter);
    DescribeCustomPart(parameter, element);
}

// Chooses by type code and then casts to the matching class. Where code and class disagree the
// type's details are left out, while the rest of the description stands.
void CParameterDescriptionBuilder::DescribeValueTypePart(const XmlNode& element,
                                                         CPrimitiveParameter& parameter) {
    const std::int32_t type = parameter.GetValueType();
    if (IsNumericCode(type)) {
        auto* numeric = dynamic_cast<CNumericParameter*>(&parameter);
        if (!numeric)
            return;
        // Read once, so the attributes and the validator carry the same limits.
        const std::wstring minimum = numeric->GetMinimumText();
        const std::wstring maximum = numeric->GetMaximumText();
        element.SetAttribute(L"min", minimum);
        element.SetAttribute(L"max", maximum);
        // A whole-number type also counts as floating when its display format contains a small f:
        // EUInt16 with the format %.1f passes kind 1 and gets the numericRange_double validator.
        const bool floating = type == EFloat || type == EDouble ||
                              numeric->GetOptions().GetDisplayFormat().find(L'f') != std::wstring::npos;
        CLayoutDescriptionWriter::WriteValidator(element, floating ? 1 : 0, minimum, maximum);
    } else if (IsIndexCode(type)) {
        // No index parameter of this system refers to an index array; the value selects.
        element.SetAttribute(L"selectedIndex", std::to_wstring(parameter.GetValueWrapper()->GetUInt32()));
    } else if (IsEnumCode(type)) {
        auto* enumeration = dynamic_cast<CEnumParameter*>(&parameter);
        if (!enumeration)
            return;
        // Defined entries come first and an undefined value is added behind them: with entries 0,
        // 1 and 2 and a stored 7, a fourth choice with tag 7 follows.
        for (const auto& entry : enumeration->GetPossibleValues())
            CLayoutDescriptionWriter::AppendChoice(element, GetLanguageText(entry->GetLabelKey()),
                                                   std::to_wstring(entry->GetValue()));
        // The value without entry gets a choice of its own, or the field would show nothing.
        if (const std::uint32_t value = UnsignedValue::Read(*parameter.GetValueWrapper());
            !enumeration->IsValueDefined(value))
            CLayoutDescriptionWriter::AppendChoice(element, UnknownValueText(value), std::to_wstring(value));
        element.SetAttribute(L"selectedIndex", std::to_wstring(enumeration->GetCurrentIndex()));
    } else if (IsBitEnumCode(type)) {
        auto* bits = dynamic_cast<CBitEnumParameter*>(&parameter);
        if (!bits)
            return;
        // Lists every defined bit, whether or not it is set in the current value.
        for (const auto& bit : bits->GetBits()) {
            // An empty key gives an empty tooltip without a text lookup.
            const std::wstring tooltip = bit->GetHelpKey().empty() ? L"" : GetLanguageText(bit->GetHelpKey());
            CLayoutDescriptionWriter::AppendBitEnumerator(element, GetLanguageText(bit->GetLabelKey()),
                                                          bit->GetValue(), tooltip,
                                                          BitStatusName(bit->GetStatusClass()));
        }
    } else if (IsStringCode(type)) {
        // Gives the text field its length; the validator is written for numeric types only.
        if (auto* text = dynamic_cast<CStringParameter*>(&parameter))
            element.SetAttribute(L"stringLength",
                                 std::to_wstring(static_cast<std::uint32_t>(text->GetLength())));
    } else if (type == EDate) {
        // Replaces the display text that DescribeCommonPart wrote with a fixed year-month-day
        // form: 7 March 2024 becomes 2024-03-07. ETime has no branch here and keeps its display
        // text.
        CValueWrapper* date = parameter.GetValueWrapper();
        element.SetAttribute(
            L"value", SafeFormat(L"%04d-%02d-%02d", date->GetYear(), date->GetMonth(), date->GetDay()));
    }
}
