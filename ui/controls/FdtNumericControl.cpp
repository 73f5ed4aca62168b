/*
 * Filters keystrokes and checks text against one numeric value type. SetValueType picks a table
 * row, which fixes the kind of number, the length limit and the range check; SetEditFormat adds
 * digit limits from the layout. OnChar builds the text as it would stand after the key and lets
 * FitsFormat judge it, while CheckText hands text to the range check. Until a value type is known,
 * OnChar lets every character through, whatever edit format was set.
 */
#include "ui/controls/FdtNumericControl.h"

#include "platform/windowing/Window.h"
#include "platform/windowing/controls/EditControl.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ValidatorFactory.h"
#include "ui/controls/Validators.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/text/Conversions.h"
#include "ui/text/NumberReader.h"
#include "ui/text/StringUtilities.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <regex>
#include <string_view>

namespace {

struct ValueType {
    std::wstring_view name;
    CFdtNumericControl::Kind kind;
    NumberType type;
    // Counted in characters with the sign: 4 for EInt8 fits "-128", 8 for EUInt24 fits "16777215".
    std::size_t maximumLength;
};

constexpr ValueType kValueTypes[] = {
    {L"EUInt8", CFdtNumericControl::kUnsigned, NumberType::UInt8, 3},
    {L"EUInt16", CFdtNumericControl::kUnsigned, NumberType::UInt16, 5},
    {L"EUInt24", CFdtNumericControl::kUnsigned, NumberType::UInt24, 8},
    {L"EUInt32", CFdtNumericControl::kUnsigned, NumberType::UInt32, 10},
    {L"EInt8", CFdtNumericControl::kSigned, NumberType::Int8, 4},
    {L"EInt16", CFdtNumericControl::kSigned, NumberType::Int16, 6},
    {L"EInt24", CFdtNumericControl::kSigned, NumberType::Int24, 9},
    {L"EInt32", CFdtNumericControl::kSigned, NumberType::Int32, 11},
    {L"EFloat", CFdtNumericControl::kFloating, NumberType::Float, 40},
    {L"EDouble", CFdtNumericControl::kFloating, NumberType::Double, 310},
};

// The digits of a text in the form of a number, or of its beginning ("-",
// "1.", "1e-"); none for any other text.
struct Digits {
    std::size_t integer = 0;
    std::size_t decimals = 0;
};

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// Walks the text once from the left and succeeds only if the walk reaches the end. With floating
// and sign set, "-12.5e3" gives 2 integer digits and 1 decimal; the exponent's digits are not
// counted. Without floating, "1.5" stops at the point and gives none.
std::optional<Digits> DigitsOf(const std::wstring& text, bool floating, bool sign) {
    Digits digits;
    std::size_t at = 0;
    if (sign && at < text.size() && text[at] == L'-')
        ++at;
    for (; at < text.size() && IsDigit(text[at]); ++at)
        ++digits.integer;
    if (floating && at < text.size() && text[at] == L'.')
        for (++at; at < text.size() && IsDigit(text[at]); ++at)
            ++digits.decimals;
    // An exponent needs a digit before it: "5e" passes as a beginning, "e5" does not.
    if (floating && digits.integer + digits.decimals > 0 && at < text.size() &&
        (text[at] == L'e' || text[at] == L'E')) {
        ++at;
        if (at < text.size() && text[at] == L'-')
            ++at;
        while (at < text.size() && IsDigit(text[at]))
            ++at;
    }
    if (at != text.size())
        return std::nullopt;
    return digits;
}

// A missing or empty group gives 0, which FitsFormat reads as no limit. A conversion error goes on
// to the caller.
std::size_t ToWidth(const std::wssub_match& group) {
    return group.matched && group.length() > 0 ? CConversions::to_uint(group.str().c_str(), 10) : 0;
}

} // namespace

CFdtNumericControl::CFdtNumericControl(ULONG controlId, IApplicationView* view, IUIController* controller,
                                       bool iconTooltips)
    : CFdtTextControl(controlId, view, controller, iconTooltips) {}

// "%5.2f" sets an integer part of 5 and a precision of 2; "%.3f" sets the precision alone and
// leaves the integer part's limit as it was.
void CFdtNumericControl::SetEditFormat(const std::wstring& format) {
    static const std::wregex floating(LR"(^%(\d*)(?:\.(\d+))?f$)");
    static const std::wregex integer(LR"(^%(\d*)d$)");
    std::wsmatch match;
    try {
        if (std::regex_match(format, match, floating)) {
            // Set before the widths are read, so a width that cannot be converted still leaves the
            // new format in force.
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

// Kind, length and check change together, so a known kind comes with a length limit that is not
// zero.
void CFdtNumericControl::SetValueType(const std::wstring& valueType) {
    for (const ValueType& type : kValueTypes) {
        if (type.name != valueType)
            continue;
        m_valueKind = type.kind;
        m_maximumLength = type.maximumLength;
        ITextResource* texts = CValidatorFactory::GetInstance().CurrentTexts();
        // The bounds travel as double, which holds every 32-bit integer exactly, so the casts
        // below lose nothing.
        const double minimum = CNumberReader::Minimum(type.type);
        const double maximum = CNumberReader::Maximum(type.type);
        if (type.kind == kFloating)
            m_typeCheck = std::make_unique<CValidatorNumericRange_double>(minimum, maximum, texts, type.type);
        else if (type.kind == kUnsigned)
            m_typeCheck = std::make_unique<CValidatorNumericRangeUnsigned>(
                0, static_cast<std::uint64_t>(maximum), 0, texts);
        else
            m_typeCheck = std::make_unique<CValidatorNumericRange>(
                static_cast<std::int64_t>(minimum), static_cast<std::int64_t>(maximum), 0, texts);
        return;
    }
}

void CFdtNumericControl::UpdateFromControlData(const XmlNode& controlData) {
    const std::wstring value =
        CStringUtilities::Trim(CGlobalUtilities::GetNodeValue(controlData, L"./@value", L""));
    // The trimmed value goes back into the data before the base class gets that same data. Data
    // without a valueType keeps the earlier type and its check.
    CGlobalUtilities::SetAttributeValue(controlData, L"", L"value", value);
    CFdtTextControl::UpdateFromControlData(controlData);
    if (const auto valueType = controlData.GetAttribute(L"valueType"))
        SetValueType(*valueType);
}

bool CFdtNumericControl::OnChar(wchar_t c) {
    // Control characters such as backspace (8) arrive here too and must pass, or editing would
    // stop working.
    if (c < 32 || m_valueKind == kNone)
        return true;
    const HWND edit = EditWindow();
    DWORD from = 0;
    DWORD to = 0;
    ::SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    // The edit window has not taken the character yet, so the result is built here: "123" with the
    // 2 selected and the key 9 gives "193".
    std::wstring candidate = Text();
    // erase and insert throw for a start beyond the end of the string, so both ends are held
    // within the text.
    from = std::min<DWORD>(from, static_cast<DWORD>(candidate.size()));
    to = std::clamp<DWORD>(to, from, static_cast<DWORD>(candidate.size()));
    candidate.erase(from, to - from);
    return FitsFormat(candidate.insert(from, 1, c));
}

bool CFdtNumericControl::FitsFormat(const std::wstring& candidate) const {
    // A minus is part of the form unless the type is unsigned; there "-5" counts as no number and
    // passes on to the check.
    const std::optional<Digits> digits =
        DigitsOf(candidate, m_valueKind == kFloating, m_valueKind != kUnsigned);
    // What is no number passes, for the check to name.
    if (!digits)
        return true;
    // Length is no range test: for EUInt8 "1234" is refused here, while "999" passes and is left
    // to the check.
    if (candidate.size() > m_maximumLength)
        return false;
    // The sign is not counted: with a width of 3, "-123" still fits.
    if (m_editFormat == kInteger && m_integerWidth != 0 && digits->integer > m_integerWidth)
        return false;
    if (m_editFormat == kFloating) {
        if (m_integerPartWidth != 0 && digits->integer > m_integerPartWidth)
            return false;
        // With a precision of 2, "12.345" has three decimals and is refused.
        if (m_precision != 0 && digits->decimals > m_precision)
            return false;
    }
    return true;
}

// Empty text is accepted without running the check, and message stays as the caller passed it.
bool CFdtNumericControl::CheckText(const std::wstring& text, std::wstring& message) {
    // An empty field is the DTM's to judge.
    return text.empty() || Accepts(m_typeCheck.get(), text, message);
}
