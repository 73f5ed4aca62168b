#pragma once
// CNumberReader: the one rule by which every typed or supplied number is read
// (the numeric controls, the edit models, the DTM's typed writes, the graph
// limits, the method pages, the numbers the frame hands over). A number is
// decimal with "." as its separator whatever the locale; a "," is refused
// with its own fault (except where a decimal comma is asked for) so that
// "2,5" and "1,000" can never be misread. White space before and after the
// number is skipped, as the C conversions skip it; blanks inside it, group
// separators, hexadecimal and other C forms, "nan" and "inf" are no number. A value
// beyond its type, or one that underflows to zero, is out of range. Nothing
// is dropped or changed silently: a text either reads whole or is refused.
// Thread: any (stateless). Owner: none, static operations only.
#include <cstdint>
#include <string>
#include <string_view>

// The type a number is read as; the integer types bound it by their width.
enum class NumberType {
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int24,
    UInt24,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Float,
    Double
};

enum class NumberFault { None, Empty, Format, DecimalComma, Range };

struct NumberReading {
    NumberFault fault = NumberFault::None;
    // The value read; integers of 64 bits also in the member of their sign.
    double value = 0;
    std::int64_t whole = 0;
    std::uint64_t natural = 0;
    bool ok() const { return fault == NumberFault::None; }
};

class CNumberReader {
public:
    CNumberReader() = delete;

    static NumberReading Read(std::wstring_view text, NumberType type);
    // As Read, but a single "," stands for the decimal point (where a field
    // takes the locale's comma, as the graph limits do).
    static NumberReading ReadWithDecimalComma(std::wstring_view text, NumberType type);

    static bool IsUnsigned(NumberType type);
    // The type's own limits.
    static double Minimum(NumberType type);
    static double Maximum(NumberType type);

    // The fault in the vocabulary of CConversions ("Input is empty", "Input
    // format is not valid", "Value is out of range") plus the comma's text.
    static const wchar_t* FaultText(NumberFault fault);
    // Read, throwing std::invalid_argument (empty) or std::runtime_error
    // with the fault's text.
    static double ToDouble(std::wstring_view text, NumberType type);
    static std::int64_t ToSigned(std::wstring_view text, NumberType type);
    static std::uint64_t ToUnsigned(std::wstring_view text, NumberType type);
};
