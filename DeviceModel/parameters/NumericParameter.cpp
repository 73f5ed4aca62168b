/*
 * Turns stored numbers into the text a user sees and typed text back into stored numbers, within
 * configured ranges and the limits of the value type. For display, the wrapper's number is
 * multiplied by the factor and laid out by the display format. For input, the text is parsed,
 * scaled to stored units, tested against the ranges and the type, and only then given to
 * StoreValue, which the typed subclass implements through its wrapper. Both paths read the
 * parameter's own options. The subclass constructor attaches the wrapper, so the value can be used
 * only once the object is fully built.
 */
#include "DeviceModel/parameters/NumericParameter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/TerminatedText.h"
#include "platform/system/SafeFormat.h"
#include "ui/text/Conversions.h"
#include "ui/text/NumberReader.h"

namespace {

constexpr wchar_t kOutOfRangeKey[] = L"EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE";
constexpr wchar_t kInvalidFormatKey[] = L"EDMERROR_INVALID_NUMBER_FORMAT";
constexpr wchar_t kDecimalCommaKey[] = L"EDMERROR_DECIMAL_COMMA";
constexpr wchar_t kTooSmallKey[] = L"EDMERROR_VALUE_TOO_SMALL";

// Limits in stored units, inclusive at both ends, for one value type.
struct NaturalRange {
    std::int32_t valueType;
    double minimum;
    double maximum;
};

// The integer limits are exact as doubles, which hold every whole number up to 2^53, so comparing
// with them loses nothing. The 24-bit types need entries of their own because std::numeric_limits
// knows no such width.
constexpr NaturalRange kNaturalRanges[] = {
    {EUInt8, 0.0, 255.0},
    {EUInt16, 0.0, 65535.0},
    {EUInt24, 0.0, 16777215.0},
    {EUInt32, 0.0, 4294967295.0},
    {EInt8, -128.0, 127.0},
    {EInt16, -32768.0, 32767.0},
    {EInt24, -8388608.0, 8388607.0},
    {EInt32, -2147483648.0, 2147483647.0},
    {EFloat, -3.4028234663852886e38, 3.4028234663852886e38},
    {EDouble, -1.7976931348623157e308, 1.7976931348623157e308},
};

// Returns a reference into the constant table, so it stays valid for the whole run. A value type
// without an entry throws, so a new numeric type needs a row before its limits can be asked for.
const NaturalRange& NaturalRangeOf(std::int32_t valueType) {
    const auto* found =
        std::find_if(std::begin(kNaturalRanges), std::end(kNaturalRanges),
                     [valueType](const NaturalRange& range) { return range.valueType == valueType; });
    if (found == std::end(kNaturalRanges)) {
        throw std::logic_error("Numeric parameter of unknown value type");
    }
    return *found;
}

// Truncation toward zero to 64 bits without undefined behaviour: a NaN gives
// 0 and values beyond the 64-bit range saturate.
std::int64_t TruncateToInt64(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // As a double this literal rounds up to 2^63, one more than the largest 64-bit integer. That
    // is why the test uses >=: at equality the cast would already overflow. The next double below
    // is 2^63 - 1024, which converts exactly.
    constexpr double kLimit = 9223372036854775807.0;
    if (value >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    // -kLimit is exactly the smallest 64-bit integer, so equality gives the same result as the
    // cast would.
    if (value <= -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

// The low 32 bits of the value truncated toward zero.
std::uint32_t LowBits32(double value) {
    // The detour through a signed 64-bit integer keeps negatives defined, as casting a double of
    // -1 or less straight to unsigned is not. -1.9 becomes -1 and then 4294967295, whose low bits
    // are still -1 in any narrower signed type.
    return static_cast<std::uint32_t>(TruncateToInt64(value));
}

// The value truncated toward zero as the argument of an integer conversion:
// a 32-bit integer (unsigned when asked and not negative) while it fits, so
// that "%x" shows 32 bits, else a 64-bit one: a scaled value never wraps.
FormatArg WholeNumber(double value, bool isSigned) {
    const std::int64_t whole = TruncateToInt64(value);
    // Without the test for negatives, -1 would pass the upper comparison, which is made in 64
    // bits, and come out as 4294967295. 3000000000 leaves here as 32-bit unsigned, but with
    // isSigned set it fits neither 32-bit branch and is returned in 64 bits.
    if (!isSigned && whole >= 0 && whole <= std::numeric_limits<std::uint32_t>::max()) {
        return static_cast<std::uint32_t>(whole);
    }
    if (whole >= std::numeric_limits<std::int32_t>::min() &&
        whole <= std::numeric_limits<std::int32_t>::max()) {
        return static_cast<std::int32_t>(whole);
    }
    return whole;
}

// A format holds a conversion letter when the letter occurs after its first character.
bool Holds(const std::wstring& format, wchar_t letter) {
    // A search may start beyond the end of the string and then finds nothing, so an empty format
    // holds no letter.
    return format.find(letter, 1) != std::wstring::npos;
}

std::wstring FormatFloatingDefault(double value) {
    // Beyond a billion either way the exponent form takes over: 2500000000 shows as 2.5E+09, while
    // 1234.5 shows as 1234.50. Exactly 1e9 still gets two decimals.
    if (value > 1e9 || value < -1e9) {
        return SafeFormat(L"%G", value);
    }
    auto text = SafeFormat(L"%01.2f", value);
    // A small negative such as -0.004 rounds to zero but keeps its sign in the text. Comparing the
    // finished text catches this after the rounding has happened.
    return text == L"-0.00" ? L"0.00" : text;
}

// The display formats arrive here in lower case (CNumericOptions keeps them so).
std::wstring FormatFloatingValue(double value, const std::wstring& format) {
    // A format with g only selects the default layout; its own width and precision are not used.
    // The tests below run in order and the first letter found decides the argument, which has to
    // match the conversion: an integer for d, u and x, the double for the others.
    if (format.empty() || Holds(format, L'g')) {
        return FormatFloatingDefault(value);
    }
    if (Holds(format, L'f')) {
        return SafeFormat(format, value);
    }
    // Integer conversions truncate and do not round: 3.7 shows as 3 with "%d".
    if (Holds(format, L'd')) {
        return SafeFormat(format, WholeNumber(value, true));
    }
    if (Holds(format, L'u')) {
        return SafeFormat(format, WholeNumber(value, false));
    }
    if (Holds(format, L'x')) {
        return SafeFormat(format, WholeNumber(value, true));
    }
    return SafeFormat(format, value);
}

std::wstring FormatIntegerValue(double value, const std::wstring& format, bool isSigned) {
    // With no format the fraction is dropped, so 2.5 shows as 2.
    if (format.empty()) {
        return SafeFormat(isSigned ? L"%d" : L"%u", WholeNumber(value, isSigned));
    }
    // This branch keeps the fraction of a scaled integer: stored 5 with factor 0.5 is 2.5, and
    // "%.1f" shows it in full.
    if (Holds(format, L'f')) {
        return SafeFormat(format, value);
    }
    if (Holds(format, L'd') || Holds(format, L'x')) {
        return SafeFormat(format, WholeNumber(value, isSigned));
    }
    // The format's u outweighs the signedness of the type, so a signed parameter scaled to
    // 3000000000 is still passed as 32 bits. A negative value stays a signed argument.
    if (Holds(format, L'u')) {
        return SafeFormat(format, WholeNumber(value, false));
    }
    return SafeFormat(format, WholeNumber(value, isSigned));
}

// Whether the default's text (CConversions::to_string, "%.18g") would read
// whole as the type: the default is applied as that text would be, without
// writing and parsing it. The 18 digits give the double back exactly; an
// integer type takes neither a point, an exponent (from 1e18 on) nor, when
// unsigned, a sign.
bool ReadsAsDefault(double value, NumberType type) {
    if (!std::isfinite(value))
        return false;
    switch (type) {
    case NumberType::Float:
        // A nonzero value that becomes zero as a float is refused as too small, for example 1e-50.
        // Zero itself is let through by the first half of the test.
        return std::fabs(value) <= 3.4028234663852886e38 &&
               (value == 0.0 || static_cast<float>(value) != 0.0f);
    case NumberType::Double:
        return true;
    default:
        // std::signbit is needed because -0.0 < 0.0 is false, yet its text would carry a minus
        // sign that an unsigned type does not take.
        return value == std::trunc(value) && std::fabs(value) < 1e18 &&
               !(CNumberReader::IsUnsigned(type) && std::signbit(value));
    }
}

} // namespace

namespace {
// Tests the ASCII letters only and does not depend on the locale; other characters pass through
// unchanged.
bool IsUpperCase(wchar_t character) {
    return character >= L'A' && character <= L'Z';
}
} // namespace

void CNumericOptions::SetDisplayFormat(const std::wstring& format) {
    std::wstring lowered = format;
    for (auto& character : lowered) {
        if (IsUpperCase(character)) {
            character = static_cast<wchar_t>(character - L'A' + L'a');
        }
    }
    // Holds looks for lower-case letters, so a format kept in mixed case would miss its branch.
    // "%.3F" is kept as "%.3f", and "%X" as "%x", which gives lower-case hexadecimal digits.
    m_displayFormat.Set(std::move(lowered));
}

void CNumericOptions::ShareDisplayFormat(const std::wstring& format) {
    // One capital letter is enough to need a changed copy, so such a format cannot be shared. A
    // shared one must outlive these options.
    if (std::any_of(format.begin(), format.end(), IsUpperCase)) {
        SetDisplayFormat(format);
    } else {
        m_displayFormat.Share(format);
    }
}

// m_ranges is left out of the initialisers because a range cannot be copied; the list is rebuilt
// node by node in the body, in the same order, so that the copies never share a range.
CNumericOptions::CNumericOptions(const CNumericOptions& other)
    : m_displayFormat(other.m_displayFormat), m_editFormat(other.m_editFormat), m_offset(other.m_offset),
      m_factor(other.m_factor), m_defaultValue(other.m_defaultValue) {
    const CNumericRange* range = other.GetRanges();
    if (range == nullptr)
        return;
    SetRange(range->GetMinimum(), range->GetMaximum());
    // The source pointer moves on in the condition and the copy's tail in the step, after the body
    // has attached the new node. For a list of three, the body runs twice, since SetRange has
    // already placed the first.
    for (CNumericRange* last = GetRanges(); (range = range->GetNext()) != nullptr; last = last->GetNext())
        last->SetNext(std::make_unique<CNumericRange>(range->GetMinimum(), range->GetMaximum()));
}

void CNumericOptions::SetRanges(std::unique_ptr<CNumericRange> ranges) {
    if (!ranges) {
        m_ranges.reset();
        return;
    }
    // The tail must be detached first: the passed head is only read for its bounds and is
    // destroyed on return, and it would take the ranges it owns with it.
    std::unique_ptr<CNumericRange> rest = ranges->TakeNext();
    // Emplacing destroys the former first range and with it the whole former list.
    m_ranges.emplace(ranges->GetMinimum(), ranges->GetMaximum());
    m_ranges->SetNext(std::move(rest));
}

void CNumericOptions::AppendRange(std::unique_ptr<CNumericRange> range) {
    if (!m_ranges) {
        // The first range lives inside the options and not on the heap, so an empty list has to be
        // started through SetRanges.
        SetRanges(std::move(range));
        return;
    }
    auto* last = GetRanges();
    while (last->GetNext() != nullptr) {
        last = last->GetNext();
    }
    // Ranges are neither sorted nor merged; they keep the order in which they were added, which is
    // also their index.
    last->SetNext(std::move(range));
}

CNumericRange* CNumericOptions::GetRangeAt(std::size_t index) const {
    // Index 0 is the range held in place. The loop stops at the end of the list, so an index too
    // large, or any index on an empty list, gives null.
    auto* range = GetRanges();
    for (; range != nullptr && index > 0; --index) {
        range = range->GetNext();
    }
    return range;
}

CNumericParameter::CNumericParameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name,
                                     std::int32_t valueType)
    : CPrimitiveParameter(dataSet, id) {
    // The value type must be set here, because IsFloating, IsSigned and the natural limits are all
    // derived from it.
    SetValueType(valueType);
    SetName(name);
}

CNumericParameter::CNumericParameter(const CNumericParameter& other, IVirtualMemory* dataSet)
    : CPrimitiveParameter(other, dataSet), m_options(other.m_options) {}

CNumericParameter::~CNumericParameter() = default;

std::uint32_t CNumericParameter::GetValueSize() {
    return GetValueWrapper()->GetSize();
}

double CNumericParameter::GetEngineeringDouble() {
    return GetValueWrapper()->GetDouble() * m_options.GetFactor();
}

double CNumericParameter::EngineeringToStored(double engineeringValue) const {
    // With offset 10 and factor 2, a typed 30 becomes 10. A factor of zero gives an infinity or
    // NaN, which StoreEngineering refuses.
    return (engineeringValue - m_options.GetOffset()) / m_options.GetFactor();
}

std::wstring CNumericParameter::FormatEngineering(double engineeringValue) const {
    const std::wstring& format = m_options.GetDisplayFormat();
    // Zero has no sign to show ("-0.000"), whether typed, scaled or answered.
    if (engineeringValue == 0.0) {
        // -0.0 compares equal to 0.0, so this assignment changes nothing but the sign bit.
        engineeringValue = 0.0;
    }
    if (IsFloating()) {
        return FormatFloatingValue(engineeringValue, format);
    }
    return FormatIntegerValue(engineeringValue, format, IsSigned());
}

std::wstring CNumericParameter::GetEngineeringValue() {
    const double value = GetEngineeringDouble();
    // The markers are chosen after scaling, so a finite double that overflows through its factor
    // also shows as ">>>". Negative infinity has no marker and goes through the display format.
    // Integer types skip the tests.
    if (IsFloating()) {
        if (std::isnan(value)) {
            return L"-/-";
        }
        if (value == std::numeric_limits<double>::infinity()) {
            return L">>>";
        }
    }
    return FormatEngineering(value);
}

bool CNumericParameter::SetFromEngineeringValue(const std::wstring& text, std::wstring& errorText) {
    // The parser would stop at a U+0000 and ignore what follows it.
    if (HasTextAfterTerminator(text)) {
        errorText = GetInvalidFormatText();
        return false;
    }
    const NumberReading reading = CNumberReader::Read(text, EngineeringNumberType());
    if (reading.fault == NumberFault::DecimalComma) {
        errorText = ModelText(kDecimalCommaKey);
        return false;
    }
    if (reading.fault == NumberFault::Range) {
        errorText = GetOutOfRangeText();
        return false;
    }
    if (reading.fault == NumberFault::TooSmall) {
        errorText = ModelText(kTooSmallKey);
        return false;
    }
    // Takes the faults that have no text of their own. It must follow the specific tests, which
    // would otherwise never be reached.
    if (!reading.ok()) {
        errorText = GetInvalidFormatText();
        return false;
    }
    // errorText is written only on failure, here as in StoreEngineering; on success it keeps what
    // the caller passed in.
    return StoreEngineering(reading.value, errorText);
}

bool CNumericParameter::StoreEngineering(double engineeringValue, std::wstring& errorText) {
    double storedValue = EngineeringToStored(engineeringValue);
    // A typed "-0" or a scaled zero is stored as plain zero, never with its sign bit.
    if (storedValue == 0.0) {
        storedValue = 0.0;
    }
    // A finite number that scaling turns into none is no number either.
    if (!std::isfinite(storedValue)) {
        errorText = GetInvalidFormatText();
        return false;
    }
    // The configured ranges are tested before the type so that the message names them when both
    // fail. The value is not yet truncated: with a maximum of 10, a stored value of 10.5 is
    // refused although it would be written as 10.
    if (!IsInRange(storedValue)) {
        errorText = GetOutOfRangeText();
        return false;
    }
    // The ranges may be missing or wider than the type: never let a value wrap.
    if (!IsWithinNaturalRange(storedValue)) {
        // An 8-bit unsigned value without ranges and with factor 0.5 ends here when 200 is typed:
        // it scales to 400, and the text names 0 and 255. Typing 100 gives 200 and is stored.
        errorText = RangeText(NaturalMinimum(), NaturalMaximum());
        return false;
    }
    StoreValue(storedValue);
    return true;
}

NumberType CNumericParameter::EngineeringNumberType() const {
    // Tested before the scaling, so a scaled float is still read with the limits of a float.
    if (GetValueType() == EFloat)
        return NumberType::Float;
    // A scaled integer shows fractions; an unscaled one is typed whole (an
    // unsigned one without a sign), its width left to the range checks so
    // that they name the range.
    const bool scaled = m_options.GetFactor() != 1.0 || m_options.GetOffset() != 0.0;
    if (IsFloating() || scaled)
        return NumberType::Double;
    return IsSigned() ? NumberType::Int64 : NumberType::UInt64;
}

void CNumericParameter::ApplyDefaultValue() {
    const double value = m_options.GetDefaultValue();
    // A default of 2.5 on an unscaled integer is skipped here, leaving the stored value as it was;
    // with factor 0.5 the same default is read as a double and stored as 5.
    if (!ReadsAsDefault(value, EngineeringNumberType()))
        return;
    std::wstring ignoredError;
    // A default outside the ranges is dropped without any report.
    StoreEngineering(value, ignoredError);
}

void CNumericParameter::AddRange(std::unique_ptr<CNumericRange> range) {
    // A null range is ignored, which keeps AppendRange from clearing or extending the list with
    // nothing.
    if (range) {
        EnsureOptions().AppendRange(std::move(range));
    }
}

void CNumericParameter::AddRange(double minimum, double maximum) {
    AddRange(std::make_unique<CNumericRange>(minimum, maximum));
}

void CNumericParameter::SetRange(std::unique_ptr<CNumericRange> range) {
    EnsureOptions().SetRanges(std::move(range));
}

void CNumericParameter::SetMaximum(double maximum, std::uint32_t index) {
    auto& options = EnsureOptions();
    // Without ranges the index is not looked at. On an 8-bit unsigned type, SetMaximum(100, 3)
    // creates the single range 0 to 100.
    if (options.GetRanges() == nullptr) {
        options.SetRange(NaturalMinimum(), maximum);
        return;
    }
    auto* range = options.GetRangeAt(index);
    if (range == nullptr) {
        throw std::out_of_range("No numeric range at this index");
    }
    range->SetMaximum(maximum);
}

void CNumericParameter::SetMinimum(double minimum, std::uint32_t index) {
    auto& options = EnsureOptions();
    if (options.GetRanges() == nullptr) {
        // The upper bound stays open, so StoreEngineering relies on its test of the type's own
        // limits to stop larger values.
        options.SetRange(minimum, CNumericRange::kNoBound);
        return;
    }
    auto* range = options.GetRangeAt(index);
    if (range == nullptr) {
        throw std::out_of_range("No numeric range at this index");
    }
    range->SetMinimum(minimum);
}

bool CNumericParameter::IsInRange(double storedValue) const {
    const auto* range = GetRanges();
    // No ranges means no restriction, so even a NaN is accepted here; callers that must refuse one
    // test for it themselves.
    if (range == nullptr) {
        return true;
    }
    for (; range != nullptr; range = range->GetNext()) {
        // One matching range is enough, so a value in a gap between ranges fails. A NaN is in none
        // of them.
        if (range->Contains(storedValue)) {
            return true;
        }
    }
    return false;
}

bool CNumericParameter::IsValueInRange() {
    return IsInRange(GetValueWrapper()->GetDouble());
}

bool CNumericParameter::HasDefaultRange() {
    const auto& options = EnsureOptions();
    const auto* range = options.GetRanges();
    if (range == nullptr) {
        return true;
    }
    // Bounds are compared as numbers, so for an 8-bit unsigned type 0 to 255 is the default range,
    // but 0 to kNoBound is not.
    return range->GetNext() == nullptr && range->GetMinimum() == NaturalMinimum() &&
           range->GetMaximum() == NaturalMaximum();
}

const CNumericRange* CNumericParameter::GetRanges() const {
    return m_options.GetRanges();
}

void CNumericParameter::SetDisplayFormat(const std::wstring& format) {
    EnsureOptions().SetDisplayFormat(format);
}

void CNumericParameter::SetEditFormat(const std::wstring& format) {
    EnsureOptions().SetEditFormat(format);
}

void CNumericParameter::SetFactor(double factor) {
    EnsureOptions().SetFactor(factor);
}

double CNumericParameter::GetFactor() {
    return EnsureOptions().GetFactor();
}

void CNumericParameter::SetOffset(double offset) {
    EnsureOptions().SetOffset(offset);
}

double CNumericParameter::GetOffset() {
    return EnsureOptions().GetOffset();
}

std::wstring CNumericParameter::GetMinimumText() {
    // Describes the first range only; texts for later ones come from GetRangeMinimumText.
    return GetRangeMinimumText(GetRanges());
}

std::wstring CNumericParameter::GetMaximumText() {
    return GetRangeMaximumText(GetRanges());
}

std::wstring CNumericParameter::GetRangeMinimumText(const CNumericRange* range) const {
    // No range is treated as a missing bound, so GetBoundText has one path for both.
    return GetBoundText(range != nullptr ? range->GetMinimum() : -CNumericRange::kNoBound);
}

std::wstring CNumericParameter::GetRangeMaximumText(const CNumericRange* range) const {
    return GetBoundText(range != nullptr ? range->GetMaximum() : CNumericRange::kNoBound);
}

std::wstring CNumericParameter::GetBoundText(double storedBound) const {
    if (storedBound == -CNumericRange::kNoBound)
        return NaturalBoundText(NaturalMinimum());
    if (storedBound == CNumericRange::kNoBound)
        return NaturalBoundText(NaturalMaximum());
    // Bounds are kept in stored units and shown scaled: a stored bound of 200 with factor 0.5
    // shows as 100.
    return FormatEngineering(storedBound * m_options.GetFactor());
}

bool CNumericParameter::ValidateValue(std::wstring& text) {
    // Judges the value already stored, without scaling, since ranges and wrapper share the same
    // units. text is set here only when the range test fails; otherwise CheckValue decides.
    if (IsInRange(GetValueWrapper()->GetDouble())) {
        return CheckValue(text);
    }
    text = GetOutOfRangeText();
    return false;
}

std::wstring CNumericParameter::GetOutOfRangeText() {
    if (const auto* range = GetRanges()) {
        return RangeText(range->GetMinimum(), range->GetMaximum());
    }
    return RangeText(NaturalMinimum(), NaturalMaximum());
}

std::wstring CNumericParameter::RangeText(double minimum, double maximum) const {
    // Int64 serves all the integer types, unsigned ones included, because it holds 4294967295 as
    // well as -2147483648.
    const NumberType type = GetValueType() == EFloat ? NumberType::Float
                            : IsFloating()           ? NumberType::Double
                                                     : NumberType::Int64;
    return FormatModelText(kOutOfRangeKey, CNumberReader::LimitText(minimum, type),
                           CNumberReader::LimitText(maximum, type));
}

std::wstring CNumericParameter::GetInvalidFormatText() {
    return ModelText(kInvalidFormatKey);
}

double CNumericParameter::NaturalMinimum() const {
    return NaturalRangeOf(GetValueType()).minimum;
}

double CNumericParameter::NaturalMaximum() const {
    return NaturalRangeOf(GetValueType()).maximum;
}

bool CNumericParameter::IsWithinNaturalRange(double storedValue) const {
    // Integers are stored truncated toward zero, so that is what must fit.
    const double value = IsFloating() ? storedValue : std::trunc(storedValue);
    return value >= NaturalMinimum() && value <= NaturalMaximum(); // false for NaN
}

std::wstring CNumericParameter::NaturalBoundText(double bound) const {
    if (IsFloating()) {
        return CConversions::to_string(bound);
    }
    // No 32-bit type holds both ends: -2147483648 needs the signed one and 4294967295 the unsigned
    // one.
    if (bound < 0.0) {
        return CConversions::to_string(static_cast<std::int32_t>(bound));
    }
    return CConversions::to_string(static_cast<std::uint32_t>(bound));
}

// The concrete classes: value type, wrapper and the conversion to the stored type.

namespace {
// The wrapper's setter of each stored type.
template <class T> using Setter = void (CValueWrapper::*)(T, std::uint16_t);
// Null for a type without a specialisation below. Calling through it is undefined, so a new stored
// type needs its setter here first.
template <class T> constexpr Setter<T> kSetterOf = nullptr;
template <> constexpr Setter<std::uint8_t> kSetterOf<std::uint8_t> = &CValueWrapper::SetUInt8;
template <> constexpr Setter<std::uint16_t> kSetterOf<std::uint16_t> = &CValueWrapper::SetUInt16;
template <> constexpr Setter<std::uint32_t> kSetterOf<std::uint32_t> = &CValueWrapper::SetUInt32;
template <> constexpr Setter<std::int8_t> kSetterOf<std::int8_t> = &CValueWrapper::SetInt8;
template <> constexpr Setter<std::int16_t> kSetterOf<std::int16_t> = &CValueWrapper::SetInt16;
template <> constexpr Setter<std::int32_t> kSetterOf<std::int32_t> = &CValueWrapper::SetInt32;
template <> constexpr Setter<float> kSetterOf<float> = &CValueWrapper::SetFloat;
template <> constexpr Setter<double> kSetterOf<double> = &CValueWrapper::SetDouble;
} // namespace

template <class TWrapper>
CTypedNumericParameter<TWrapper>::CTypedNumericParameter(std::int32_t id, const std::wstring& name,
                                                         IVirtualMemory* dataSet)
    : CNumericParameter(dataSet, id, name, TWrapper::kTypeCode) {
    // The wrapper gets the same data set and id as the parameter, so both refer to the same value.
    SetValueWrapper(std::make_unique<TWrapper>(dataSet, id));
}

template <class TWrapper> void CTypedNumericParameter<TWrapper>::StoreValue(double storedValue) {
    using Value = typename TWrapper::Value;
    CValueWrapper& wrapper = *GetValueWrapper();
    // Integers pass through LowBits32 because a direct cast of an out-of-range double is
    // undefined. For an 8-bit signed type, -1 becomes 4294967295 and the narrowing cast gives -1
    // again.
    if constexpr (std::is_floating_point_v<Value>) {
        (wrapper.*kSetterOf<Value>)(static_cast<Value>(storedValue), CValueWrapper::kWholeValue);
    } else {
        (wrapper.*kSetterOf<Value>)(static_cast<Value>(LowBits32(storedValue)), CValueWrapper::kWholeValue);
    }
}

// The member definitions are visible in this source file only, so a new wrapper needs its line
// here or its parameter will not link.
template class CTypedNumericParameter<CUInt8ValueWrapper>;
template class CTypedNumericParameter<CUInt16ValueWrapper>;
template class CTypedNumericParameter<CUInt24ValueWrapper>;
template class CTypedNumericParameter<CUInt32ValueWrapper>;
template class CTypedNumericParameter<CInt8ValueWrapper>;
template class CTypedNumericParameter<CInt16ValueWrapper>;
template class CTypedNumericParameter<CInt24ValueWrapper>;
template class CTypedNumericParameter<CInt32ValueWrapper>;
template class CTypedNumericParameter<CFloatValueWrapper>;
template class CTypedNumericParameter<CDoubleValueWrapper>;

bool CFloatParameter::ValidateValue(std::wstring& text) {
    const float value = GetValueWrapper()->GetFloat();
    // Must precede the base test, which accepts everything when there are no ranges.
    if (std::isnan(value) || value == std::numeric_limits<float>::infinity()) {
        text = GetOutOfRangeText();
        return false;
    }
    return CNumericParameter::ValidateValue(text);
}

bool CDoubleParameter::ValidateValue(std::wstring& text) {
    // Only NaN is singled out; an infinity is left to the range test of the base.
    if (std::isnan(GetValueWrapper()->GetDouble())) {
        text = GetOutOfRangeText();
        return false;
    }
    return CNumericParameter::ValidateValue(text);
}
