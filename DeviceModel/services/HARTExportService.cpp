/*
 * Turns the registered parameters into FDT process channels and writes the XML document that
 * describes a channel. A build filters the parameters, groups them by read command, picks a read
 * and a write command for each one and then creates its channel. The filtered set, m_exported, has
 * to be complete before command facts are read, because it decides which references they list;
 * m_usedCommands steers later choices towards commands already taken. Facts gathered during the
 * build become constant shared structures, and ChannelDocument turns them into text either at once
 * or later, when the channel runs its maker.
 */
#include "DeviceModel/services/HARTExportService.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "DeviceModel/commands/Command.h"
#include "DeviceModel/commands/CommandAssembler.h"
#include "DeviceModel/commands/CommandSelector.h"
#include "DeviceModel/commands/ICommandBasedCommunication.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "framework/foundation/IChannelAdministration.h"
#include "framework/foundation/IDeferredChannelDocument.h"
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

// The channel document is written by hand: a parsed template with queries
// cost most of a start of the device model when every start made every
// channel's document.
constexpr wchar_t kChannelHead[] = L"<?xml version=\"1.0\"?>\n"
                                   L"<FDT xmlns=\"x-schema:FDTHARTChannelParameterSchema.xml\" "
                                   L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
                                   L"<FDTChannelType><fdt:VersionInformation";
// The fixed pieces are cut in the middle of open tags: kChannelHead ends inside
// VersionInformation, so the name attribute must be appended before this piece closes it, and this
// piece ends inside FDTChannel, so that element's attributes must follow it directly.
constexpr wchar_t kChannelDate[] = L" date=\"2008-04-03\"/></FDTChannelType><FDTChannel";
constexpr wchar_t kChannelTail[] = L"</FDTChannel></FDT>";

// Maps a closed range of value type codes to one data type name. A row that counts its length
// relies on the codes of the range being consecutive and ordered by size.
struct ChannelTypeRow {
    std::int32_t firstValueType;
    std::int32_t lastValueType;
    const wchar_t* dataType;
    // Zero: the byte length counts up from one across the codes of the row.
    std::int32_t byteLength;
};

// The first row whose range holds the code wins. A length of -1 marks the text types, for which
// the document gives 0.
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

// Data type name and byte length, both as attribute text. EUInt8 gives "unsigned" and "1", EFloat
// gives "float" and "4", EAscii gives "ascii" and "0"; a code outside the rows falls through to
// "dtmSpecific" and "0".
std::pair<std::wstring, std::wstring> ChannelType(std::int32_t valueType) {
    for (const ChannelTypeRow& row : kChannelTypes) {
        if (valueType < row.firstValueType || valueType > row.lastValueType)
            continue;
        // With a row length of 0 the first code of the range gives 1 and the code two above it
        // gives 3. Otherwise the row's own length counts, with max lifting -1 to 0.
        const std::int32_t length =
            row.byteLength == 0 ? valueType - row.firstValueType + 1 : std::max(row.byteLength, 0);
        return {row.dataType, std::to_wstring(length)};
    }
    return {L"dtmSpecific", L"0"};
}

// Whether the value goes into an attribute as it is: no character to escape
// and none XML cannot carry. Names, numbers and most texts are.
bool IsPlainAttribute(const std::wstring& value) {
    // Deliberately narrower than what XML allows: tabs, line breaks and everything from the
    // surrogates at 0xD800 upwards fail here and take the slower path through IsXmlText and
    // escaping. An empty value is plain.
    return std::all_of(value.begin(), value.end(), [](wchar_t c) {
        return c >= 0x20 && c < 0xD800 && c != L'&' && c != L'<' && c != L'>' && c != L'"' && c != L'\'';
    });
}

// Answers whether the value goes in as it is; a value XML cannot carry is
// refused, as a document's setter refuses it.
bool RequireCarried(const std::wstring& value) {
    // The full XML check runs only for a value that failed the cheap one. Callers that ignore the
    // answer call this for the exception alone.
    const bool plain = IsPlainAttribute(value);
    if (!plain && !IsXmlText(value))
        throw std::invalid_argument("a channel attribute holds a character XML cannot carry");
    return plain;
}

// Appends ` name="value"`.
void AppendAttribute(std::wstring& xml, const wchar_t* name, const std::wstring& value) {
    // Checked before anything is appended, so a refused value leaves the text as it was.
    const bool plain = RequireCarried(value);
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

// What the element of a channel's read or write command says.
struct ProcessCommandFacts {
    // Points to a string literal, so it stays valid for a document maker that runs after the
    // build.
    const wchar_t* element;
    std::wstring number;
    // The ids of the channels that the request and the reply carry.
    std::vector<std::wstring> request;
    std::vector<std::wstring> reply;
    // Index and name of each response code.
    std::vector<std::pair<std::wstring, std::wstring>> codes;
};

// What a process channel's document says; every text in it is one XML can carry.
struct ProcessChannelFacts {
    // The bare parameter name; the document adds the suffixes _ProcessChannel, _Tag and _Id to it.
    std::wstring name;
    std::wstring dataType;
    std::wstring byteLength;
    std::wstring signalType;
    // Shared with the other channels that use the same command, hence const.
    std::shared_ptr<const ProcessCommandFacts> read; // null without a command
    std::shared_ptr<const ProcessCommandFacts> write;
};

namespace {

// Each id has to match the fdt:id in the referenced channel's document, which is the parameter
// name with _Id. ReadCommandFacts, ChannelDocument and CreateProcessChannel each build that form
// themselves, so a change to the suffix must be made in all three.
std::wstring References(const std::vector<std::wstring>& ids) {
    std::wstring list;
    for (const std::wstring& id : ids) {
        list += L"<fdt:ChannelReference";
        AppendAttribute(list, L"idref", id);
        list += L"/>";
    }
    return list;
}

// The command's element; empty without a command.
std::wstring CommandElement(const ProcessCommandFacts* command) {
    if (command == nullptr)
        return {};
    std::wstring codes;
    for (const auto& [index, name] : command->codes) {
        codes += L"<fdt:EnumeratorEntry";
        AppendAttribute(codes, L"index", index);
        AppendAttribute(codes, L"name", name);
        codes += L"/>";
    }
    std::wstring xml = std::wstring(L"<") + command->element;
    AppendAttribute(xml, L"commandNumber", command->number);
    // Empty parts vanish through ElementOf. A command with neither references nor response codes
    // ends up as a single closed tag, such as <ReadCommand commandNumber="7"/>.
    const std::wstring children = ElementOf(L"Request", References(command->request)) +
                                  ElementOf(L"Reply", References(command->reply)) +
                                  ElementOf(L"ResponseCodes", codes);
    if (children.empty())
        return xml + L"/>";
    return xml + L">" + children + L"</" + command->element + L">";
}

// Works from the facts alone, with no access to the service or the data set, which is what lets a
// maker call it later. For a parameter named PV it writes the name PV_ProcessChannel, the tag
// PV_Tag and the id PV_Id.
std::wstring ChannelDocument(const ProcessChannelFacts& channel) {
    std::wstring xml = kChannelHead;
    AppendAttribute(xml, L"name", channel.name + L"_ProcessChannel");
    xml += kChannelDate;
    AppendAttribute(xml, L"fdt:tag", channel.name + L"_Tag");
    AppendAttribute(xml, L"fdt:id", channel.name + L"_Id");
    // SetDocument hands the same "0" to a channel that takes a maker; the two must stay equal.
    xml += L" protectedByChannelAssignment=\"0\"";
    AppendAttribute(xml, L"fdt:dataType", channel.dataType);
    AppendAttribute(xml, L"byteLength", channel.byteLength);
    AppendAttribute(xml, L"fdt:signalType", channel.signalType);
    xml.append(L">")
        .append(CommandElement(channel.read.get()))
        .append(CommandElement(channel.write.get()))
        .append(kChannelTail);
    return xml;
}

} // namespace

// The communication service must not be null, as it is asked for its selector and assembler right
// here. Only those two pointers are kept, and they have to stay valid as long as builds are run.
CHARTExportService::CHARTExportService(IParameters* parameters, IAuditService* auditService,
                                       ICommonServices* commonServices, IDTMNotification* notification,
                                       IChannelAdministration* channels,
                                       ICommandBasedCommunication* communication)
    : CExportServiceBase(parameters, auditService, commonServices, notification), m_channels(channels),
      m_commandSelector(communication->GetCommandSelector()),
      m_commandAssembler(communication->GetCommandAssembler()) {}

CHARTExportService::~CHARTExportService() = default;

// Registering alone creates nothing; the parameter gets its channel in the next
// BuildProcessChannels.
void CHARTExportService::AddProcessChannelParameter(std::int32_t parameterId) {
    if (std::find(m_processChannels.begin(), m_processChannels.end(), parameterId) == m_processChannels.end())
        m_processChannels.push_back(parameterId);
}

// An empty list returns before anything is cleared, so channels of an earlier build stay in place.
// Otherwise the steps depend on their order: clear, fill m_exported, group, mark the commands of
// the groups, create.
bool CHARTExportService::BuildProcessChannels() {
    if (m_processChannels.empty())
        return false;
    ClearProcessChannels();
    bool allCreated = true;
    // This loop has to finish before the first channel is made, because command facts refer only
    // to parameters in m_exported and are cached at first use. A parameter no command reads is
    // logged and skipped without making the result false.
    for (const std::int32_t parameterId : m_processChannels) {
        // A parameter the data set lacks makes no channel: a failure, as any channel that cannot be made.
        if (!IsPrimitive(parameterId))
            allCreated = false;
        else if (IsReported(parameterId))
            m_exported.insert(parameterId);
    }
    const Groups groups = GroupByReadCommand();
    // All group commands are marked before any parameter is processed, so that FindCommand can
    // already choose a command whose group comes later.
    for (const auto& [command, members] : groups)
        m_usedCommands.insert(command);
    // ProcessParameter stands left of the && so that it still runs after an earlier failure;
    // swapped, the first failed channel would stop all the following ones.
    for (const auto& [command, members] : groups)
        for (const std::int32_t parameterId : members)
            allCreated = ProcessParameter(parameterId, command) && allCreated;
    return allCreated;
}

// Later steps use the parameter of an id without a null check, which holds because only ids that
// passed here reach m_exported. HasParameter is asked first, so GetParameter is not called for an
// id the data set lacks.
bool CHARTExportService::IsPrimitive(std::int32_t parameterId) const {
    IVirtualMemory& dataSet = *GetParameters()->GetCurrentMemory();
    CParameterBase* parameter =
        dataSet.HasParameter(parameterId) ? dataSet.GetParameter(parameterId) : nullptr;
    return parameter != nullptr && parameter->GetKind() == EPrimitive && parameter->AsPrimitive() != nullptr;
}

// Call only after IsPrimitive has accepted the id, since the warning reads the parameter's name
// unchecked.
bool CHARTExportService::IsReported(std::int32_t parameterId) const {
    if (m_commandSelector->HasReadCommand(parameterId))
        return true;
    // A value no command reads back, a code say, is nobody's process value.
    Log(LogLevel::Warning, L"A parameter the device does not report is not offered as a process channel.",
        GetParameters()->GetCurrentMemory()->GetParameter(parameterId)->GetName());
    return false;
}

// Command facts must go together with m_exported, because their references were filtered by it.
// Makers of earlier channels hold their own shared pointers and are not affected. The sets are
// emptied even without a channel administration; only the removal of channels is skipped then.
void CHARTExportService::ClearProcessChannels() {
    m_exported.clear();
    m_processed.clear();
    m_usedCommands.clear();
    m_commandFacts.clear();
    if (m_channels == nullptr)
        return;
    if (const ComPtr<IChannelDictionary> dictionary = m_channels->GetChannelDictionary())
        if (const auto administration = dictionary.As<IChannelDictionaryAdministration>())
            administration->RemoveAll();
}

// A greedy cover: each round takes the command that reads the most parameters still open and
// removes those parameters. Say command 1 reads parameter 10, command 3 reads 10 and 11, and
// command 9 reads 11 and 12. Commands 3 and 9 tie with two each, 3 wins, and the next round gives
// 12 to command 9. The result is 3 with 10 and 11, and 9 with 12, so a parameter is in one group
// at most.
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
    // Ends because the winner of a round covers at least one open parameter, so the list shrinks
    // every time.
    while (!uncovered.empty()) {
        // A parameter's candidates may name one command more than once. Parameters are visited one
        // after another, so comparing with the last entry is enough to keep such a repeat from
        // being counted twice.
        std::map<std::int32_t, std::vector<std::int32_t>> readers;
        for (const std::int32_t parameterId : uncovered)
            for (const std::int32_t command : candidates[parameterId])
                if (readers[command].empty() || readers[command].back() != parameterId)
                    readers[command].push_back(parameterId);
        if (readers.empty())
            break;
        // The most parameters win; of equals the lowest command number.
        auto best = readers.begin();
        // The map runs in ascending command number and the comparison is strict, so on a tie the
        // earlier, lower number stays.
        for (auto reader = readers.begin(); reader != readers.end(); ++reader)
            if (reader->second.size() > best->second.size())
                best = reader;
        // Plain assignment cannot overwrite an earlier group: a winning command loses all its
        // parameters from the open list and so never turns up as a reader again.
        groups[best->first] = best->second;
        std::erase_if(uncovered, [&](std::int32_t parameterId) {
            return std::find(best->second.begin(), best->second.end(), parameterId) != best->second.end();
        });
        // The first round keeps the order of registration; from the second on, members are in
        // ascending id.
        std::sort(uncovered.begin(), uncovered.end());
    }
    return groups;
}

// Gives one parameter its channel. A parameter already processed in this build is answered with
// true, so a repeat does not count as a failure.
bool CHARTExportService::ProcessParameter(std::int32_t parameterId, std::int32_t preferredCommand) {
    if (!m_processed.insert(parameterId).second)
        return true;
    // The group's read command is offered for writing as well, so a command that can do both is
    // used for both.
    const std::int32_t readCommand = FindCommand(parameterId, false, preferredCommand);
    const std::int32_t writeCommand = FindCommand(parameterId, true, preferredCommand);
    // Recorded before the next parameter is processed, so a write command chosen here attracts
    // later parameters that can use it too.
    for (const std::int32_t command : {readCommand, writeCommand})
        if (command != kNoCommand)
            m_usedCommands.insert(command);
    return CreateProcessChannel(parameterId, readCommand, writeCommand);
}

// Chooses in three steps: the preferred command, else the first candidate already in use, else the
// first candidate. With candidates 2, 5 and 9, preferred 3 and used commands 3 and 9, the answer
// is 9; were only 3 in use, it would be 2.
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
    // The set does not tell reading from writing: a command taken for one counts as used for the
    // other.
    const auto used =
        has([&](const CCommandIdentifier& id) { return m_usedCommands.contains(id.GetCommandNumber()); });
    return used != identifiers.end() ? used->GetCommandNumber() : identifiers.front().GetCommandNumber();
}

bool CHARTExportService::CreateProcessChannel(std::int32_t parameterId, std::int32_t readCommand,
                                              std::int32_t writeCommand) {
    // Whatever is thrown inside, such as the refusal of a text by RequireCarried, becomes false
    // here, so one bad parameter does not end the build for the rest.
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
        // Read while the channel is still private to this method: if a text is refused, the
        // exception leaves before the channel is registered anywhere.
        auto facts = std::make_shared<const ProcessChannelFacts>(
            ReadChannelFacts(*parameter, readCommand, writeCommand));
        if (FAILED(configuration->SetChannelId(Bstr(channelId).Get())) ||
            FAILED(configuration->AddSupportedProtocol(Bstr(kHartBusCategory).Get(), Bstr(L"HART").Get())) ||
            FAILED(SetDocument(*configuration.Get(), std::move(facts))))
            return false;
        // Last on purpose, so the collection receives only channels whose id, protocol and
        // document were all accepted.
        m_channels->AddChannel(channelId, channel.As<IUnknown>());
        return true;
    } catch (...) {
        return false;
    }
}

// Runs on across builds, as clearing the channels does not reset it. The counter is atomic because
// makers raise it on other threads.
std::size_t CHARTExportService::GetDocumentsMade() const {
    return m_documentsMade->load();
}

// A channel that offers IDeferredChannelDocument gets a maker; for one that does not, the text is
// made, counted and set immediately.
HRESULT CHARTExportService::SetDocument(IChannelConfiguration& configuration,
                                        std::shared_ptr<const ProcessChannelFacts> facts) {
    auto* deferred = dynamic_cast<IDeferredChannelDocument*>(&configuration);
    if (deferred == nullptr) {
        ++*m_documentsMade;
        return configuration.SetParameterXML(Bstr(ChannelDocument(*facts)).Get());
    }
    // What the document gives as tag and assignment, as reading it would give.
    const ChannelTextFacts given{facts->name + L"_Tag", L"0", L""};
    // The maker captures the facts and the counter but not this service, which is why it can
    // outlive it. The facts are moved into it, so the tag above has to be taken from them first.
    return deferred->SetParameterXMLMaker(given, [facts = std::move(facts), made = m_documentsMade] {
        ++*made;
        return ChannelDocument(*facts);
    });
}

// Throws before returning if the name or a text of either command cannot be carried, so facts that
// come back whole can be written later without a refusal.
ProcessChannelFacts CHARTExportService::ReadChannelFacts(CPrimitiveParameter& parameter,
                                                         std::int32_t readCommand,
                                                         std::int32_t writeCommand) {
    ProcessChannelFacts facts;
    facts.name = parameter.GetName();
    facts.read = CommandFacts(false, readCommand);
    facts.write = CommandFacts(true, writeCommand);
    // The suffixes the document adds to the name need no escaping.
    RequireCarried(facts.name);
    // These values come from fixed literals and digits, so unlike the name they need no check.
    std::tie(facts.dataType, facts.byteLength) = ChannelType(parameter.GetValueType());
    facts.signalType = GetSignalType(parameter);
    return facts;
}

std::shared_ptr<const ProcessCommandFacts> CHARTExportService::CommandFacts(bool write,
                                                                            std::int32_t commandNumber) {
    if (commandNumber == kNoCommand)
        return nullptr;
    // The flag belongs to the key because the same command number gives a different element for
    // reading than for writing.
    const std::pair key{write, commandNumber};
    if (const auto found = m_commandFacts.find(key); found != m_commandFacts.end())
        return found->second;
    // Kept only when read whole: every channel of a command with a text XML cannot carry stays out.
    auto facts = std::make_shared<const ProcessCommandFacts>(ReadCommandFacts(write, commandNumber));
    m_commandFacts.emplace(key, facts);
    return facts;
}

// Gathers number, references and response codes of one command. Thanks to the cache in
// CommandFacts, a successful read and its warning occur once per build for each command and kind.
ProcessCommandFacts CHARTExportService::ReadCommandFacts(bool write, std::int32_t commandNumber) {
    ProcessCommandFacts facts{write ? L"WriteCommand" : L"ReadCommand",
                              CConversions::to_string(static_cast<std::uint32_t>(commandNumber)),
                              {},
                              {},
                              {}};
    // Only the first transaction is looked at. Without one the facts keep the number and the
    // element is written without references; response codes are still read if the command itself
    // exists.
    const CCommand* stored = m_commandAssembler->GetCommand(commandNumber);
    const CTransaction* transaction = stored != nullptr ? stored->GetTransaction(0) : nullptr;
    if (transaction == nullptr)
        Log(LogLevel::Warning,
            L"Process channel command not in the command table; its parameters are left out.",
            L"command " + std::to_wstring(commandNumber));
    IVirtualMemory& dataSet = *GetParameters()->GetCurrentMemory();
    const auto references = [&](const CTransaction::Items& items, std::vector<std::wstring>& ids) {
        for (const auto& item : items) {
            // A reference names a channel of this DTM; what the command carries besides is not offered.
            const std::int32_t id = item->GetParameterId();
            // Being in m_exported also guarantees that the id has a parameter in the data set,
            // whose name is read next without a check.
            if (item->GetKind() == ItemConstant || !m_exported.contains(id))
                continue;
            ids.push_back(dataSet.GetParameter(id)->GetName() + L"_Id");
            RequireCarried(ids.back());
        }
    };
    if (transaction != nullptr) {
        references(transaction->GetRequestItems(), facts.request);
        references(transaction->GetResponseItems(), facts.reply);
    }
    // A missing command or one of another type gives null here and simply has no response codes.
    if (const auto* hart = dynamic_cast<const CHARTCommand*>(stored)) {
        for (const auto& [code, entry] : hart->GetResponseCodes().GetEntries()) {
            // The description is looked up now and stored as text, so a maker running later does
            // not need the language tables.
            facts.codes.emplace_back(CConversions::to_string(code),
                                     GetLanguageText(entry->GetDescriptionKey()));
            RequireCarried(facts.codes.back().second);
        }
    }
    return facts;
}

// Codes 1 and 2 are mapped to their names; any other value is logged and treated as an output, so
// the channel is still made.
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
