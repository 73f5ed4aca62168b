#pragma once
// CCommandSelector: which commands read and which write a parameter, in the
// order the command table registered them; the first registered one is the
// one used.
// Thread: filled at start-up, read-only afterwards (any thread). Owner: the
// communication service.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DeviceModel/commands/CommandIdentifier.h"

class ICommonServices;

class CCommandSelector {
public:
    explicit CCommandSelector(ICommonServices* commonServices) : m_commonServices(commonServices) {}
    virtual ~CCommandSelector() = default;
    CCommandSelector(const CCommandSelector&) = delete;
    CCommandSelector& operator=(const CCommandSelector&) = delete;

    void AddCommandIdentifier(std::int32_t parameterId, std::int32_t commandNumber,
                              std::int32_t transactionNumber, bool write);
    bool HasReadCommand(std::int32_t parameterId) const { return m_readEntries.contains(parameterId); }
    bool HasWriteCommand(std::int32_t parameterId) const { return m_writeEntries.contains(parameterId); }
    // Whether the command reads some parameter and writes none.
    bool OnlyReads(std::int32_t commandNumber) const {
        return m_readCommands.contains(commandNumber) && !m_writeCommands.contains(commandNumber);
    }
    // The first identifier registered; without one the failure is logged
    // and thrown as CBaseException.
    CCommandIdentifier GetCommandIdentifierForParameter(std::int32_t parameterId, bool write) const;
    // All identifiers registered; without any the failure is logged and
    // thrown as a standard exception.
    std::vector<CCommandIdentifier> GetCommandIdentifiers(std::int32_t parameterId, bool write) const;
    // All identifiers registered, none for a parameter without such a
    // command: for callers to whom that is an expected answer, so nothing is logged.
    std::vector<CCommandIdentifier> FindCommandIdentifiers(std::int32_t parameterId, bool write) const;

private:
    using Entries = std::map<std::int32_t, std::vector<CCommandIdentifier>>;

    const std::vector<CCommandIdentifier>* Find(std::int32_t parameterId, bool write) const;
    // Logs the missing command; returns the language text of the failure.
    std::wstring ReportMissing(std::int32_t parameterId, bool write, const wchar_t* format) const;

    Entries m_readEntries;
    Entries m_writeEntries;
    std::set<std::int32_t> m_readCommands;
    std::set<std::int32_t> m_writeCommands;
    ICommonServices* m_commonServices; // not owned; may be null
};
