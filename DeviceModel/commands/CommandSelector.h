#pragma once
// CCommandSelector: which commands read and which write a parameter, in the
// order the command table registered them; the first registered one is the
// one used. Selectors filled from one table may share what they learnt
// read-only; a change copies it first.
// Thread: filled at start-up, read-only afterwards (any thread); a shared
// Learnt never changes. Owner: the communication service.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DeviceModel/commands/CommandIdentifier.h"
#include "DeviceModel/commands/CopyOnWrite.h"
#include "platform/satellite/FailureCauseNames.h"

class ICommonServices;

class CCommandSelector {
public:
    using Entries = std::map<std::int32_t, std::vector<CCommandIdentifier>>;
    struct Learnt {
        Entries readEntries;
        Entries writeEntries;
        std::set<std::int32_t> readCommands;
        std::set<std::int32_t> writeCommands;
    };
    using SharedLearnt = CopyOnWrite<Learnt>::Shared;

    explicit CCommandSelector(ICommonServices* commonServices) : m_commonServices(commonServices) {}
    virtual ~CCommandSelector() = default;
    CCommandSelector(const CCommandSelector&) = delete;
    CCommandSelector& operator=(const CCommandSelector&) = delete;

    void AddCommandIdentifier(std::int32_t parameterId, std::int32_t commandNumber,
                              std::int32_t transactionNumber, bool write);
    // Takes what another selector learnt in place of its own.
    void Share(SharedLearnt learnt);
    // What it learnt, to share from now on: its next change copies it first.
    SharedLearnt GetLearnt();
    bool IsEmpty() const;
    bool HasReadCommand(std::int32_t parameterId) const {
        return m_learnt->readEntries.contains(parameterId);
    }
    bool HasWriteCommand(std::int32_t parameterId) const {
        return m_learnt->writeEntries.contains(parameterId);
    }
    // Whether the command reads some parameter and writes none.
    bool OnlyReads(std::int32_t commandNumber) const {
        return m_learnt->readCommands.contains(commandNumber) &&
               !m_learnt->writeCommands.contains(commandNumber);
    }
    // The road the command's failure is told on: `changing` for one that may
    // change the device; what became of one that only reads is not said.
    FailureRoad RoadOf(std::int32_t commandNumber, FailureRoad changing) const {
        return OnlyReads(commandNumber) ? FailureRoad::Read : changing;
    }
    // Whether the command writes some parameter.
    bool Writes(std::int32_t commandNumber) const { return m_learnt->writeCommands.contains(commandNumber); }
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
    const std::vector<CCommandIdentifier>* Find(std::int32_t parameterId, bool write) const;
    // Logs the missing command; returns the language text of the failure.
    std::wstring ReportMissing(std::int32_t parameterId, bool write, const wchar_t* format) const;

    CopyOnWrite<Learnt> m_learnt;
    ICommonServices* m_commonServices; // not owned; may be null
};
