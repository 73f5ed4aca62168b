#include "ui/controls/FdtNumericControl.h"

#include "platform/windowing/Window.h"
#include "platform/windowing/controls/EditControl.h"
#include "platform/xml/XmlNode.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/text/Conversions.h"
#include "ui/text/StringUtilities.h"

#include <algorithm>
#include <cwctype>
#include <exception>
#include <string_view>

namespace {

struct ValueType {
    std::wstring_view name;
    int kind;
    const wchar_t* pattern;
    bool anchored; // integer patterns must match the whole text; floating ones are searched
    std::size_t maximumLength;
    double minimum;
    double maximum;
};

constexpr const wchar_t* kUnsignedPattern = LR"(^(\d+)$)";
constexpr const wchar_t* kSignedPattern = LR"(^-?(\d+)$)";

// The exact limits of each type.
constexpr ValueType kValueTypes[] = {
    {L"EUInt8", 13, kUnsignedPattern, true, 3, 0, 255},
    {L"EUInt16", 13, kUnsignedPattern, true, 5, 0, 65535},
    {L"EUInt24", 13, kUnsignedPattern, true, 8, 0, 16777215},
    {L"EUInt32", 13, kUnsignedPattern, true, 10, 0, 4294967295.0},
    {L"EInt8", 12, kSignedPattern, true, 4, -128, 127},
    {L"EInt16", 12, kSignedPattern, true, 6, -32768, 32767},
    {L"EInt24", 12, kSignedPattern, true, 9, -8388608, 8388607},
    {L"EInt32", 12, kSignedPattern, true, 11, -2147483648.0, 2147483647},
    {L"EFloat", 10, LR"(-?(\d+)(?:\.(\d+))?(?:[eE]-?\d?\d)?)", false, 40, -3.4e38, 3.4e38},
    {L"EDouble", 10, LR"(-?(\d+)(?:\.(\d+))?(?:[eE]-?\d?\d?\d)?)", false, 310, -1.7e308, 1.7e308},
};

std::size_t Width(const std::wssub_match& group) {
    return group.matched ? static_cast<std::size_t>(group.length()) : 0;
}

std::size_t ToWidth(const std::wssub_match& group) {
    return group.matched && group.length() > 0 ? CConversions::to_uint(group.str().c_str(), 10) : 0;
}

} // namespace

CFdtNumericControl::CFdtNumericControl(ULONG controlId, IApplicationView* view, IUIController* controller,
                                       bool iconTooltips)
    : CFdtTextControl(controlId, view, controller, iconTooltips) {}

void CFdtNumericControl::SetEditFormat(const std::wstring& format) {
    static const std::wregex floating(LR"(^%(\d*)(?:\.(\d+))?f$)");
    static const std::wregex integer(LR"(^%(\d*)d$)");
    std::wsmatch match;
    try {
        if (std::regex_match(format, match, floating)) {
            m_editFormat = kFloating;
            if (match[1].length() > 0)
                m_integerPartWidth = ToWidth(match[1]);
            if (match[2].length() > 0)
                m_precision = ToWidth(match[2]);
        } else if (std::regex_match(format, match, integer)) {
            m_editFormat = kInteger;
            if (match[1].length() > 0)
                m_integerWidth = ToWidth(match[1]);
        }
    } catch (const std::exception&) {
        // A width beyond any number keeps the limit it had.
    }
}

void CFdtNumericControl::SetValueType(const std::wstring& valueType) {
    for (const ValueType& type : kValueTypes) {
        if (type.name != valueType)
            continue;
        m_valueKind = type.kind;
        m_pattern = std::wregex(type.pattern);
        m_anchored = type.anchored;
        m_maximumLength = type.maximumLength;
        m_minimum = type.minimum;
        m_maximum = type.maximum;
        return;
    }
}

void CFdtNumericControl::UpdateFromControlData(const XmlNode& controlData) {
    const std::wstring value = CStringUtilities::Trim(CGlobalUtilities::GetNodeValue(controlData, L"./@value", L""));
    CGlobalUtilities::SetAttributeValue(controlData, L"", L"value", value);
    CFdtTextControl::UpdateFromControlData(controlData);
    if (const auto valueType = controlData.GetAttribute(L"valueType"))
        SetValueType(*valueType);
}

bool CFdtNumericControl::OnChar(wchar_t c) {
    if (c < 32)
        return true;
    const HWND edit = EditWindow();
    DWORD from = 0;
    DWORD to = 0;
    ::SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    std::wstring base = Text();
    from = std::min<DWORD>(from, static_cast<DWORD>(base.size()));
    to = std::clamp<DWORD>(to, from, static_cast<DWORD>(base.size()));
    base.erase(from, to - from);
    if (AcceptPartialInput(base, c))
        return true;
    return CheckCandidate(base.insert(from, 1, c));
}

bool CFdtNumericControl::AcceptPartialInput(const std::wstring& base, wchar_t c) const {
    std::wstring upper = base;
    for (wchar_t& character : upper)
        character = static_cast<wchar_t>(std::towupper(character));
    const bool signedKind = m_valueKind == kFloating || m_valueKind == kSigned;
    if (signedKind && c == L'-' && upper.empty())
        return true;
    if (m_valueKind != kFloating)
        return false;
    if ((c == L'e' || c == L'E') && upper.find(L'E') == std::wstring::npos)
        return true;
    return c == L'-' && !upper.empty() && upper.back() == L'E';
}

bool CFdtNumericControl::CheckCandidate(const std::wstring& candidate) const {
    if (candidate.size() > m_maximumLength)
        return false;
    std::wsmatch match;
    const bool found = m_anchored ? std::regex_match(candidate, match, m_pattern)
                                  : std::regex_search(candidate, match, m_pattern);
    if (!found)
        return false;
    if (m_editFormat == kInteger && m_integerWidth != 0 && Width(match[1]) > m_integerWidth)
        return false;
    if (m_editFormat == kFloating) {
        if (m_integerPartWidth != 0 && Width(match[1]) > m_integerPartWidth)
            return false;
        if (match.size() > 2 && m_precision != 0 && Width(match[2]) > m_precision)
            return false;
    }
    try {
        const double value = CConversions::to_double(candidate.c_str());
        return value >= m_minimum && value <= m_maximum;
    } catch (const std::exception&) {
        return false;
    }
}
