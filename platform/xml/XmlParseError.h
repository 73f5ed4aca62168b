#pragma once
// Why a load failed: a malformed text or, in a validating load, a schema
// violation. Error codes are HRESULTs: kXmlSyntaxError plus the parser's own
// code for a malformed text, kXmlValidationError for a violation.
#include "platform/com/HResult.h"

#include <string>

inline constexpr HRESULT kXmlSyntaxError = static_cast<HRESULT>(0xC00CE000u);
inline constexpr HRESULT kXmlValidationError = static_cast<HRESULT>(0xC00CF000u);
inline constexpr HRESULT kXmlFileError = static_cast<HRESULT>(0x800C0006u);

struct XmlParseError {
    HRESULT errorCode = S_OK;
    // Line and position in line counted from 1; position in file counts
    // characters from 0. All 0 when unknown.
    LONG line = 0;
    LONG linePos = 0;
    LONG filePos = 0;
    std::wstring reason;
    // The text of the offending line, when known.
    std::wstring srcText;
    std::wstring url;
};
