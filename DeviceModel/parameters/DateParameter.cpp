/*
 * Converts dates between text and three stored bytes. Text goes through a scanner that yields
 * three numbers, these pass the range checks, and the part setters then write one byte each into
 * the wrapper's current buffer. Reading goes the other way, byte by byte, with the base year added
 * back. The same checks serve typed text, the single setters and the test of what is already
 * stored. The parameter forwards to its wrapper and turns the exceptions of a refused date into a
 * false result with an error text.
 */
#include "DeviceModel/parameters/DateParameter.h"

#include <algorithm>
#include <cwctype>
#include <optional>
#include <stdexcept>

#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/ParameterError.h"
#include "platform/system/SafeFormat.h"

namespace {

constexpr wchar_t kInvalidDateKey[] = L"DATEPARAMETER_INVALID_DATE_FORMAT";
// The year is kept in one byte as its distance from this base: 2024 is stored as 124, and the
// largest byte, 255, gives the last year, 2155.
constexpr std::int32_t kYearBase = 1900;

// Reads text the way "%04d-%02d-%02d" is scanned: blanks before a number are
// skipped, a number has a sign and digits within its width, and each "-"
// must follow exactly.
class DateScanner {
public:
    // Only a reference is kept, so the text must outlive the scanner.
    explicit DateScanner(const std::wstring& text) : m_text(text) {}

    std::optional<std::int32_t> Number(std::size_t width) {
        while (m_position < m_text.size() && std::iswspace(m_text[m_position])) {
            ++m_position;
        }
        // The width is counted after the blanks and includes a sign: with width 2, "-12" gives -1
        // and leaves the "2" unread. The widths used here are 4 and 2, so the value stays below
        // 10000 and cannot overflow.
        const std::size_t end = std::min(m_text.size(), m_position + width);
        bool negative = false;
        if (m_position < end && (m_text[m_position] == L'-' || m_text[m_position] == L'+')) {
            negative = m_text[m_position++] == L'-';
        }
        std::int32_t value = 0;
        std::size_t digits = 0;
        for (; m_position < end && m_text[m_position] >= L'0' && m_text[m_position] <= L'9';
             ++m_position, ++digits) {
            value = value * 10 + (m_text[m_position] - L'0');
        }
        // A sign without digits is not a number. The position is not set back, so a failed scan
        // cannot be tried again from the same place.
        if (digits == 0) {
            return std::nullopt;
        }
        return negative ? -value : value;
    }

    bool Literal(wchar_t character) {
        if (m_position < m_text.size() && m_text[m_position] == character) {
            ++m_position;
            return true;
        }
        return false;
    }

private:
    const std::wstring& m_text;
    std::size_t m_position = 0;
};

void CheckDay(std::int32_t day) {
    // A negative number wraps to a high one and fails the upper limit: -1 becomes 255.
    const auto low = static_cast<std::uint8_t>(day);
    if (low < 1 || low > 31) {
        throw std::range_error(ModelTextUtf8(L"DATETIME_PARAMETER_INVALID_FORMAT_DAYOFMONTH"));
    }
}

void CheckMonth(std::int32_t month) {
    const auto low = static_cast<std::uint8_t>(month);
    if (low < 1 || low > 12) {
        throw std::range_error(ModelTextUtf8(L"DATETIME_PARAMETER_INVALID_FORMAT_MONTH"));
    }
}

void CheckYear(std::int32_t year) {
    const auto low = static_cast<std::uint16_t>(year);
    // The lower limit shuts out 1900, the year that a stored byte of 0 stands for.
    if (low < CDateParameter::CDateValueWrapper::kFirstYear ||
        low > CDateParameter::CDateValueWrapper::kLastYear) {
        throw std::range_error(ModelTextUtf8(L"DATETIME_PARAMETER_INVALID_FORMAT_YEAR"));
    }
}

} // namespace

CDateParameter::CDateValueWrapper::CDateValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId)
    : CValueWrapper(dataSet, parameterId, EUInt32) {
    // Must agree with the offsets in Part and with the 3 that GetSize reports.
    ReserveBytes(3);
}

void CDateParameter::CDateValueWrapper::SetRawData(const BYTE* bytes, std::uint16_t) {
    CopyRawData(bytes);
}

std::wstring CDateParameter::CDateValueWrapper::GetString(std::uint16_t) {
    // Nothing is checked on the way out: three zero bytes read as "1900-00-00".
    return SafeFormat(L"%04d-%02d-%02d", GetYear(), GetMonth(), GetDay());
}

void CDateParameter::CDateValueWrapper::SetString(const std::wstring& text, std::uint16_t) {
    DateScanner scanner(text);
    const auto year = scanner.Number(4);
    // Each part is scanned only when the one before it and its "-" were found, so the day alone
    // tells whether the whole text was read. "2024-5-7" passes, while "20245-01-01" fails because
    // the year stops after four digits and a "5" stands where "-" must be.
    const auto month = year && scanner.Literal(L'-') ? scanner.Number(2) : std::nullopt;
    const auto day = month && scanner.Literal(L'-') ? scanner.Number(2) : std::nullopt;
    if (!day) {
        throw CParameterError(ModelTextUtf8(kInvalidDateKey));
    }
    // Every part is checked before the first one is stored.
    CheckDay(*day);
    CheckMonth(*month);
    CheckYear(*year);
    SetDay(*day);
    SetMonth(*month);
    SetYear(*year);
}

void CDateParameter::CDateValueWrapper::SetDay(std::int32_t day, std::uint16_t) {
    CheckDay(day);
    WritePart(kDay, static_cast<BYTE>(day));
}

std::int32_t CDateParameter::CDateValueWrapper::GetDay(std::uint16_t) {
    return ReadPart(kDay);
}

void CDateParameter::CDateValueWrapper::SetMonth(std::int32_t month, std::uint16_t) {
    CheckMonth(month);
    WritePart(kMonth, static_cast<BYTE>(month));
}

std::int32_t CDateParameter::CDateValueWrapper::GetMonth(std::uint16_t) {
    return ReadPart(kMonth);
}

void CDateParameter::CDateValueWrapper::SetYear(std::int32_t year, std::uint16_t) {
    CheckYear(year);
    // After the check the difference lies between 1 and 255, so it fits the byte.
    WritePart(kYear, static_cast<BYTE>(static_cast<std::uint16_t>(year) - kYearBase));
}

std::int32_t CDateParameter::CDateValueWrapper::GetYear(std::uint16_t) {
    return ReadPart(kYear) + kYearBase;
}

BYTE CDateParameter::CDateValueWrapper::ReadPart(Part part) const {
    BYTE value = 0;
    CurrentBuffer().Read(Offset() + part, &value, 1);
    return value;
}

void CDateParameter::CDateValueWrapper::WritePart(Part part, BYTE value) {
    // The stored byte is compared first: an equal one is not written again but still reported
    // through NotifyStored, while a different one is written before NotifyChanged, so that whoever
    // is told finds the new value.
    if (ReadPart(part) == value) {
        NotifyStored();
        return;
    }
    CurrentBuffer().Write(&value, 1, Offset() + part);
    NotifyChanged();
}

CDateParameter::CDateParameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name)
    : CPrimitiveParameter(dataSet, id) {
    SetValueType(EDate);
    SetName(name);
    SetValueWrapper(std::make_unique<CDateValueWrapper>(dataSet, id));
}

std::uint32_t CDateParameter::GetValueSize() {
    return GetValueWrapper()->GetSize();
}

std::wstring CDateParameter::GetEngineeringValue() {
    return GetValueWrapper()->GetString();
}

// A text that cannot be scanned and a part out of range end in the same catch; the more specific
// text of the exception is dropped for the general one.
bool CDateParameter::SetFromEngineeringValue(const std::wstring& text, std::wstring& errorText) {
    try {
        GetValueWrapper()->SetString(text);
        return true;
    } catch (...) {
        errorText = ModelText(kInvalidDateKey);
        return false;
    }
}

bool CDateParameter::IsStoredValueValid(std::wstring& reason) {
    CValueWrapper& wrapper = *GetValueWrapper();
    try {
        // SetRawData applies none of these checks itself, so the stored bytes are tested here in
        // the same order as typed ones. A year byte of 0 reads as 1900 and is refused.
        CheckDay(wrapper.GetDay());
        CheckMonth(wrapper.GetMonth());
        CheckYear(wrapper.GetYear());
        return true;
    } catch (const std::exception&) {
        reason = ModelText(kInvalidDateKey);
        return false;
    }
}

void CDateParameter::ApplyDefaultValue() {
    // Three separate stores, each with its own notification. The bytes end as 1, 1 and 100 for
    // day, month and year.
    auto& wrapper = *GetValueWrapper();
    wrapper.SetMonth(1);
    wrapper.SetYear(2000);
    wrapper.SetDay(1);
}
