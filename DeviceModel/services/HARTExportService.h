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
// What a channel's document says is read when the channel is made (so a
// channel whose text XML cannot carry is still not made, and the log is the
// same), but the text is made from that only when the document is first asked
// for: the device model starts at every load, and the frame rarely asks.
// Thread: the device model's start-up. A document's maker runs on the thread
// that asks the channel and reads only what the build left it, which never
// changes, so it may outlive the service and another build. Owner: the device
// model; the channel administration and the communication service are
// borrowed, the channels belong to the DTM's channel collection.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DeviceModel/services/ExportServiceBase.h"
#include "platform/com/HResult.h"

class CCommandAssembler;
class CCommandSelector;
class IChannelAdministration;
class ICommandBasedCommunication;
struct IChannelConfiguration;
struct ProcessChannelFacts;
struct ProcessCommandFacts;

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
    // How many channel documents were made so far; each is made when first asked for.
    std::size_t GetDocumentsMade() const;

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
    // Throws for a text XML cannot carry.
    ProcessChannelFacts ReadChannelFacts(CPrimitiveParameter& parameter, std::int32_t readCommand,
                                         std::int32_t writeCommand);
    // What the command's element of a channel document says; null without a command.
    // Read once per command and kind in a build: the channels a command reads share it.
    std::shared_ptr<const ProcessCommandFacts> CommandFacts(bool write, std::int32_t commandNumber);
    ProcessCommandFacts ReadCommandFacts(bool write, std::int32_t commandNumber);
    // The channel's document, as a maker where the channel takes one.
    HRESULT SetDocument(IChannelConfiguration& configuration,
                        std::shared_ptr<const ProcessChannelFacts> facts);
    std::wstring GetSignalType(const CPrimitiveParameter& parameter) const;

    IChannelAdministration* m_channels;    // not owned; may be null
    CCommandSelector* m_commandSelector;   // not owned
    CCommandAssembler* m_commandAssembler; // not owned
    std::vector<std::int32_t> m_processChannels;
    std::set<std::int32_t> m_exported; // the registered parameters that get a channel
    std::set<std::int32_t> m_processed;
    std::set<std::int32_t> m_usedCommands;
    // By write flag and command.
    std::map<std::pair<bool, std::int32_t>, std::shared_ptr<const ProcessCommandFacts>> m_commandFacts;
    // Shared with the makers, which may outlive the service.
    std::shared_ptr<std::atomic<std::size_t>> m_documentsMade = std::make_shared<std::atomic<std::size_t>>(0);
};
