/*
 * Orders four-number versions field by field and fills one from text. Both Compare forms end in
 * the one taking four numbers, where the first differing field decides. Parse writes straight into
 * the fields, so what it does not reach keeps its earlier value.
 */
#include "framework/foundation/SchemaVersion.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/LocationTexts.h"
#include "ui/text/Conversions.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <limits>
#include <string>

namespace {
// Subtracts in 64 bits because the distance between two 32-bit values may not fit in 32. Clamping
// keeps the sign: 2147483647 minus -1 gives 2147483647 instead of wrapping to a negative number.
std::int32_t ClampedDifference(std::int32_t a, std::int32_t b) {
    const std::int64_t difference = std::int64_t{a} - b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        difference, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A single character read as a decimal number: a digit gives its value, any
// other character 0.
std::int32_t DigitValue(wchar_t c) {
    // wcstol needs a terminated string, so the character gets its own.
    const wchar_t text[2] = {c, L'\0'};
    return static_cast<std::int32_t>(std::wcstol(text, nullptr, 10));
}
} // namespace

void SchemaVersion::Set(std::int32_t majorValue, std::int32_t minorValue, std::int32_t releaseValue,
                        std::int32_t buildValue) {
    major = majorValue;
    minor = minorValue;
    release = releaseValue;
    build = buildValue;
}

std::int32_t SchemaVersion::Compare(std::int32_t majorValue, std::int32_t minorValue,
                                    std::int32_t releaseValue, std::int32_t buildValue) const {
    const std::array<std::int32_t, 4> mine = {major, minor, release, build};
    const std::array<std::int32_t, 4> theirs = {majorValue, minorValue, releaseValue, buildValue};
    for (std::size_t i = 0; i < mine.size(); ++i)
        if (mine[i] != theirs[i])
            return ClampedDifference(mine[i], theirs[i]);
    return 0;
}

std::int32_t SchemaVersion::Compare(const SchemaVersion& other) const {
    return Compare(other.major, other.minor, other.release, other.build);
}

void SchemaVersion::Parse(std::wstring_view text) {
    try {
        const auto firstDot = text.find(L'.');
        if (firstDot == std::wstring_view::npos)
            throw CBaseException(ZELMAR_LOCATION(LocationText::kSchemaVersion_Parse),
                                 ErrorCode::kSchemaVersionError, L"");
        // The view need not end in a null character, so the part is copied into a string first.
        major = CConversions::to_long(std::wstring(text.substr(0, firstDot)).c_str(), 10);
        // "5.21" gives major 5, minor 2 and release 1. Build is left as it was, so a reused object
        // needs Reset first if zeros are expected.
        const auto tail = text.substr(text.rfind(L'.') + 1);
        std::int32_t* const fields[] = {&minor, &release, &build};
        for (std::size_t i = 0; i < tail.size() && i < std::size(fields); ++i)
            *fields[i] = DigitValue(tail[i]);
    }
    ZELMAR_CATCH_AND_LOG(L"SchemaVersion::Parse", L"")
}
