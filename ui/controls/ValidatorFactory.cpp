/*
 * Turns the Validator child of an XML element into a range check, choosing by its type attribute.
 * The two built-in types read their bounds from attributes; other types go to the custom factory
 * registered last. Built-in validators get m_currentTexts instead of a registered source, so each
 * message is fetched from whichever source is registered at that moment, or from default texts
 * when there is none.
 */
#include "ui/controls/ValidatorFactory.h"

#include "platform/xml/XmlNode.h"
#include "ui/controls/Validators.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/framework/TextProvider.h"
#include "ui/text/Conversions.h"

#include <array>
#include <exception>
#include <limits>
#include <string_view>

namespace {

constexpr std::array<std::wstring_view, 8> kUnsignedTypes = {L"EUInt8",  L"EUInt16", L"EUInt24", L"EUInt32",
                                                             L"EUInt40", L"EUInt48", L"EUInt56", L"EUInt64"};

bool IsUnsigned(const std::wstring& valueType) {
    for (std::wstring_view name : kUnsignedTypes)
        if (valueType == name)
            return true;
    return false;
}

// An absent attribute and an empty one both arrive as empty text and take the fallback; other text
// is converted, and a conversion error passes on to CreateValidator. With max 100 and no min, an
// unsigned range runs from 0 to 100.
template <class Number, class Convert>
Number Bound(const std::wstring& text, Number fallback, Convert convert) {
    return text.empty() ? fallback : convert(text.c_str());
}

std::unique_ptr<IValidator> CreateIntegerRange(const XmlNode& validator, ITextResource* texts) {
    const std::wstring min = CGlobalUtilities::GetNodeValue(validator, L"./@min", L"");
    const std::wstring max = CGlobalUtilities::GetNodeValue(validator, L"./@max", L"");
    const std::wstring step = CGlobalUtilities::GetNodeValue(validator, L"./@step", L"");
    // The value type stands on the element around the Validator. A type not in kUnsignedTypes, or
    // none at all, gets the signed check.
    const std::wstring valueType = CGlobalUtilities::GetNodeValue(validator, L"../@valueType", L"");
    if (IsUnsigned(valueType)) {
        using Limits = std::numeric_limits<std::uint64_t>;
        const auto convert = [](const wchar_t* text) { return CConversions::to_uint64(text); };
        return std::make_unique<CValidatorNumericRangeUnsigned>(
            Bound(min, Limits::min(), convert), Bound(max, Limits::max(), convert),
            Bound(step, std::uint64_t{0}, convert), texts);
    }
    using Limits = std::numeric_limits<std::int64_t>;
    const auto convert = [](const wchar_t* text) { return CConversions::to_int64(text); };
    return std::make_unique<CValidatorNumericRange>(Bound(min, Limits::min(), convert),
                                                    Bound(max, Limits::max(), convert),
                                                    Bound(step, std::int64_t{0}, convert), texts);
}

std::unique_ptr<IValidator> CreateFloatingRange(const XmlNode& validator, ITextResource* texts) {
    using Limits = std::numeric_limits<double>;
    const auto convert = [](const wchar_t* text) { return CConversions::to_double(text); };
    // A single-precision value loses what underflows or overflows in it: read
    // as one, such a text is refused with the range of the parameter.
    const NumberType type = CGlobalUtilities::GetNodeValue(validator, L"../@valueType", L"") == L"EFloat"
                                ? NumberType::Float
                                : NumberType::Double;
    // Infinite fallbacks lie beyond the limits of both number types, so an open side refuses no
    // finite value and shows the type's own limit in messages.
    return std::make_unique<CValidatorNumericRange_double>(
        Bound(CGlobalUtilities::GetNodeValue(validator, L"./@min", L""), -Limits::infinity(), convert),
        Bound(CGlobalUtilities::GetNodeValue(validator, L"./@max", L""), Limits::infinity(), convert), texts,
        type);
}

} // namespace

CValidatorFactory& CValidatorFactory::GetInstance() {
    // Made on first use. A registration handle points into it and must be gone before it is
    // destroyed at program end.
    static CValidatorFactory factory;
    return factory;
}

std::unique_ptr<IValidator> CValidatorFactory::CreateValidator(const XmlNode& element) const {
    if (!element)
        return nullptr;
    const XmlNode validator = element.SelectSingleNode(L"./Validator");
    if (!validator)
        return nullptr;
    const std::wstring type = CGlobalUtilities::GetNodeValue(validator, L"./@type", L"");
    // A bound that does not convert gives no validator, without asking the custom factory. The
    // custom call stands outside the try, so its exceptions reach the caller.
    try {
        if (type == L"numericRange")
            return CreateIntegerRange(validator, &m_currentTexts);
        if (type == L"numericRange_double")
            return CreateFloatingRange(validator, &m_currentTexts);
    } catch (const std::exception&) {
        return nullptr;
    }
    ICustomValidatorFactory* custom = m_custom.Current();
    return custom ? custom->CreateValidator(element) : nullptr;
}

// Without a source the key itself is shown, marked: abc becomes ##abc.
std::wstring CValidatorFactory::CCurrentTexts::GetText(const std::wstring& key) {
    ITextResource* texts = m_texts.Current();
    return texts ? texts->GetText(key) : L"##" + key;
}

std::wstring CValidatorFactory::CCurrentTexts::GetText(LONG id) {
    ITextResource* texts = m_texts.Current();
    return texts ? texts->GetText(id) : CTextProvider::GetDefaultText(id);
}
