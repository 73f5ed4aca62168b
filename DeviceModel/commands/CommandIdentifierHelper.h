#pragma once
// CCommandIdentifierHelper: reads the command and transaction numbers (each
// one byte) that a request names in its CommandIdentifier element.
// Thread: any; lives for one request.
#include <cstdint>
#include <string>

#include "DeviceModel/commands/CommandIdentifier.h"

class CCommandIdentifierHelper {
public:
    virtual ~CCommandIdentifierHelper() = default;

    // Fills both numbers. Text that does not parse throws CBaseException 526,
    // a text without CommandIdentifier element 558; a missing, empty, non-numeric
    // or too large attribute throws the conversion's standard exception.
    void Parse(const std::wstring& text);
    std::int32_t GetCommandNumber() const { return m_commandNumber; }
    std::int32_t GetTransactionNumber() const { return m_transactionNumber; }
    CCommandIdentifier GetIdentifier() const { return {m_commandNumber, m_transactionNumber}; }

private:
    std::int32_t m_commandNumber = CCommandIdentifier::kUndefined;
    std::int32_t m_transactionNumber = CCommandIdentifier::kUndefined;
};
