#include "DeviceModel/services/HARTExportService.h"

#include <algorithm>
#include <stdexcept>

#include "DeviceModel/commands/Command.h"
#include "DeviceModel/commands/CommandAssembler.h"
#include "DeviceModel/commands/CommandSelector.h"
#include "DeviceModel/commands/ICommandBasedCommunication.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "framework/foundation/IChannelAdministration.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/com/Bstr.h"
#include "platform/fdt/IFdtChannel.h"
#include "platform/satellite/IChannelConfiguration.h"
#include "platform/satellite/IChannelDictionary.h"
#include "platform/satellite/IChannelDictionaryAdministration.h"
#include "platform/xml/XmlEscape.h"
#include "ui/text/Conversions.h"

namespace {

constexpr LONG kProcessChannelKind = 4;
constexpr wchar_t kHartBusCategory[] = L"036D1498-387B-11D4-86E1-00E0987270B9";

// The channel document is written by hand: it is made once per process
// channel at every start of the device model, and a parsed template with
// queries cost most of that start.
constexpr wchar_t kChannelHead[] = L"<?xml version=\"1.0\"?>\n"
                                   L"<FDT xmlns=\"x-schema:FDTHARTChannelParameterSchema.xml\" "
                                   L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
                                   L"<FDTChannelType><fdt:VersionInformation";
constexpr wchar_t kChannelDate[] = L" date=\"2008-04-03\"/></FDTChannelType><FDTChannel";
constexpr wchar_t kChannelTail[] = L"</FDTChannel></FDT>";

struct ChannelTypeRow {
    std::int32_t firstValueType;
    std::int32_t lastValueType;
    const wchar_t* dataType;
    // Zero: the byte length counts up from one across the codes of the row.
    std::int32_t byteLength;
};

constexpr ChannelTypeRow kChannelTypes[] = {
    {EUInt8, EUInt32, L"unsigned", 0},
    {EInt8, EInt32, L"int", 0},
    {EIndex8, EIndex32, L"index", 0},
    {EFloat, EFloat, L"float", 4},
    {EDouble, EDouble, L"double", 8},
    {EEnum8, EEnum32, L"enumerator", 0},
    {EBitEnum8, EBitEnum32, L"bitEnumerator", 0},
    {EPackedAscii, EPackedAscii, L"packedAscii", -1},
    {EAscii, EAscii, L"ascii", -1},
    {EDate, EDate, L"date", 10},
    {ETime, ETime, L"time", 8},
};

std::pair<std::wstring, std::wstring> ChannelType(std::int32_t valueType) {
    for (const ChannelTypeRow& row : kChannelTypes) {
        if (valueType < row.firstValueType || valueType > row.lastValueType)
            continue;
        const std::int32_t length =
            row.byteLength == 0 ? valueType - row.firstValueType + 1 : std::max(row.byteLength, 0);
        return {row.dataType, std::to_wstring(length)};
    }
    return {L"dtmSpecific", L"0"};
}

// Whether the value goes into an attribute as it is: no character to escape
// and none XML cannot carry. Names, numbers and most texts are.
bool IsPlainAttribute(const std::wstring& value) {
    return std::all_of(value.begin(), value.end(), [](wchar_t c) {
        return c >= 0x20 && c < 0xD800 && c != L'&' && c != L'<' && c != L'>' && c != L'"' && c != L'\'';
    });
}

// Appends ` name="value"`; a value XML cannot carry is refused, as a
// document's setter refuses it.
void AppendAttribute(std::wstring& xml, const wchar_t* name, const std::wstring& value) {
    const bool plain = IsPlainAttribute(value);
    if (!plain && !IsXmlText(value))
        throw std::invalid_argument("a channel attribute holds a character XML cannot carry");
    xml.append(L" ").append(name).append(L"=\"");
    if (plain)
        xml.append(value);
    else
        xml.append(EscapeXmlAttribute(value));
    xml.append(L"\"");
}

// `<name>children</name>`, or nothing without children.
std::wstring ElementOf(const wchar_t* name, const std::wstring& children) {
    if (children.empty())
        return {};
    return std::wstring(L"<") + name + L">" + children + L"</" + name + L">";
}

} // namespace

CHARTExportService::CHARTExportService(IParameters* parameters, IAuditService* auditService,
                                       ICommonServices* commonServices, IDTMNotification* notification,
                                       IChannelAdministration* channels,
                                       ICommandBasedCommunication* communication)
    : CExportServiceBase(parameters, auditService, commonServices, notification), m_channels(channels),
      m_commandSelector(communication->GetCommandSelector()),
      m_commandAssembler(communication->GetCommandAssembler()) {}

CHARTExportService::~CHARTExportService() = default;

void CHARTExportService::AddProcessChannelParameter(std::int32_t parameterId) {
    if (std::find(m_processChannels.begin(), m_processChannels.end(), parameterId) == m_processChannels.end())
        m_processChannels.push_back(parameterId);
}

bool CHARTExportService::BuildProcessChannels() {
    if (m_processChannels.empty())
        return false;
    ClearProcessChannels();
    bool allCreated = true;
    for (const std::int32_t parameterId : m_processChannels) {
        // A parameter the data set lacks makes no channel: a failure, as any channel that cannot be made.
        if (!IsPrimitive(parameterId))
            allCreated = false;
        else if (IsReported(parameterId))
            m_exported.insert(parameterId);
    }
    const Groups groups = GroupByReadCommand();
    for (const auto& [command, members] : groups)
        m_usedCommands.insert(command);
    for (const auto& [command, members] : groups)
        for (const std::int32_t parameterId : members)
            allCreated = ProcessParameter(parameterId, command) && allCreated;
    return allCreated;
}

bool CHARTExportService::IsPrimitive(std::int32_t parameterId) const {
    IVirtualMemory& dataSet = *GetParameters()->GetCurrentMemory();
    CParameterBase* parameter =
        dataSet.HasParameter(parameterId) ? dataSet.GetParameter(parameterId) : nullptr;
    return parameter != nullptr && parameter->GetKind() == EPrimitive && parameter->AsPrimitive() != nullptr;
}

bool CHARTExportService::IsReported(std::int32_t parameterId) const {
    if (m_commandSelector->HasReadCommand(parameterId))
        return true;
    // A value no command reads back, a code say, is nobody's process value.
    Log(LogLevel::Warning, L"A parameter the device does not report is not offered as a process channel.",
        GetParameters()->GetCurrentMemory()->GetParameter(parameterId)->GetName());
    return false;
}

void CHARTExportService::ClearProcessChannels() {
    m_exported.clear();
    m_processed.clear();
    m_usedCommands.clear();
    m_commandElements.clear();
    if (m_channels == nullptr)
        return;
    if (const ComPtr<IChannelDictionary> dictionary = m_channels->GetChannelDictionary())
        if (const auto administration = dictionary.As<IChannelDictionaryAdministration>())
            administration->RemoveAll();
}

CHARTExportService::Groups CHARTExportService::GroupByReadCommand() const {
    // The candidates of each parameter once; one without a read command stays out.
    std::map<std::int32_t, std::vector<std::int32_t>> candidates;
    std::vector<std::int32_t> uncovered;
    for (const std::int32_t parameterId : m_processChannels) {
        if (!m_exported.contains(parameterId))
            continue;
        for (const CCommandIdentifier& identifier :
             m_commandSelector->FindCommandIdentifiers(parameterId, false))
            candidates[parameterId].push_back(identifier.GetCommandNumber());
        if (candidates.contains(parameterId))
            uncovered.push_back(parameterId);
    }
    Groups groups;
    while (!uncovered.empty()) {
        std::map<std::int32_t, std::vector<std::int32_t>> readers;
        for (const std::int32_t parameterId : uncovered)
            for (const std::int32_t command : candidates[parameterId])
                if (readers[command].empty() || readers[command].back() != parameterId)
                    readers[command].push_back(parameterId);
        if (readers.empty())
            break;
        // The most parameters win; of equals the lowest command number.
        auto best = readers.begin();
        for (auto reader = readers.begin(); reader != readers.end(); ++reader)
            if (reader->second.size() > best->second.size())
                best = reader;
        groups[best->first] = best->second;
        std::erase_if(uncovered, [&](std::int32_t parameterId) {
            return std::find(best->second.begin(), best->second.end(), parameterId) != best->second.end();
        });
        std::sort(uncovered.begin(), uncovered.end());
    }
    return groups;
}

bool CHARTExportService::ProcessParameter(std::int32_t parameterId, std::int32_t preferredCommand) {
    if (!m_processed.insert(parameterId).second)
        return true;
    const std::int32_t readCommand = FindCommand(parameterId, false, preferredCommand);
    const std::int32_t writeCommand = FindCommand(parameterId, true, preferredCommand);
    for (const std::int32_t command : {readCommand, writeCommand})
        if (command != kNoCommand)
            m_usedCommands.insert(command);
    return CreateProcessChannel(parameterId, readCommand, writeCommand);
}

std::int32_t CHARTExportService::FindCommand(std::int32_t parameterId, bool write,
                                             std::int32_t preferredCommand) const {
    // A parameter without a command of the kind is no failure: the channel goes without it.
    const std::vector<CCommandIdentifier> identifiers =
        m_commandSelector->FindCommandIdentifiers(parameterId, write);
    if (identifiers.empty())
        return kNoCommand;
    const auto has = [&](auto predicate) {
        return std::find_if(identifiers.begin(), identifiers.end(), predicate);
    };
    if (has([&](const CCommandIdentifier& id) { return id.GetCommandNumber() == preferredCommand; }) !=
        identifiers.end())
        return preferredCommand;
    const auto used =
        has([&](const CCommandIdentifier& id) { return m_usedCommands.contains(id.GetCommandNumber()); });
    return used != identifiers.end() ? used->GetCommandNumber() : identifiers.front().GetCommandNumber();
}

bool CHARTExportService::CreateProcessChannel(std::int32_t parameterId, std::int32_t readCommand,
                                              std::int32_t writeCommand) {
    try {
        if (m_channels == nullptr)
            return false;
        CPrimitiveParameter* parameter =
            GetParameters()->GetCurrentMemory()->GetPrimitiveParameter(parameterId);
        const std::wstring channelId = parameter->GetName() + L"_Id";
        const ComPtr<IFdtChannel> channel =
            m_channels->CreateChannel(kProcessChannelKind, nullptr, nullptr, 0);
        const auto configuration = channel.As<IChannelConfiguration>();
        if (!configuration)
            return false;
        const std::wstring document = BuildChannelParameterXML(*parameter, readCommand, writeCommand);
        if (FAILED(configuration->SetChannelId(Bstr(channelId).Get())) ||
            FAILED(configuration->AddSupportedProtocol(Bstr(kHartBusCategory).Get(), Bstr(L"HART").Get())) ||
            FAILED(configuration->SetParameterXML(Bstr(document).Get())))
            return false;
        m_channels->AddChannel(channelId, channel.As<IUnknown>());
        return true;
    } catch (...) {
        return false;
    }
}

std::wstring CHARTExportService::BuildChannelParameterXML(CPrimitiveParameter& parameter,
                                                          std::int32_t readCommand,
                                                          std::int32_t writeCommand) {
    const std::wstring name = parameter.GetName();
    const auto [dataType, byteLength] = ChannelType(parameter.GetValueType());
    const std::wstring& read = CommandElement(false, readCommand);
    const std::wstring& write = CommandElement(true, writeCommand);
    std::wstring xml = kChannelHead;
    AppendAttribute(xml, L"name", name + L"_ProcessChannel");
    xml += kChannelDate;
    AppendAttribute(xml, L"fdt:tag", name + L"_Tag");
    AppendAttribute(xml, L"fdt:id", name + L"_Id");
    xml += L" protectedByChannelAssignment=\"0\"";
    AppendAttribute(xml, L"fdt:dataType", dataType);
    AppendAttribute(xml, L"byteLength", byteLength);
    AppendAttribute(xml, L"fdt:signalType", GetSignalType(parameter));
    xml.append(L">").append(read).append(write).append(kChannelTail);
    return xml;
}

const std::wstring& CHARTExportService::CommandElement(bool write, std::int32_t commandNumber) {
    const auto [found, added] = m_commandElements.try_emplace({write, commandNumber});
    if (added)
        found->second = MakeCommandElement(write ? L"WriteCommand" : L"ReadCommand", commandNumber);
    return found->second;
}

std::wstring CHARTExportService::MakeCommandElement(const wchar_t* element, std::int32_t commandNumber) {
    if (commandNumber == kNoCommand)
        return {};
    const CCommand* stored = m_commandAssembler->GetCommand(commandNumber);
    const CTransaction* transaction = stored != nullptr ? stored->GetTransaction(0) : nullptr;
    if (transaction == nullptr)
        Log(LogLevel::Warning,
            L"Process channel command not in the command table; its parameters are left out.",
            L"command " + std::to_wstring(commandNumber));
    IVirtualMemory& dataSet = *GetParameters()->GetCurrentMemory();
    const auto references = [&](const CTransaction::Items* items) {
        std::wstring list;
        if (items == nullptr)
            return list;
        for (const auto& item : *items) {
            // A reference names a channel of this DTM; what the command carries besides is not offered.
            const std::int32_t id = item->GetParameterId();
            if (item->GetKind() == ItemConstant || !m_exported.contains(id))
                continue;
            list += L"<fdt:ChannelReference";
            AppendAttribute(list, L"idref", dataSet.GetParameter(id)->GetName() + L"_Id");
            list += L"/>";
        }
        return list;
    };
    const std::wstring request =
        references(transaction != nullptr ? &transaction->GetRequestItems() : nullptr);
    const std::wstring reply =
        references(transaction != nullptr ? &transaction->GetResponseItems() : nullptr);
    std::wstring codes;
    if (const auto* hart = dynamic_cast<const CHARTCommand*>(stored)) {
        for (const auto& [code, entry] : hart->GetResponseCodes().GetEntries()) {
            codes += L"<fdt:EnumeratorEntry";
            AppendAttribute(codes, L"index", CConversions::to_string(code));
            AppendAttribute(codes, L"name", GetLanguageText(entry->GetDescriptionKey()));
            codes += L"/>";
        }
    }
    std::wstring xml = std::wstring(L"<") + element;
    AppendAttribute(xml, L"commandNumber",
                    CConversions::to_string(static_cast<std::uint32_t>(commandNumber)));
    const std::wstring children =
        ElementOf(L"Request", request) + ElementOf(L"Reply", reply) + ElementOf(L"ResponseCodes", codes);
    if (children.empty())
        return xml + L"/>";
    return xml + L">" + children + L"</" + element + L">";
}

std::wstring CHARTExportService::GetSignalType(const CPrimitiveParameter& parameter) const {
    switch (parameter.GetSignalType()) {
    case 1:
        return L"input";
    case 2:
        return L"output";
    default:
        Log(LogLevel::Warning, L"No signal type defined for the process channel parameter.",
            L"We set it to output by default.");
        return L"output";
    }
}
