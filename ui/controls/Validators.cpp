/*
 * Checks typed numbers against a range and, for integers, a step, and keeps the message of the
 * last refusal. Each Validate clears the old message, writes its bounds as text, lets the shared
 * Read parse the value and sort out its faults, and only then compares the number. Read needs the
 * bound texts up front because a number beyond the type is refused with the same range message as
 * one beyond the bounds.
 */
#include "ui/controls/Validators.h"

#include "ui/framework/ITextResource.h"
#include "ui/framework/TextProvider.h"
#include "ui/text/Conversions.h"
#include "ui/text/StringUtilities.h"

#include <algorithm>
#include <charconv>

namespace {
constexpr LONG kRangeText = 20;
constexpr LONG kWholeNumberText = 22;
constexpr LONG kFloatingNumberText = 23;
constexpr LONG kStepText = 24;
constexpr LONG kDecimalCommaText = 31;
constexpr LONG kTooSmallText = 32;
constexpr LONG kBlanksAfterText = 33;
// A bound as the range text shows it: the 18-digit form of the original
// runtime, whose digits beyond the 17th were zeros (0.1 reads 0.10000000000000001).
std::wstring BoundText(double value) {
    // 17 significant digits with sign, point and exponent take at most 24 characters, so the
    // buffer of 40 suffices and the result needs no error check. The general form drops trailing
    // zeros: 0.5 stays 0.5.
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::wstring(buffer, result.ptr);
}

} // namespace

std::wstring CValidatorBase::Text(LONG id) const {
    return m_texts ? m_texts->GetText(id) : CTextProvider::GetDefaultText(id);
}

void CValidatorBase::RejectRange(const std::wstring& minimum, const std::wstring& maximum) {
    m_message = CStringUtilities::Replace(CStringUtilities::Replace(Text(kRangeText), L"{min}", minimum),
                                          L"{max}", maximum);
}

void CValidatorBase::RejectStep(const std::wstring& step) {
    m_message = CStringUtilities::Replace(Text(kStepText), L"{step}", step);
}

bool CValidatorBase::Read(const std::wstring& value, NumberType type, LONG formatText,
                          const std::wstring& minimum, const std::wstring& maximum, NumberReading& reading) {
    reading = CNumberReader::Read(value, type);
    // A typed number is all that was typed: blanks after it are refused by
    // name, unless the number has a fault of its own.
    if (reading.fault == NumberFault::Format) {
        // The second reading allows blanks after the number. If it succeeds, the blanks were the
        // only fault, as with 12 and a blank; if it finds a more exact fault, that one replaces
        // Format in the switch below.
        const NumberReading withoutBlanks = CNumberReader::ReadInDocument(value, type);
        if (withoutBlanks.ok()) {
            Reject(kBlanksAfterText);
            return false;
        }
        if (withoutBlanks.fault != NumberFault::Format)
            reading = withoutBlanks;
    }
    switch (reading.fault) {
    case NumberFault::None:
        return true;
    case NumberFault::DecimalComma:
        Reject(kDecimalCommaText);
        return false;
    case NumberFault::Range:
        RejectRange(minimum, maximum);
        return false;
    case NumberFault::TooSmall:
        Reject(kTooSmallText);
        return false;
    // An empty text and one that is no number share the caller's message.
    case NumberFault::Empty:
    case NumberFault::Format:
        break;
    }
    Reject(formatText);
    return false;
}

CValidatorNumericRange::CValidatorNumericRange(std::int64_t minimum, std::int64_t maximum, std::int64_t step,
                                               ITextResource* texts)
    : CValidatorBase(texts), m_minimum(minimum), m_maximum(maximum), m_step(step) {}

bool CValidatorNumericRange::Validate(const std::wstring& value) {
    // Cleared first, so that an accepted value leaves no message of an earlier refusal.
    Clear();
    const std::wstring minimum = CConversions::to_string(m_minimum);
    const std::wstring maximum = CConversions::to_string(m_maximum);
    NumberReading reading;
    if (!Read(value, NumberType::Int64, kWholeNumberText, minimum, maximum, reading))
        return false;
    const std::int64_t number = reading.whole;
    if (number < m_minimum || number > m_maximum) {
        RejectRange(minimum, maximum);
        return false;
    }
    // The step counts from 0, not from the minimum: with step 10, -20 and 30 pass and 25 is
    // refused. A step of 0 or less turns the check off.
    if (m_step > 0 && number % m_step != 0) {
        RejectStep(CConversions::to_string(m_step));
        return false;
    }
    return true;
}

CValidatorNumericRangeUnsigned::CValidatorNumericRangeUnsigned(std::uint64_t minimum, std::uint64_t maximum,
                                                               std::uint64_t step, ITextResource* texts)
    : CValidatorBase(texts), m_minimum(minimum), m_maximum(maximum), m_step(step) {}

bool CValidatorNumericRangeUnsigned::Validate(const std::wstring& value) {
    Clear();
    const std::wstring minimum = CConversions::to_string(m_minimum);
    const std::wstring maximum = CConversions::to_string(m_maximum);
    NumberReading reading;
    if (!Read(value, NumberType::UInt64, kWholeNumberText, minimum, maximum, reading))
        return false;
    const std::uint64_t number = reading.natural;
    if (number < m_minimum || number > m_maximum) {
        RejectRange(minimum, maximum);
        return false;
    }
    // Step 0 means no step, and testing it first also keeps the remainder from dividing by zero.
    if (m_step != 0 && number % m_step != 0) {
        RejectStep(CConversions::to_string(m_step));
        return false;
    }
    return true;
}

CValidatorNumericRange_double::CValidatorNumericRange_double(double minimum, double maximum,
                                                             ITextResource* texts, NumberType type)
    : CValidatorBase(texts), m_minimum(minimum), m_maximum(maximum), m_type(type) {}

bool CValidatorNumericRange_double::Validate(const std::wstring& value) {
    Clear();
    // A range the parameter leaves open is the type's own, shown as every message shows the type's limits.
    const double typeMinimum = CNumberReader::Minimum(m_type);
    const double typeMaximum = CNumberReader::Maximum(m_type);
    // These texts only serve the messages; the comparison below uses the bounds themselves. A
    // minimum of minus infinity is shown as the type's lowest number.
    const std::wstring minimum =
        m_minimum <= typeMinimum ? CNumberReader::LimitText(typeMinimum, m_type) : BoundText(m_minimum);
    const std::wstring maximum =
        m_maximum >= typeMaximum ? CNumberReader::LimitText(typeMaximum, m_type) : BoundText(m_maximum);
    NumberReading reading;
    if (!Read(value, m_type, kFloatingNumberText, minimum, maximum, reading))
        return false;
    // Written as a test for acceptance, so that a value that is not a number would fail the
    // comparisons and be refused.
    if (m_minimum <= reading.value && reading.value <= m_maximum)
        return true;
    RejectRange(minimum, maximum);
    return false;
}
