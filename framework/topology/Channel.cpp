/*
 * Serves one channel to its frame through several COM interfaces. Outward methods that need the
 * owner run inside Serve, which enters the owner, checks the DTM state, runs the body and turns
 * exceptions into a result code. The tag, the protection flag and the frame tag live in the
 * owner's repository under keys made with the channel id, so SetChannelId comes before the calls
 * that take or give parameters. The parameter document waits as a text or a maker until it is
 * asked for, and then takes on the stored properties. Communication, scan and child requests go on
 * to the callbacks given to Create.
 */
#include "framework/topology/Channel.h"

#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/FilePaths.h"
#include "framework/foundation/IContainerServices.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/IDTMStatus.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/Logger.h"
#include "framework/foundation/Repository.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "framework/topology/ChannelTextMemo.h"
#include "framework/topology/DTMProxy.h"
#include "framework/topology/DtmDeviceList.h"
#include "framework/topology/IChannelOwner.h"
#include "platform/com/BstrText.h"
#include "platform/com/ComError.h"
#include "platform/xml/XmlEscape.h"
#include "ui/text/Conversions.h"
#include "ui/text/StringUtilities.h"

namespace {

// The low word is the error number in hexadecimal, below the failure bit and the interface
// facility: 0x210 is 528, 0x241 is 577 and 0x20E is 526.
constexpr HRESULT kNotInitialized = static_cast<HRESULT>(0x80040210u);   // 528
constexpr HRESULT kChannelProtected = static_cast<HRESULT>(0x80040241u); // 577
constexpr HRESULT kInvalidXml = static_cast<HRESULT>(0x8004020Eu);       // 526

// The star stands for any child element of FDT, so the queries do not depend on the channel
// element's name. In the built-in document below only FDTBasicChannel carries the id and the tag.
constexpr const wchar_t* kIdQuery = L"/FDT/*/@fdt:id";
constexpr const wchar_t* kTagQuery = L"/FDT/*/@fdt:tag";
constexpr const wchar_t* kProtectedQuery = L"/FDT/*/@protectedByChannelAssignment";
constexpr const wchar_t* kFrameTagQuery = L"//@frameApplicationTag";

constexpr const wchar_t* kTagProperty = L"tag";
constexpr const wchar_t* kProtectedProperty = L"protectedByChannelAssignment";
constexpr const wchar_t* kFrameTagProperty = L"frameApplicationTag";

// The id and tag attributes must be present here, whatever their values: SetValue changes an
// existing attribute and never adds one.
constexpr const wchar_t* kDefaultParameters =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTBasicChannelParameterSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t<FDTChannelType>\t\t<fdt:VersionInformation name=''/>"
    L"\t</FDTChannelType>\t<FDTBasicChannel fdt:tag='CHANNEL_TAG' fdt:id='CHANNEL_ID'/></FDT>";
// The tag of the built-in parameter document.
constexpr const wchar_t* kDefaultTag = L"CHANNEL_TAG";
constexpr const wchar_t* kEmptyProtocols =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMProtocolsSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories></fdt:BusCategories></FDT>";
constexpr const wchar_t* kEmptyFailSafeData =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTFailSafeDataSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'/>";
// The text of communication type 1.
constexpr const wchar_t* kRequired = L"required";

// The caller owns the returned string and frees it with SysFreeString, as COM expects of an out
// value.
BSTR Copy(const std::wstring& text) {
    return Bstr(text).Detach();
}

// Puts a new text into an out value that already holds one.
void Replace(BSTR* out, const std::wstring& text) {
    SysFreeString(*out);
    *out = Copy(text);
}

// The methods that the DTM state does not restrict.
constexpr std::optional<EDTMCondition> kAnyState = std::nullopt;

XmlDocument LoadPlain(const std::wstring& text) {
    return GetXMLLoader().LoadFromString(text, false, GetNullNamespaceManager());
}

// A missing attribute and an empty one both read as an empty text; StoreProperties relies on that
// to pass over an absent flag or frame tag.
std::wstring Value(const XmlDocument& document, const wchar_t* query) {
    return CXMLUtilities::GetNodeValue(document.Node(), query, false);
}

void SetValue(const XmlDocument& document, const wchar_t* query, const std::wstring& value) {
    CXMLUtilities::SetNodeValue(document.Node(), query, value);
}

// A tag becomes part of a channel path: it holds no path separator.
void RequireValidTag(const std::wstring& tag) {
    if (tag.find(L'/') != std::wstring::npos)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCChannel_ValidateChannelParameters),
                             ErrorCode::kInvalidTagCharacter, tag);
}

// The values fill the members by position, so this order has to follow the declaration of
// ChannelTextFacts: tag, protection flag, frame tag.
ChannelTextFacts ReadFacts(const XmlDocument& document) {
    return {Value(document, kTagQuery), Value(document, kProtectedQuery), Value(document, kFrameTagQuery)};
}

} // namespace

CChannel::CChannel() = default;

ComPtr<CChannel> CChannel::Create(LONG kind, IChannelOwner* owner,
                                  IChannelCommunicationCallback* communication, IChannelCallback* callback,
                                  LONG context) {
    // The object exists before it knows its owner or kind, so it is initialised here before a
    // caller can query it; a null result means that it could not be created.
    ComPtr<CChannel> channel = CreateComObject<CChannel>();
    if (channel)
        channel->Initialize(kind, owner, communication, callback, context);
    return channel;
}

void CChannel::Initialize(LONG kind, IChannelOwner* owner, IChannelCommunicationCallback* communication,
                          IChannelCallback* callback, LONG context) {
    m_kind = kind;
    m_owner = owner;
    m_communicationCallback = communication;
    m_channelCallback = callback;
    m_callbackContext = context;
}

std::span<const InterfaceEntry<CChannel>> CChannel::InterfaceMap() {
    // A query for plain IDispatch is answered by the IChannelConfiguration side, so late-bound
    // callers reach the configuration methods and not those of the FDT interfaces.
    static constexpr InterfaceEntry<CChannel> kMap[] = {
        InterfaceOf<CChannel, IChannelConfiguration, DispatchImpl<IChannelConfiguration>>(),
        InterfaceOf<CChannel, IDispatch, DispatchImpl<IChannelConfiguration>>(),
        InterfaceOf<CChannel, IFdtChannel, DispatchImpl<IFdtChannel>>(),
        InterfaceOf<CChannel, IFdtCommunication, DispatchImpl<IFdtCommunication>>(),
        InterfaceOf<CChannel, IFdtChannelSubTopology, DispatchImpl<IFdtChannelSubTopology>>(),
        InterfaceOf<CChannel, IFdtChannelSubTopology2, DispatchImpl<IFdtChannelSubTopology2>>(),
        InterfaceOf<CChannel, IFdtChannelScan, DispatchImpl<IFdtChannelScan>>(),
        InterfaceOf<CChannel, IFdtFunctionBlockData, DispatchImpl<IFdtFunctionBlockData>>(),
    };
    return kMap;
}

// Hides interfaces that the channel's kind does not offer. kCommunicationWithSubTopology opens
// both groups, kCommunicationOnly just the communication and function block ones. COM expects the
// same answer for an interface during the object's whole life, so the kind must not change once
// the channel has been handed out.
InterfaceQuery CChannel::BeforeInterfaceMap(REFIID iid, void**) {
    LONG kind = 0;
    GetChannelKind(&kind);
    const bool communication = (kind & (kCommunicationWithSubTopology | kCommunicationOnly)) != 0;
    const bool subTopology = (kind & kCommunicationWithSubTopology) != 0;
    if (iid == IFdtCommunication::kIid || iid == IFdtFunctionBlockData::kIid)
        return communication ? InterfaceQuery::kUseMap : InterfaceQuery::kRefuse;
    if (iid == IFdtChannelSubTopology::kIid || iid == IFdtChannelSubTopology2::kIid ||
        iid == IFdtChannelScan::kIid)
        return subTopology ? InterfaceQuery::kUseMap : InterfaceQuery::kRefuse;
    return InterfaceQuery::kUseMap;
}

// ---- owner ----

void CChannel::DetachOwner() {
    // Shares the lock with the constructor of OwnerCall: a call has either entered the owner
    // before this point or finds none afterwards.
    MutexLock guard(m_ownerLock);
    m_owner = nullptr;
}

CChannel::OwnerCall::OwnerCall(CChannel& channel) {
    // Reading the pointer and entering the owner happen under one lock; otherwise DetachOwner
    // could run in between and the call would enter an owner that is already let go.
    MutexLock guard(channel.m_ownerLock);
    IChannelOwner* const owner = channel.m_owner;
    if (owner && owner->EnterCall())
        m_owner = owner;
}

CChannel::OwnerCall::~OwnerCall() {
    // Leaves the owner remembered at entry, not the channel's present one, which DetachOwner may
    // have cleared during the call.
    if (m_owner)
        m_owner->LeaveCall();
}

// This text is asked for while another failure is being logged, so trouble in getting it gives an
// empty context instead of a second exception.
std::wstring CChannel::LogContext() const {
    try {
        return m_owner ? Owner()->GetStatus().GetLogContext() : std::wstring();
    } catch (...) {
        return {};
    }
}

void CChannel::LogWarning(const wchar_t* location, const wchar_t* message, const std::wstring& extra) const {
    GetLogger().Log(LogLevel::Warning, LogContext(), ZELMAR_LOCATION(location), message, extra);
}

void CChannel::VerifyCondition(EDTMCondition condition) const {
    if (!m_owner)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized, {});
    Owner()->GetStatus().VerifyCondition(condition);
}

// ---- stored properties ----

std::wstring CChannel::MakePropertyKey(const std::wstring& name) const {
    // With the id CH1 the tag is kept under ChannelProperty::CH1::tag. Before the id is set, the
    // middle part is empty and the key belongs to no particular channel, which is why parameters
    // are refused until then.
    return L"ChannelProperty::" + m_channelId + L"::" + name;
}

std::wstring CChannel::StoredProperty(const std::wstring& name) const {
    if (!m_owner)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized, {});
    const Variant value = Owner()->GetRepository().Get(MakePropertyKey(name));
    // A text is taken as it is; another type goes through the system conversion, so a stored
    // number 1 reads as the text 1. A value that has no text form throws.
    if (value.vt == VT_BSTR)
        return BstrText(value.bstrVal);
    Variant text;
    ThrowIfFailed(VariantChangeType(&text, &value, 0, VT_BSTR));
    return BstrText(text.bstrVal);
}

std::optional<std::wstring> CChannel::FindStoredProperty(const std::wstring& name) const {
    // Without an owner the test is passed over on purpose of the order: StoredProperty then
    // throws, so a channel that is not initialised is not mistaken for a property that is not
    // stored.
    if (m_owner && !Owner()->GetRepository().Contains(MakePropertyKey(name)))
        return std::nullopt;
    return StoredProperty(name);
}

void CChannel::StoreProperty(const std::wstring& name, const std::wstring& value) {
    if (!m_owner)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized, {});
    Owner()->GetRepository().Set(MakePropertyKey(name), Variant(value));
}

void CChannel::StoreProperties(const XmlDocument& document) {
    StoreProperties(ReadFacts(document));
}

void CChannel::StoreProperties(const ChannelTextFacts& facts) {
    // The tag is stored even when it is empty and so replaces the former one. An empty flag or
    // frame tag below leaves the stored value alone.
    StoreProperty(kTagProperty, facts.tag);
    if (!(m_kind & kAssignmentProperties))
        return;
    // The flag is stored in one form whatever spelling the document used: a text that converts to
    // true becomes 1, one that converts to false becomes 0.
    if (!facts.protectedFlag.empty())
        StoreProperty(kProtectedProperty, CConversions::to_bool(facts.protectedFlag) ? L"1" : L"0");
    if (!facts.frameTag.empty())
        StoreProperty(kFrameTagProperty, facts.frameTag);
}

void CChannel::ApplyStoredProperties(const XmlDocument& document) const {
    // A stored text may hold a character no document carries (a damaged data
    // set): it shows as U+FFFD, and the stored text stays as it is.
    SetValue(document, kTagQuery, ShownAsXmlText(StoredProperty(kTagProperty)));
    // Channels of other kinds keep the tag alone, here as in StoreProperties, so both tests have
    // to stay alike.
    if (!(m_kind & kAssignmentProperties))
        return;
    // A missing assignment property is no failure.
    if (const auto flag = FindStoredProperty(kProtectedProperty))
        SetValue(document, kProtectedQuery, ShownAsXmlText(*flag));
    if (const auto frameTag = FindStoredProperty(kFrameTagProperty))
        SetValue(document, kFrameTagQuery, ShownAsXmlText(*frameTag));
}

// Gives the parsed document, making it on first use. A parsed document wins, then the maker, then
// the waiting text, and with none of them the built-in document serves. The setters therefore
// clear the sources they do not use. A maker that returns an empty text also ends at the built-in
// document.
XmlDocument& CChannel::ParameterDocument() {
    if (m_parameterDocument)
        return *m_parameterDocument;
    if (m_parameterMaker) {
        // A maker that fails stays, to be tried again on the next question.
        m_parameterText = m_parameterMaker();
        m_parameterMaker = nullptr;
    }
    if (!m_parameterText.empty()) {
        // The text is cleared only after it has been parsed. If the check throws, the text stays
        // and the next question tries it again.
        m_parameterDocument = ValidateChannelParameters(m_parameterText, false);
        m_parameterText.clear();
    } else {
        m_parameterDocument = LoadDefaultDocument();
        if (!m_channelId.empty())
            SetValue(*m_parameterDocument, kIdQuery, m_channelId);
    }
    return *m_parameterDocument;
}

// Writes one fdt:BusCategory for each protocol added, in the order of adding, and marks it as
// supported through its entry. The query with a single dot selects the new element itself.
XmlDocument CChannel::ProtocolsDocument() const {
    const XmlDocument document = LoadPlain(kEmptyProtocols);
    const XmlNode categories = document.SelectSingleNode(L"//fdt:BusCategories");
    for (const auto& [id, name] : m_protocols) {
        const XmlNode category = document.CreateElement(L"fdt:BusCategory");
        CXMLUtilities::SetAttributeValue(category, L".", L"busCategory", id);
        CXMLUtilities::SetAttributeValue(category, L".", L"busCategoryName", name);
        const XmlNode entry = document.CreateElement(L"fdt:CommunicationTypeEntry");
        CXMLUtilities::SetAttributeValue(entry, L".", L"communicationType", L"supported");
        // The entry is new and has no place yet, so it goes in itself and needs no clone.
        CXMLUtilities::AddChildNode(category, entry, false, true);
        categories.AppendChild(category);
    }
    return document;
}

// The stored properties win over what the document said: a tag set through SetChannelTag after the
// text was taken appears in the next answer.
void CChannel::RefreshParameterDocument() {
    XmlDocument& document = ParameterDocument();
    SetValue(document, kIdQuery, m_channelId);
    ApplyStoredProperties(document);
}

XmlDocument CChannel::LoadDefaultDocument() const {
    return LoadPlain(kDefaultParameters);
}

// The flag decides whether the schema is checked too. The root element and the tag's characters
// are checked in both cases, so a tag such as A/B is refused even in a text that is merely parsed.
XmlDocument CChannel::ValidateChannelParameters(const std::wstring& text, bool validate) const {
    XmlDocument document = GetXMLLoader().LoadFromString(text, validate, GetNullNamespaceManager());
    if (!document.DocumentElement())
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCChannel_ValidateChannelParameters),
                             ErrorCode::kInvalidXmlFormat, text);
    RequireValidTag(Value(document, kTagQuery));
    return document;
}

std::shared_ptr<const ChannelTextFacts> CChannel::FactsOf(const std::wstring& text) const {
    ChannelTextMemo& memo = TheChannelTextMemo();
    if (std::shared_ptr<const ChannelTextFacts> known = memo.Find(text))
        return known;
    // A text that fails the check throws before Keep, so the memo receives facts of accepted texts
    // only, and a text it still knows is not parsed a second time.
    return memo.Keep(text, ReadFacts(ValidateChannelParameters(text, false)));
}

// Asks the channel's own outward method, so the answer comes from the same document that the frame
// gets. With no protocol added that method fails, and the answer is false. Identifiers are
// compared without regard to case.
bool CChannel::IsProtocolSupported(const std::wstring& protocolId) {
    Bstr text;
    if (FAILED(GetSupportedProtocolsXML(text.Put())))
        return false;
    const XmlDocument document = GetXMLLoader().LoadFromString(text.Str(), true, GetNullNamespaceManager());
    for (const XmlNode& category : document.SelectNodes(L"//@busCategory")) {
        if (CStringUtilities::Compare(category.Text(), protocolId, true))
            return true;
    }
    return false;
}

bool CChannel::IsProtected() {
    VARIANT_BOOL isProtected = VARIANT_FALSE;
    IsChannelProtected(&isProtected);
    return isProtected == VARIANT_TRUE;
}

// ---- the frame of every outward method ----

template <class Body>
HRESULT CChannel::Serve(const wchar_t* location, std::optional<EDTMCondition> condition, Body body,
                        HRESULT afterFailure) {
    // The owner stays for the call, also when the frame lets go of the DTM
    // inside one of its answers.
    const OwnerCall call(*this);
    // The owner is entered before anything else, and a channel whose owner is gone or refuses the
    // call answers here without running the body. The guard lives until the return, so the logging
    // below still has its owner.
    if (!call)
        return RPC_E_DISCONNECTED;
    try {
        // The state check stands inside the try, so a refusal is logged and answered with
        // afterFailure like a failure of the body.
        if (condition)
            VerifyCondition(*condition);
        // A body without a result means success when it returns; a body that returns an HRESULT
        // chooses its own code, such as kNotInitialized, without an exception or a log entry.
        if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
            body();
            return S_OK;
        } else {
            return body();
        }
    }
    ZELMAR_CATCH_AND_LOG(location, LogContext())
    return afterFailure;
}

template <class Body>
HRESULT CChannel::Serve(const wchar_t* location, std::optional<EDTMCondition> condition, BSTR* out,
                        const wchar_t* initial, Body body) {
    if (!out)
        return E_POINTER;
    *out = initial ? Copy(initial) : nullptr;
    // The out value is set before the owner is entered, so the caller finds a defined one even
    // after a refused call. A body that starts from a non-null initial text must free it when it
    // puts in another, as Replace does; one that starts from null may assign directly.
    return Serve(location, condition, body);
}

template <class Body>
HRESULT CChannel::Serve(const wchar_t* location, std::optional<EDTMCondition> condition, VARIANT_BOOL* out,
                        Body body) {
    if (!out)
        return E_POINTER;
    *out = VARIANT_FALSE;
    // The value is false before the body runs, so a body has to write only the positive answer,
    // and an exception before that leaves the refusal in place.
    return Serve(location, condition, body);
}

// ---- IChannelConfiguration ----

template <class Take> HRESULT CChannel::TakeParameters(const wchar_t* location, Take take) {
    // The common frame of both parameter setters. The take function swaps the source of the
    // document and returns the facts to store. It runs after both checks, so a refused call leaves
    // the present document alone, and an exception from it is answered with kInvalidXml.
    return Serve(
        location, kAnyState,
        [&]() -> HRESULT {
            if (m_channelId.empty())
                return kNotInitialized;
            // The flag looked at is the stored one, not the one in the new text: the text that
            // first sets it is still taken, and later ones are refused.
            if (IsProtected())
                return kChannelProtected;
            StoreProperties(take());
            return S_OK;
        },
        kInvalidXml);
}

HRESULT CChannel::SetParameterXML(BSTR parameters) {
    return TakeParameters(L"CChannel::SetParameterXML", [&] {
        std::wstring text = BstrText(parameters);
        // Reads the facts before any member changes, so a text that does not pass leaves the
        // former source in place. The text itself then waits unparsed for ParameterDocument.
        const std::shared_ptr<const ChannelTextFacts> facts = FactsOf(text);
        m_parameterDocument.reset();
        m_parameterMaker = nullptr;
        m_parameterText = std::move(text);
        return *facts;
    });
}

HRESULT CChannel::SetParameterXMLMaker(const ChannelTextFacts& facts, Maker maker) {
    return TakeParameters(L"CChannel::SetParameterXMLMaker", [&] {
        // The maker's text does not exist yet, so the tag is checked in the given facts. The maker
        // runs when the document is first asked for, and the facts are stored at once.
        RequireValidTag(facts.tag);
        m_parameterDocument.reset();
        m_parameterText.clear();
        m_parameterMaker = std::move(maker);
        return facts;
    });
}

HRESULT CChannel::GetParameterXML(BSTR* parameters) {
    return Serve(L"CChannel::GetParameterXML", kAnyState, parameters, nullptr, [&]() -> HRESULT {
        if (m_channelId.empty())
            return kNotInitialized;
        // Brings the id and the stored properties into the document before its text is taken, as
        // the setters of single properties write to the repository alone.
        RefreshParameterDocument();
        *parameters = Copy(ParameterDocument().Xml());
        return S_OK;
    });
}

HRESULT CChannel::IsChannelProtected(VARIANT_BOOL* isProtected) {
    return Serve(L"CChannel::IsChannelProtected", kAnyState, isProtected, [&] {
        if (!(m_kind & kAssignmentProperties))
            return;
        // A channel the frame never assigned has no stored flag: it is not protected.
        if (const auto flag = FindStoredProperty(kProtectedProperty); flag && CConversions::to_bool(*flag))
            *isProtected = VARIANT_TRUE;
    });
}

HRESULT CChannel::GetChannelKind(LONG* kind) {
    // Answers without entering the owner, since BeforeInterfaceMap asks here during an interface
    // query, which must work whether or not an owner is attached.
    if (!kind)
        return E_POINTER;
    *kind = m_kind;
    return S_OK;
}

HRESULT CChannel::GetChannelId(BSTR* id) {
    if (!id)
        return E_POINTER;
    *id = Copy(m_channelId);
    return S_OK;
}

HRESULT CChannel::SetChannelId(BSTR id) {
    return Serve(L"CChannel::SetChannelId", kAnyState, [&] {
        const std::wstring newId = BstrText(id);
        // The id is set once. The same id again changes nothing, and another one is logged and
        // ignored while the call still succeeds, because the stored properties hang on keys that
        // contain the first id.
        if (newId == m_channelId)
            return;
        if (!m_channelId.empty()) {
            LogWarning(L"CChannel::SetChannelId", L"Channel ID ignored. Already set!", newId);
            return;
        }
        if (!m_parameterDocument && m_parameterText.empty() && !m_parameterMaker) {
            // The built-in document holds the tag alone; it is parsed only when asked for.
            m_channelId = newId;
            // Needs the new id in place, as it is part of the key. It also replaces a tag stored
            // under that id before, so a tag of one's own is set after the id.
            StoreProperty(kTagProperty, kDefaultTag);
            return;
        }
        XmlDocument& document = ParameterDocument();
        // The id is written into the document and read back, so the channel takes the id that the
        // document really carries. It has to be known before the properties are stored, since
        // their keys contain it.
        SetValue(document, kIdQuery, newId);
        m_channelId = Value(document, kIdQuery);
        StoreProperties(document);
    });
}

HRESULT CChannel::GetChannelTag(BSTR* tag) {
    return Serve(L"CChannel::GetChannelTag", kAnyState, tag, L"",
                 [&] { Replace(tag, StoredProperty(kTagProperty)); });
}

HRESULT CChannel::SetChannelTag(BSTR tag) {
    // Changes the repository alone; a parsed document receives the tag when its text is next asked
    // for.
    return Serve(L"CChannel::SetChannelTag", kAnyState, [&] { StoreProperty(kTagProperty, BstrText(tag)); });
}

HRESULT CChannel::GetSupportedProtocolsXML(BSTR* protocols) {
    return Serve(L"CChannel::GetSupportedProtocolsXML", kAnyState, protocols, nullptr, [&]() -> HRESULT {
        if (m_protocols.empty())
            return kNotInitialized;
        const std::wstring text = ProtocolsDocument().Xml();
        // The text goes out also when it does not validate.
        *protocols = Copy(text);
        GetXMLLoader().Validate(ZELMAR_HERE(), text, true);
        return S_OK;
    });
}

HRESULT CChannel::AddSupportedProtocol(BSTR busCategoryId, BSTR busCategoryName) {
    // Entries are added without a look at the earlier ones, so adding a protocol twice lists it
    // twice.
    return Serve(L"CChannel::AddSupportedProtocol", kAnyState,
                 [&] { m_protocols.emplace_back(BstrText(busCategoryId), BstrText(busCategoryName)); });
}

// ---- IFdtChannel ----

HRESULT CChannel::GetChannelPath(BSTR* path) {
    return Serve(L"CChannel::GetChannelPath", EDTMCondition::IFdtChannel, path, L"",
                 [&] { Replace(path, CombineURL(Owner()->GetStatus().GetSystemTag(), m_channelId)); });
}

HRESULT CChannel::GetChannelParameters(BSTR, BSTR protocolId, BSTR* parameters) {
    // A failure leaves the text built so far, which is always the empty one.
    return Serve(L"CChannel::GetChannelParameters", EDTMCondition::IFdtChannel, parameters, L"", [&] {
        const std::wstring protocol = BstrText(protocolId);
        std::wstring result;
        // The callback speaks first. A text of its own goes out unchanged, the word UNSUPPORTED
        // gives an empty answer, and an empty text leaves the answer to the channel: its own
        // document for a supported protocol, otherwise the built-in one with a warning.
        if (m_channelCallback)
            result = m_channelCallback->GetChannelParameters(m_channelId, protocol);
        if (CStringUtilities::Compare(result, L"UNSUPPORTED", true)) {
            result.clear();
        } else if (result.empty() && IsProtocolSupported(protocol)) {
            Bstr own;
            GetParameterXML(own.Put());
            result = own.Str();
        } else if (result.empty()) {
            const XmlDocument document = LoadDefaultDocument();
            // In effect the tag alone is filled in here, and the id follows. The built-in document
            // has no attribute for the flag or the frame tag, and values for missing attributes
            // are passed over.
            ApplyStoredProperties(document);
            SetValue(document, kIdQuery, m_channelId);
            LogWarning(L"CChannel::GetChannelParameters",
                       L"Protocol is not supported. Did you forget to call AddSupportedProtocol()?",
                       protocol);
            result = document.Xml();
        }
        Replace(parameters, result);
    });
}

HRESULT CChannel::SetChannelParameters(BSTR, BSTR protocolId, BSTR parameters, VARIANT_BOOL* accepted) {
    // One call of the owner's for all of it: the lock is given back to the owner entered.
    return Serve(L"CChannel::SetChannelParameters", std::nullopt, accepted, [&] {
        bool locked = false;
        try {
            // Checked here instead of by Serve, so that a refusal for the wrong state also reaches
            // the error signal at the end.
            VerifyCondition(EDTMCondition::IFdtChannel);
            locked = Owner()->LockDataSet();
            if (!locked)
                throw CBaseException(ZELMAR_HERE(), ErrorCode::kDataSetCannotBeLocked, {});
            const std::wstring text = BstrText(parameters), protocol = BstrText(protocolId);
            const XmlDocument document = ValidateChannelParameters(text, true);
            // The parameters must name this channel; a schema-valid document that belongs to
            // another one is refused before the callback sees it.
            if (Value(document, kIdQuery) != m_channelId)
                throw CBaseException(ZELMAR_LOCATION(LocationText::kCChannel_ValidateChannelParameters),
                                     ErrorCode::kInvalidXmlFormat, text);
            // The callback is asked before anything is stored, so its refusal leaves the stored
            // properties as they were. A channel without a callback goes on as if it had agreed.
            if (m_channelCallback && !m_channelCallback->SetChannelParameters(m_channelId, protocol, text))
                throw CBaseException(ZELMAR_HERE(), ErrorCode::kChannelParametersNotAccepted, m_channelId);
            if (!IsProtocolSupported(protocol))
                throw CBaseException(ZELMAR_HERE(), ErrorCode::kProtocolNotSupported, protocol);
            // Keeps the tag, flag and frame tag, not the text: GetParameterXML goes on with the
            // document it had and puts these values into it.
            StoreProperties(document);
            Owner()->GetNotification().SignalSaveRequest();
            *accepted = VARIANT_TRUE;
        }
        ZELMAR_CATCH_AND_LOG(L"CChannel::SetChannelParameters", LogContext())
        // The lock is given back and a refusal reported whatever went wrong above.
        if (locked)
            Owner()->UnlockDataSet();
        if (*accepted != VARIANT_TRUE)
            Owner()->GetNotification().SignalError(L"SetChannelParameters failed!");
    });
}

// ---- IFdtCommunication and the other communication-channel interfaces ----

IChannelCommunicationCallback& CChannel::Communication(const wchar_t* location) const {
    // The exception carries the location of the calling method, so the log names the request that
    // found no callback.
    if (!m_communicationCallback)
        throw CBaseException(ZELMAR_LOCATION(location), ErrorCode::kClassNotInitialized, {});
    return *m_communicationCallback;
}

HRESULT CChannel::Abort(BSTR abortRequest) {
    constexpr const wchar_t* kLocation = L"CChannel::Abort";
    return Serve(kLocation, EDTMCondition::IFdtCommunication_Abort,
                 [&] { Communication(kLocation).Abort(abortRequest, m_callbackContext); });
}

HRESULT CChannel::ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId,
                                 BSTR request, VARIANT_BOOL* accepted) {
    constexpr const wchar_t* kLocation = L"CChannel::ConnectRequest";
    return Serve(kLocation, EDTMCondition::IFdtCommunication_ConnectRequest, accepted, [&] {
        IChannelCommunicationCallback& target = Communication(kLocation);
        // The protocol is checked at this point because the connect request is the one that names
        // it; the later requests of a connection carry an invoke id and a text.
        if (!IsProtocolSupported(BstrText(protocolId)))
            throw CBaseException(ZELMAR_LOCATION(kLocation), ErrorCode::kProtocolNotSupported,
                                 BstrText(protocolId));
        target.ConnectRequest(callback, invokeId, protocolId, request, accepted, m_callbackContext);
    });
}

HRESULT CChannel::DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) {
    constexpr const wchar_t* kLocation = L"CChannel::DisconnectRequest";
    return Serve(kLocation, EDTMCondition::IFdtCommunication_DisconnectRequest, accepted, [&] {
        Communication(kLocation).DisconnectRequest(invokeId, request, accepted, m_callbackContext);
    });
}

HRESULT CChannel::TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) {
    constexpr const wchar_t* kLocation = L"CChannel::TransactionRequest";
    return Serve(kLocation, EDTMCondition::IFdtCommunication_TransactionRequest, accepted, [&] {
        Communication(kLocation).TransactionRequest(invokeId, request, accepted, m_callbackContext);
    });
}

HRESULT CChannel::ScanRequest(BSTR scanRequest, VARIANT_BOOL* accepted) {
    constexpr const wchar_t* kLocation = L"CChannel::ScanRequest";
    return Serve(kLocation, EDTMCondition::IFdtChannelSubTopology_ScanRequest, accepted, [&] {
        // This overload serves IFdtChannelSubTopology and has no invoke id, so it goes to a
        // callback method of its own. The next one serves IFdtChannelScan and passes the id on.
        Communication(kLocation).SubTopologyScanRequest(scanRequest, accepted, m_callbackContext);
    });
}

HRESULT CChannel::ScanRequest(BSTR invokeId, BSTR scanRequest, VARIANT_BOOL* accepted) {
    constexpr const wchar_t* kLocation = L"CChannel::ScanRequest";
    return Serve(kLocation, EDTMCondition::IFdtChannelScan_ScanRequest, accepted, [&] {
        Communication(kLocation).ScanRequest(invokeId, scanRequest, accepted, m_callbackContext);
    });
}

HRESULT CChannel::CancelAction(BSTR invokeId, VARIANT_BOOL* accepted) {
    constexpr const wchar_t* kLocation = L"CChannel::CancelAction";
    return Serve(kLocation, EDTMCondition::IFdtChannelScan_CancelAction, accepted,
                 [&] { Communication(kLocation).CancelAction(invokeId, accepted, m_callbackContext); });
}

HRESULT CChannel::GetSupportedProtocols(BSTR* protocols) {
    return Serve(L"CChannel::GetSupportedProtocols", EDTMCondition::IFdtCommunication_GetSupportedProtocols,
                 protocols, L"", [&] {
                     Bstr own;
                     // Goes through the configuration method and adds the state check to it. If
                     // that gives no text, the empty one set by Serve stays. Otherwise the empty
                     // one is freed and the new string is handed over without another copy.
                     if (SUCCEEDED(GetSupportedProtocolsXML(own.Put())) && !own.IsNull()) {
                         SysFreeString(*protocols);
                         *protocols = own.Detach();
                     }
                 });
}

HRESULT CChannel::Sequence(BSTR, VARIANT_BOOL* accepted) {
    // A sequence is never accepted, yet the call succeeds, so the caller learns of the refusal
    // from the out value and not from the result code.
    if (!accepted)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    return S_OK;
}

// ---- sub-topology ----

HRESULT CChannel::ValidateAddChild(BSTR childSystemTag, VARIANT_BOOL* allowed) {
    return ValidateChild(L"CChannel::ValidateAddChild",
                         EDTMCondition::IFdtChannelSubTopology_ValidateAddChild, childSystemTag, allowed,
                         true);
}

HRESULT CChannel::ValidateRemoveChild(BSTR childSystemTag, VARIANT_BOOL* allowed) {
    return ValidateChild(L"CChannel::ValidateRemoveChild",
                         EDTMCondition::IFdtChannelSubTopology_ValidateRemoveChild, childSystemTag, allowed,
                         false);
}

HRESULT CChannel::ValidateChild(const wchar_t* location, EDTMCondition condition, BSTR childSystemTag,
                                VARIANT_BOOL* allowed, bool adding) {
    // Adding loads the child DTM, because its parameter document tells which protocols it needs;
    // removing does without both. After that the callback decides, and without one the answer
    // stays false. A child with no matching protocol throws and so is refused too.
    return Serve(location, condition, allowed, [&] {
        CDTMProxy child(Owner()->GetContainerServices(), BstrText(childSystemTag));
        if (adding) {
            child.LoadDTM();
            if (!SupportsAnyRequiredProtocol(child.GetParameterDocument()))
                throw CBaseException(ZELMAR_LOCATION(location), ErrorCode::kProtocolNotSupported, {});
        }
        if (m_channelCallback && m_channelCallback->ValidateChild(m_channelId, child, adding))
            *allowed = VARIANT_TRUE;
    });
}

bool CChannel::SupportsAnyRequiredProtocol(const XmlDocument& childParameters) {
    for (const XmlNode& category :
         childParameters.SelectNodes(L"//fdt:DtmDeviceType/fdt:BusCategories/fdt:BusCategory")) {
        const std::wstring type = CXMLUtilities::GetAttributeValue(category, L"./fdt:CommunicationTypeEntry",
                                                                   L"communicationType", false);
        // Looks at required protocols only, and a category without a type counts as required. With
        // A marked supported and B marked required, B alone is compared. One match is enough, and
        // a child that requires nothing gets false.
        if (!type.empty() && type != kRequired)
            continue;
        if (IsProtocolSupported(CXMLUtilities::GetAttributeValue(category, L".", L"busCategory", false)))
            return true;
    }
    return false;
}

HRESULT CChannel::ChildNotification(const wchar_t* location, EDTMCondition condition, BSTR childSystemTag,
                                    bool added) {
    return Serve(location, condition, [&] {
        CDTMProxy child(Owner()->GetContainerServices(), BstrText(childSystemTag));
        // Passes on a change that has already been decided: there is no answer to give, and
        // without a callback the call simply succeeds. The child is not loaded here.
        if (m_channelCallback)
            m_channelCallback->OnChildChanged(m_channelId, child, added);
    });
}

HRESULT CChannel::OnAddChild(BSTR childSystemTag) {
    return ChildNotification(L"CChannel::OnAddChild", EDTMCondition::IFdtChannelSubTopology_OnAddChild,
                             childSystemTag, true);
}

HRESULT CChannel::OnRemoveChild(BSTR childSystemTag) {
    return ChildNotification(L"CChannel::OnRemoveChild", EDTMCondition::IFdtChannelSubTopology_OnRemoveChild,
                             childSystemTag, false);
}

HRESULT CChannel::SetChildrenAddresses(BSTR deviceList, BSTR* result) {
    constexpr const wchar_t* kLocation = L"CChannel::SetChildrenAdresses";
    return Serve(kLocation, EDTMCondition::IFdtChannelSubTopology2_SetChildrenAddresses, result, L"", [&] {
        if (!m_channelCallback)
            throw CBaseException(ZELMAR_LOCATION(kLocation), ErrorCode::kClassNotInitialized, {});
        CDtmDeviceList devices;
        devices.LoadXML(BstrText(deviceList));
        // The callback works on the parsed list itself, and what it leaves there is written out as
        // the result.
        m_channelCallback->SetChildrenAddresses(m_channelId, devices);
        const std::wstring text = devices.GetXML();
        // Validates before the result is replaced, so a list that fails the schema gives the empty
        // text set at the start. GetSupportedProtocolsXML does it the other way round.
        GetXMLLoader().Validate(kLocation, text, true);
        Replace(result, text);
    });
}

// ---- IFdtFunctionBlockData ----

HRESULT CChannel::SetFailSafeData(BSTR, VARIANT_BOOL* accepted) {
    // The empty body leaves the out value false: after the owner and state checks the data is
    // turned down without being looked at.
    return Serve(L"CChannel::SetFailSafeData", EDTMCondition::IFdtFunctionBlockData, accepted, [] {});
}

HRESULT CChannel::GetFailSafeData(BSTR, BSTR* failSafeData) {
    // Gives the same document without any data whatever is asked for, so a caller can parse the
    // answer. The out value starts as null, so nothing has to be freed first.
    return Serve(L"CChannel::GetFailSafeData", EDTMCondition::IFdtFunctionBlockData, failSafeData, nullptr,
                 [&] { *failSafeData = Copy(kEmptyFailSafeData); });
}
