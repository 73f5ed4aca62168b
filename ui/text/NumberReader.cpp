/*
 * Reads decimal numbers from wide text along one path for all types and reports a fault when the
 * text does not fit. The public readers differ in the Rule they pass to ReadNumber, which trims
 * blanks, lets CheckForm vet the characters and copy them to ASCII, and then calls ReadInteger or
 * ReadFloating. Those two rely on that vetting and apply the bounds of kLimits. The throwing calls
 * go through Checked; a caller of the other readers must test ok() before using the numbers.
 */
#include "ui/text/NumberReader.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

struct TypeLimits {
    NumberType type;
    bool integer;
    bool isUnsigned;
    double minimum;
    double maximum;
};

// The Double row must stay last, because LimitsOf returns the last row for a type it does not
// find. The upper bounds of the 64-bit types are not exact: as doubles they round up to 2^63 and
// 2^64, so ReadInteger does not compare against them.
constexpr TypeLimits kLimits[] = {
    {NumberType::Int8, true, false, -128.0, 127.0},
    {NumberType::UInt8, true, true, 0.0, 255.0},
    {NumberType::Int16, true, false, -32768.0, 32767.0},
    {NumberType::UInt16, true, true, 0.0, 65535.0},
    {NumberType::Int24, true, false, -8388608.0, 8388607.0},
    {NumberType::UInt24, true, true, 0.0, 16777215.0},
    {NumberType::Int32, true, false, -2147483648.0, 2147483647.0},
    {NumberType::UInt32, true, true, 0.0, 4294967295.0},
    {NumberType::Int64, true, false, -9223372036854775808.0, 9223372036854775807.0},
    {NumberType::UInt64, true, true, 0.0, 18446744073709551615.0},
    {NumberType::Float, false, false, -3.4028234663852886e38, 3.4028234663852886e38},
    {NumberType::Double, false, false, -1.7976931348623157e308, 1.7976931348623157e308},
};

const TypeLimits& LimitsOf(NumberType type) {
    for (const TypeLimits& limits : kLimits)
        if (limits.type == type)
            return limits;
    return kLimits[std::size(kLimits) - 1];
}

// Accepts the ten ASCII digits alone, which keeps the later narrowing to char free of loss.
bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// The white space the C conversions skip in the C locale.
bool IsBlank(wchar_t c) {
    // The range runs from code 9 to 13: tab, line feed, vertical tab, form feed and carriage
    // return. A no-break space is not among them and ends as a Format fault.
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

// Blanks before a number, and in a document after it, are no part of it; a
// text of blanks alone stays a text that holds no number, not an empty one.
std::wstring_view TrimBlanks(std::wstring_view text, bool after) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    // Without the flag a blank at the end stays in the view, and CheckForm then refuses it: "12 "
    // is a Format fault for Read and 12 for ReadInDocument.
    while (after && !text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

struct Rule {
    bool decimalComma = false;
    bool blanksAfter = false;
};

// The text's form: an optional sign, digits with at most one point, and for
// floating types an exponent. The accepted text is handed back in ASCII.
struct Form {
    // The text in ascii may be incomplete while a fault is set; it is meant for reading only when
    // fault is None.
    NumberFault fault = NumberFault::None;
    std::string ascii;
    // Counts digits of the mantissa, not of the exponent, so 0e5 remains a true zero in the
    // underflow test of ReadFloating.
    bool nonZeroDigit = false;
};

Form CheckForm(std::wstring_view text, bool integer, bool decimalComma) {
    Form form;
    if (text.empty()) {
        form.fault = NumberFault::Empty;
        return form;
    }
    std::size_t at = 0;
    if (text[0] == L'-' || text[0] == L'+') {
        form.ascii.push_back(text[0] == L'-' ? '-' : '+');
        ++at;
    }
    bool point = false;
    bool exponent = false;
    bool mantissaDigit = false;
    bool exponentDigit = false;
    for (; at < text.size(); ++at) {
        wchar_t c = text[at];
        // An accepted comma becomes a point and then takes the same branch as one. For an integer
        // type it therefore ends as Format, and in "1,2,5" the second comma gives DecimalComma.
        if (c == L',' && decimalComma && !point && !exponent) {
            c = L'.';
        } else if (c == L',') {
            // The scan goes on, so "2,5" ends as DecimalComma but "2,5x" as Format.
            form.fault = NumberFault::DecimalComma;
            continue; // a later character that is no number at all still says so
        }
        if (IsDigit(c)) {
            (exponent ? exponentDigit : mantissaDigit) = true;
            if (!exponent && c != L'0')
                form.nonZeroDigit = true;
        } else if (c == L'.' && !point && !exponent && !integer) {
            point = true;
        } else if ((c == L'e' || c == L'E') && !exponent && mantissaDigit && !integer) {
            exponent = true;
            // The sign is taken together with the exponent letter, so a sign anywhere else past
            // the start is refused. The letter is stored in lower case here, which the search for
            // "e-" in IsBelowDoubles depends on: "1E-400" becomes "1e-400".
            if (at + 1 < text.size() && (text[at + 1] == L'-' || text[at + 1] == L'+')) {
                form.ascii.push_back('e');
                c = text[++at];
            }
        } else {
            form.fault = NumberFault::Format;
            return form;
        }
        form.ascii.push_back(static_cast<char>(c));
    }
    if (form.fault != NumberFault::None)
        return form;
    // Refuses a lone sign, a lone point and an exponent without digits such as "1e". Passing this
    // test also means that ascii is not empty, so the readers may look at its first character.
    if (!mantissaDigit || (exponent && !exponentDigit))
        form.fault = NumberFault::Format;
    return form;
}

// Needs a form without a fault. A number out of its type's range may still leave its value in the
// reading: 300 as UInt8 gives Range with 300 in the members.
NumberReading ReadInteger(const Form& form, const TypeLimits& limits) {
    NumberReading reading;
    const char* first = form.ascii.data();
    const char* last = first + form.ascii.size();
    const bool sign = *first == '+' || *first == '-';
    // std::from_chars takes a minus but no plus, so the plus is stepped over.
    if (*first == '+')
        ++first;
    if (limits.isUnsigned) {
        // An unsigned number has no sign, not even before zero digits.
        if (sign) {
            reading.fault = NumberFault::Format;
            return reading;
        }
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        // For UInt64 the parser's own overflow report is the bound. The type test comes first so
        // that its rounded maximum is never cast back to an integer, where it would not fit.
        if (error == std::errc::result_out_of_range ||
            (limits.type != NumberType::UInt64 && value > static_cast<std::uint64_t>(limits.maximum)))
            reading.fault = NumberFault::Range;
        else if (error != std::errc() || end != last)
            reading.fault = NumberFault::Format;
        reading.natural = value;
        // The members agree only within their ranges. For UInt64, 18446744073709551615 is exact in
        // natural, -1 in whole and rounded to 2^64 in value.
        reading.whole = static_cast<std::int64_t>(value);
        reading.value = static_cast<double>(value);
        return reading;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Same order as for unsigned numbers: Int64 relies on the parser, and the narrower types
    // compare with bounds that a double holds exactly.
    if (error == std::errc::result_out_of_range ||
        (limits.type != NumberType::Int64 && (value < static_cast<std::int64_t>(limits.minimum) ||
                                              value > static_cast<std::int64_t>(limits.maximum))))
        reading.fault = NumberFault::Range;
    else if (error != std::errc() || end != last)
        reading.fault = NumberFault::Format;
    reading.whole = value;
    reading.natural = static_cast<std::uint64_t>(value);
    reading.value = static_cast<double>(value);
    return reading;
}

// Whether a number beyond the doubles lies below their smallest rather than
// above their largest: read wider, or failing that by its exponent's sign.
bool IsBelowDoubles(const char* first, const char* last) {
    long double wide = 0;
    // This succeeds only where long double reaches further than double. What it reads is then far
    // from 1 on one side or the other, so 1 is enough to tell the cases apart.
    if (std::from_chars(first, last, wide, std::chars_format::general).ec == std::errc())
        return std::fabs(wide) < 1.0L;
    return std::string_view(first, last - first).find("e-") != std::string_view::npos;
}

NumberReading ReadFloating(const Form& form, const TypeLimits& limits) {
    NumberReading reading;
    const char* first = form.ascii.data();
    const char* last = first + form.ascii.size();
    if (*first == '+')
        ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // The parser reports too large and too small alike and leaves value unset, so the text is
    // examined again to choose the fault.
    if (error == std::errc::result_out_of_range) {
        reading.fault = IsBelowDoubles(first, last) ? NumberFault::TooSmall : NumberFault::Range;
        return reading;
    }
    if (error != std::errc() || end != last) {
        reading.fault = NumberFault::Format;
        return reading;
    }
    const bool single = limits.type == NumberType::Float;
    // A Float is parsed as a double and then bounded, so "1e39" parses but is out of Float's
    // range. In the same way "1e-50" is a valid double that becomes zero as a float and is too
    // small.
    const bool overflow = !std::isfinite(value) || value < limits.minimum || value > limits.maximum;
    // Digits that are not all zero and read as zero in the type were lost.
    const bool underflow = form.nonZeroDigit && (single ? static_cast<float>(value) == 0.0f : value == 0.0);
    if (overflow)
        reading.fault = NumberFault::Range;
    else if (underflow)
        reading.fault = NumberFault::TooSmall;
    // The double is kept as read, not rounded to float, and whole and natural stay 0 for floating
    // types.
    reading.value = value;
    return reading;
}

NumberReading ReadNumber(std::wstring_view text, NumberType type, Rule rule) {
    const TypeLimits& limits = LimitsOf(type);
    const std::wstring_view number = TrimBlanks(text, rule.blanksAfter);
    // CheckForm would call the trimmed view Empty. Deciding here gives "   " a Format fault, and
    // so std::runtime_error in Checked, while "" keeps Empty and std::invalid_argument.
    if (number.empty() && !text.empty()) {
        NumberReading reading;
        reading.fault = NumberFault::Format;
        return reading;
    }
    const Form form = CheckForm(number, limits.integer, rule.decimalComma);
    if (form.fault != NumberFault::None) {
        NumberReading reading;
        reading.fault = form.fault;
        return reading;
    }
    return limits.integer ? ReadInteger(form, limits) : ReadFloating(form, limits);
}

[[noreturn]] void Throw(NumberFault fault) {
    if (fault == NumberFault::Empty)
        throw std::invalid_argument("Input is empty");
    // The fault texts are plain ASCII, so copying them character by character into a narrow string
    // loses nothing.
    const std::wstring text = CNumberReader::FaultText(fault);
    throw std::runtime_error(std::string(text.begin(), text.end()));
}

NumberReading Checked(std::wstring_view text, NumberType type) {
    const NumberReading reading = CNumberReader::ReadInDocument(text, type);
    if (!reading.ok())
        Throw(reading.fault);
    return reading;
}

} // namespace

NumberReading CNumberReader::Read(std::wstring_view text, NumberType type) {
    return ReadNumber(text, type, {});
}

NumberReading CNumberReader::ReadInDocument(std::wstring_view text, NumberType type) {
    return ReadNumber(text, type, {.blanksAfter = true});
}

NumberReading CNumberReader::ReadWithDecimalComma(std::wstring_view text, NumberType type) {
    return ReadNumber(text, type, {.decimalComma = true});
}

bool CNumberReader::IsUnsigned(NumberType type) {
    return LimitsOf(type).isUnsigned;
}

double CNumberReader::Minimum(NumberType type) {
    return LimitsOf(type).minimum;
}

double CNumberReader::Maximum(NumberType type) {
    return LimitsOf(type).maximum;
}

std::wstring CNumberReader::LimitText(double value, NumberType type) {
    // Large enough for fixed notation: the largest double has 309 digits before the point, plus a
    // sign.
    char buffer[400];
    char* const last = buffer + sizeof buffer;
    // A value beyond the float range is written as a double, since the cast to float could not
    // hold it. Within the range the cast gives the short float form in place of the longer digits
    // of the double.
    const bool single = type == NumberType::Float && std::fabs(value) <= Maximum(NumberType::Float);
    const auto result = LimitsOf(type).integer ? std::to_chars(buffer, last, value, std::chars_format::fixed)
                        : single               ? std::to_chars(buffer, last, static_cast<float>(value))
                                               : std::to_chars(buffer, last, value);
    return std::wstring(buffer, result.ptr);
}

const wchar_t* CNumberReader::FaultText(NumberFault fault) {
    switch (fault) {
    case NumberFault::None:
        return L"";
    case NumberFault::Empty:
        return L"Input is empty";
    case NumberFault::DecimalComma:
        return L"Input format is not valid: use \".\" as the decimal separator";
    // Both faults share one text, so a message or exception does not tell them apart; the fault in
    // the reading does.
    case NumberFault::Range:
    case NumberFault::TooSmall:
        return L"Value is out of range";
    // Leaves the switch for the general text below, which also serves a value outside the
    // enumeration.
    case NumberFault::Format:
        break;
    }
    return L"Input format is not valid";
}

double CNumberReader::ToDouble(std::wstring_view text, NumberType type) {
    return Checked(text, type).value;
}

// Meant for the signed integer types: a floating type leaves whole at 0. "200" as Int8 throws the
// out of range text.
std::int64_t CNumberReader::ToSigned(std::wstring_view text, NumberType type) {
    return Checked(text, type).whole;
}

std::uint64_t CNumberReader::ToUnsigned(std::wstring_view text, NumberType type) {
    return Checked(text, type).natural;
}
