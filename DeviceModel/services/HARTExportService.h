#pragma once
// CHARTExportService: the export service of the HART device model. Besides
// the DTM variables it publishes the registered parameters as FDT process
// channels: one channel per parameter, whose HART channel-parameter document
// names the commands that read and write it, the channels among the
// parameters those commands carry, and the commands' response codes. Only
// the registered parameters get channels, and never a write-only one (no
// command reads it back): the device description decides what the frame
// sees, and a code the device only takes is no process value.
// Parameters are grouped by the read command that covers most of them, so
// that channels share as few commands as possible.
// Thread: the device model's start-up. Owner: the device model; the channel
// administration and the communication service are borrowed, the channels
// belong to the DTM's channel collection.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DeviceModel/services/ExportServiceBase.h"

class CCommandAssembler;
class CCommandSelector;
class IChannelAdministration;
class ICommandBasedCommunication;

class CHARTExportService : public CExportServiceBase {
public:
    static constexpr std::int32_t kNoCommand = -1;

    CHARTExportService(IParameters* parameters, IAuditService* auditService, ICommonServices* commonServices,
                       IDTMNotification* notification, IChannelAdministration* channels,
                       ICommandBasedCommunication* communication);
    ~CHARTExportService() override;

    // A parameter registered twice keeps its first place.
    void AddProcessChannelParameter(std::int32_t parameterId);
    // Builds every channel anew; false for an empty list or when a channel
    // could not be made (the others are still made).
    bool BuildProcessChannels();

private:
    using Groups = std::map<std::int32_t, std::vector<std::int32_t>>;

    void ClearProcessChannels();
    bool IsPrimitive(std::int32_t parameterId) const;
    // Whether a command reads the parameter; one that none reads is write-only.
    bool IsReported(std::int32_t parameterId) const;
    Groups GroupByReadCommand() const;
    bool ProcessParameter(std::int32_t parameterId, std::int32_t preferredCommand);
    std::int32_t FindCommand(std::int32_t parameterId, bool write, std::int32_t preferredCommand) const;
    bool CreateProcessChannel(std::int32_t parameterId, std::int32_t readCommand, std::int32_t writeCommand);
    std::wstring BuildChannelParameterXML(CPrimitiveParameter& parameter, std::int32_t readCommand,
                                          std::int32_t writeCommand);
    // The command's element of the channel document; empty without a command.
    // Made once per command and kind in a build: the channels a command reads share it.
    const std::wstring& CommandElement(bool write, std::int32_t commandNumber);
    std::wstring MakeCommandElement(const wchar_t* element, std::int32_t commandNumber);
    std::wstring GetSignalType(const CPrimitiveParameter& parameter) const;

    IChannelAdministration* m_channels;    // not owned; may be null
    CCommandSelector* m_commandSelector;   // not owned
    CCommandAssembler* m_commandAssembler; // not owned
    std::vector<std::int32_t> m_processChannels;
    std::set<std::int32_t> m_exported; // the registered parameters that get a channel
    std::set<std::int32_t> m_processed;
    std::set<std::int32_t> m_usedCommands;
    std::map<std::pair<bool, std::int32_t>, std::wstring> m_commandElements; // by write flag and command
};
