/*
 * Keeps two maps from parameter id to command identifiers, one for reading and one for writing,
 * beside two sets of the command numbers seen in each direction. Registration fills map and set
 * together; the public lookups all go through Find and differ only in how they answer a parameter
 * without an entry. Filling has to be finished before other threads look anything up, as nothing
 * here locks.
 */
#include "DeviceModel/commands/CommandSelector.h"

#include <stdexcept>

#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/SourceLocation.h"
#include "platform/system/SafeFormat.h"
#include "platform/system/TextConversion.h"

namespace {}

// Repeated registrations are kept as further entries, while the number sets hold each command
// once. For example, parameter 5 read by command 3, transaction 0 appends {3, 0} to readEntries[5]
// and puts 3 into readCommands; OnlyReads(3) then holds until some write entry names command 3.
void CCommandSelector::AddCommandIdentifier(std::int32_t parameterId, std::int32_t commandNumber,
                                            std::int32_t transactionNumber, bool write) {
    Learnt& learnt = m_learnt.Writable();
    (write ? learnt.writeEntries : learnt.readEntries)[parameterId].emplace_back(commandNumber,
                                                                                 transactionNumber);
    (write ? learnt.writeCommands : learnt.readCommands).insert(commandNumber);
}

void CCommandSelector::Share(SharedLearnt learnt) {
    m_learnt.Share(std::move(learnt));
}

CCommandSelector::SharedLearnt CCommandSelector::GetLearnt() {
    return m_learnt.GetShared();
}

bool CCommandSelector::IsEmpty() const {
    return m_learnt->readEntries.empty() && m_learnt->writeEntries.empty();
}

const std::vector<CCommandIdentifier>* CCommandSelector::Find(std::int32_t parameterId, bool write) const {
    const Entries& entries = write ? m_learnt->writeEntries : m_learnt->readEntries;
    const auto found = entries.find(parameterId);
    // An empty list counts as no entry, so a non-null result has a front(). The pointer reaches
    // into the learnt data and must not be kept across a later registration or Share.
    return found == entries.end() || found->second.empty() ? nullptr : &found->second;
}

std::wstring CCommandSelector::ReportMissing(std::int32_t parameterId, bool write,
                                             const wchar_t* format) const {
    // The parameter id goes only into the log record; the returned text, which the callers throw,
    // does not carry it.
    if (m_commonServices && m_commonServices->GetLogger())
        m_commonServices->GetLogger()->Log(LogLevel::Error,
                                           SafeFormat(format, write ? L"write" : L"read", parameterId), L"");
    return GetLanguageText(write ? L"COMMAND_SELECTOR_NO_COMMAND_WRITE"
                                 : L"COMMAND_SELECTOR_NO_COMMAND_READ");
}

CCommandIdentifier CCommandSelector::GetCommandIdentifierForParameter(std::int32_t parameterId,
                                                                      bool write) const {
    if (const auto* identifiers = Find(parameterId, write))
        return identifiers->front();
    throw CBaseException(ZELMAR_HERE(),
                         ReportMissing(parameterId, write, L"No command to %s parameter with ID %d"), L"");
}

std::vector<CCommandIdentifier> CCommandSelector::GetCommandIdentifiers(std::int32_t parameterId,
                                                                        bool write) const {
    if (const auto* identifiers = Find(parameterId, write))
        return *identifiers;
    throw std::runtime_error(
        WideToUtf8(ReportMissing(parameterId, write, L"No commands to %s parameter with ID %d")));
}

std::vector<CCommandIdentifier> CCommandSelector::FindCommandIdentifiers(std::int32_t parameterId,
                                                                         bool write) const {
    const auto* identifiers = Find(parameterId, write);
    return identifiers != nullptr ? *identifiers : std::vector<CCommandIdentifier>();
}
