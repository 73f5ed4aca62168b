#pragma once
// CNumberReader: the one rule by which every typed or supplied number is read
// (the numeric controls, the edit models, the DTM's typed writes, the graph
// limits, the method pages, the numbers the frame hands over). A number is
// decimal with "." as its separator whatever the locale; a "," is refused
// with its own fault (except where a decimal comma is asked for) so that
// "2,5" and "1,000" can never be misread. White space before the number is
// skipped, as the C conversions skip it; a typed number must be all that
// follows, while a number in a document (XML Schema numbers allow white
// space on both sides) may have white space after it. Blanks inside it, group
// separators, hexadecimal and other C forms, "nan" and "inf" are no number. A value
// beyond its type is out of range; one whose digits are lost to zero in the
// type is too small for it. Nothing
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

enum class NumberFault { None, Empty, Format, DecimalComma, Range, TooSmall };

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

    // A typed number: nothing may follow it.
    static NumberReading Read(std::wstring_view text, NumberType type);
    // A number of a document the frame or a file supplies: white space after it is skipped.
    static NumberReading ReadInDocument(std::wstring_view text, NumberType type);
    // As Read, but a single "," stands for the decimal point (where a field
    // takes the locale's comma, as the graph limits do).
    static NumberReading ReadWithDecimalComma(std::wstring_view text, NumberType type);

    static bool IsUnsigned(NumberType type);
    // The type's own limits.
    static double Minimum(NumberType type);
    static double Maximum(NumberType type);
    // A bound as messages show it: a whole number exactly, a floating one in
    // the fewest digits that read back as the same number of the type (the
    // float limit as 3.4028235e+38).
    static std::wstring LimitText(double value, NumberType type);

    // The fault in the vocabulary of CConversions ("Input is empty", "Input
    // format is not valid", "Value is out of range", which a number too
    // small for its type is as well) plus the comma's text.
    static const wchar_t* FaultText(NumberFault fault);
    // ReadInDocument, throwing std::invalid_argument (empty) or
    // std::runtime_error with the fault's text.
    static double ToDouble(std::wstring_view text, NumberType type);
    static std::int64_t ToSigned(std::wstring_view text, NumberType type);
    static std::uint64_t ToUnsigned(std::wstring_view text, NumberType type);
};
