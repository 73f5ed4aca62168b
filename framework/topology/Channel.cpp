#include "framework/topology/Channel.h"

#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/FilePaths.h"
#include "framework/foundation/IContainerServices.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/IDTMStatus.h"
#include "framework/foundation/Logger.h"
#include "framework/foundation/Repository.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "framework/topology/DTMProxy.h"
#include "framework/topology/DtmDeviceList.h"
#include "framework/topology/IChannelOwner.h"
#include "platform/com/ComError.h"
#include "ui/text/Conversions.h"
#include "ui/text/StringUtilities.h"

namespace {

constexpr HRESULT kNotInitialized = static_cast<HRESULT>(0x80040210u);   // 528
constexpr HRESULT kChannelProtected = static_cast<HRESULT>(0x80040241u); // 577
constexpr HRESULT kInvalidXml = static_cast<HRESULT>(0x8004020Eu);       // 526

constexpr const wchar_t* kIdQuery = L"/FDT/*/@fdt:id";
constexpr const wchar_t* kTagQuery = L"/FDT/*/@fdt:tag";
constexpr const wchar_t* kProtectedQuery = L"/FDT/*/@protectedByChannelAssignment";
constexpr const wchar_t* kFrameTagQuery = L"//@frameApplicationTag";

constexpr const wchar_t* kTagProperty = L"tag";
constexpr const wchar_t* kProtectedProperty = L"protectedByChannelAssignment";
constexpr const wchar_t* kFrameTagProperty = L"frameApplicationTag";

constexpr const wchar_t* kDefaultParameters =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTBasicChannelParameterSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t<FDTChannelType>\t\t<fdt:VersionInformation name=''/>"
    L"\t</FDTChannelType>\t<FDTBasicChannel fdt:tag='CHANNEL_TAG' fdt:id='CHANNEL_ID'/></FDT>";
constexpr const wchar_t* kEmptyProtocols =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMProtocolsSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories></fdt:BusCategories></FDT>";
constexpr const wchar_t* kEmptyFailSafeData =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTFailSafeDataSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'/>";
// The text of communication type 1.
constexpr const wchar_t* kRequired = L"required";

std::wstring Text(BSTR text) {
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

BSTR Copy(const std::wstring& text) {
    return Bstr(text).Detach();
}

XmlDocument LoadPlain(const std::wstring& text) {
    return GetXMLLoader().LoadFromString(text, false, GetNullNamespaceManager());
}

std::wstring Value(const XmlDocument& document, const wchar_t* query) {
    return CXMLUtilities::GetNodeValue(document.Node(), query, false);
}

void SetValue(const XmlDocument& document, const wchar_t* query, const std::wstring& value) {
    CXMLUtilities::SetNodeValue(document.Node(), query, value);
}

} // namespace

CChannel::CChannel()
    : m_parameterDocument(LoadPlain(kDefaultParameters)), m_protocolsDocument(LoadPlain(kEmptyProtocols)) {}

ComPtr<CChannel> CChannel::Create(LONG kind, IChannelOwner* owner,
                                  IChannelCommunicationCallback* communication, IChannelCallback* callback,
                                  LONG context) {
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

std::wstring CChannel::LogContext() const {
    try {
        return m_owner ? m_owner->GetStatus().GetLogContext() : std::wstring();
    } catch (...) {
        return {};
    }
}

void CChannel::LogWarning(const wchar_t* location, const wchar_t* message, const std::wstring& extra) const {
    GetLogger().Log(2, LogContext(), ZELMAR_LOCATION(location), message, extra);
}

void CChannel::VerifyCondition(EDTMCondition condition) const {
    if (!m_owner)
        throw CBaseException(ZELMAR_LOCATION(L"CChannel::VerifyCondition"), ErrorCode::kClassNotInitialized,
                             {});
    m_owner->GetStatus().VerifyCondition(condition);
}

// ---- stored properties ----

std::wstring CChannel::MakePropertyKey(const std::wstring& name) const {
    return L"ChannelProperty::" + m_channelId + L"::" + name;
}

std::wstring CChannel::StoredProperty(const std::wstring& name) const {
    if (!m_owner)
        throw CBaseException(ZELMAR_LOCATION(L"CChannel::StoredProperty"), ErrorCode::kClassNotInitialized,
                             {});
    const Variant value = m_owner->GetRepository().Get(MakePropertyKey(name));
    if (value.vt == VT_BSTR)
        return Text(value.bstrVal);
    Variant text;
    ThrowIfFailed(VariantChangeType(&text, &value, 0, VT_BSTR));
    return Text(text.bstrVal);
}

void CChannel::StoreProperty(const std::wstring& name, const std::wstring& value) {
    if (!m_owner)
        throw CBaseException(ZELMAR_LOCATION(L"CChannel::StoreProperty"), ErrorCode::kClassNotInitialized,
                             {});
    m_owner->GetRepository().Set(MakePropertyKey(name), Variant(value));
}

void CChannel::StoreProperties(const XmlDocument& document) {
    StoreProperty(kTagProperty, Value(document, kTagQuery));
    if (!(m_kind & kAssignmentProperties))
        return;
    if (const std::wstring flag = Value(document, kProtectedQuery); !flag.empty())
        StoreProperty(kProtectedProperty, CConversions::to_bool(flag) ? L"1" : L"0");
    if (const std::wstring frameTag = Value(document, kFrameTagQuery); !frameTag.empty())
        StoreProperty(kFrameTagProperty, frameTag);
}

void CChannel::ApplyStoredProperties(const XmlDocument& document) const {
    SetValue(document, kTagQuery, StoredProperty(kTagProperty));
    if (!(m_kind & kAssignmentProperties))
        return;
    // A missing assignment property is no failure.
    try {
        SetValue(document, kProtectedQuery, StoredProperty(kProtectedProperty));
    } catch (const std::runtime_error&) {
    }
    try {
        SetValue(document, kFrameTagQuery, StoredProperty(kFrameTagProperty));
    } catch (const std::runtime_error&) {
    }
}

void CChannel::RefreshParameterDocument() {
    SetValue(m_parameterDocument, kIdQuery, m_channelId);
    ApplyStoredProperties(m_parameterDocument);
}

XmlDocument CChannel::LoadDefaultDocument() const {
    return LoadPlain(kDefaultParameters);
}

XmlDocument CChannel::ValidateChannelParameters(const std::wstring& text, bool validate) const {
    XmlDocument document = GetXMLLoader().LoadFromString(text, validate, GetNullNamespaceManager());
    if (!document.DocumentElement())
        throw CBaseException(ZELMAR_LOCATION(L"CChannel::ValidateChannelParameters"),
                             ErrorCode::kInvalidXmlFormat, text);
    if (const std::wstring tag = Value(document, kTagQuery); tag.find(L'/') != std::wstring::npos)
        throw CBaseException(ZELMAR_LOCATION(L"CChannel::ValidateChannelParameters"),
                             ErrorCode::kInvalidTagCharacter, tag);
    return document;
}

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

// ---- IChannelConfiguration ----

HRESULT CChannel::SetParameterXML(BSTR parameters) {
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    if (m_channelId.empty())
        return kNotInitialized;
    if (IsProtected())
        return kChannelProtected;
    try {
        m_parameterDocument = ValidateChannelParameters(Text(parameters), false);
        StoreProperties(m_parameterDocument);
        return S_OK;
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::SetParameterXML", LogContext())
    return kInvalidXml;
}

HRESULT CChannel::GetParameterXML(BSTR* parameters) {
    if (!parameters)
        return E_POINTER;
    *parameters = nullptr;
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    if (m_channelId.empty())
        return kNotInitialized;
    try {
        RefreshParameterDocument();
        *parameters = Copy(m_parameterDocument.Xml());
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::GetParameterXML", LogContext())
    return S_OK;
}

HRESULT CChannel::IsChannelProtected(VARIANT_BOOL* isProtected) {
    if (!isProtected)
        return E_POINTER;
    *isProtected = VARIANT_FALSE;
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    if (!(m_kind & kAssignmentProperties))
        return S_OK;
    try {
        if (CConversions::to_bool(StoredProperty(kProtectedProperty)))
            *isProtected = VARIANT_TRUE;
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::IsChannelProtected", LogContext())
    return S_OK;
}

HRESULT CChannel::GetChannelKind(LONG* kind) {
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
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    try {
        const std::wstring newId = Text(id);
        if (newId == m_channelId)
            return S_OK;
        if (!m_channelId.empty()) {
            LogWarning(L"CChannel::SetChannelId", L"Channel ID ignored. Already set!", newId);
            return S_OK;
        }
        SetValue(m_parameterDocument, kIdQuery, newId);
        m_channelId = Value(m_parameterDocument, kIdQuery);
        StoreProperties(m_parameterDocument);
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::SetChannelId", LogContext())
    return S_OK;
}

HRESULT CChannel::GetChannelTag(BSTR* tag) {
    if (!tag)
        return E_POINTER;
    *tag = Copy(L"");
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    try {
        const std::wstring stored = StoredProperty(kTagProperty);
        SysFreeString(*tag);
        *tag = Copy(stored);
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::GetChannelTag", LogContext())
    return S_OK;
}

HRESULT CChannel::SetChannelTag(BSTR tag) {
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    try {
        StoreProperty(kTagProperty, Text(tag));
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::SetChannelTag", LogContext())
    return S_OK;
}

HRESULT CChannel::GetSupportedProtocolsXML(BSTR* protocols) {
    if (!protocols)
        return E_POINTER;
    *protocols = nullptr;
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    if (!m_protocolsDocument.SelectSingleNode(L"//fdt:BusCategory"))
        return kNotInitialized;
    const std::wstring text = m_protocolsDocument.Xml();
    try {
        GetXMLLoader().Validate(ZELMAR_LOCATION(L"CChannel::GetSupportedProtocolsXML"), text, true);
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::GetSupportedProtocolsXML", LogContext())
    *protocols = Copy(text);
    return S_OK;
}

HRESULT CChannel::AddSupportedProtocol(BSTR busCategoryId, BSTR busCategoryName) {
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    try {
        const XmlNode category = m_protocolsDocument.CreateElement(L"fdt:BusCategory");
        CXMLUtilities::SetAttributeValue(category, L".", L"busCategory", Text(busCategoryId));
        CXMLUtilities::SetAttributeValue(category, L".", L"busCategoryName", Text(busCategoryName));
        const XmlNode entry = m_protocolsDocument.CreateElement(L"fdt:CommunicationTypeEntry");
        CXMLUtilities::SetAttributeValue(entry, L".", L"communicationType", L"supported");
        CXMLUtilities::AddChildNode(category, entry, false, true);
        m_protocolsDocument.SelectSingleNode(L"//fdt:BusCategories").AppendChild(category);
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::AddSupportedProtocol", LogContext())
    return S_OK;
}

// ---- IFdtChannel ----

HRESULT CChannel::GetChannelPath(BSTR* path) {
    if (!path)
        return E_POINTER;
    *path = Copy(L"");
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    try {
        VerifyCondition(EDTMCondition::IFdtChannel);
        const std::wstring combined = CombineURL(m_owner->GetStatus().GetSystemTag(), m_channelId);
        SysFreeString(*path);
        *path = Copy(combined);
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::GetChannelPath", LogContext())
    return S_OK;
}

HRESULT CChannel::GetChannelParameters(BSTR, BSTR protocolId, BSTR* parameters) {
    if (!parameters)
        return E_POINTER;
    *parameters = nullptr;
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    std::wstring result;
    try {
        VerifyCondition(EDTMCondition::IFdtChannel);
        const std::wstring protocol = Text(protocolId);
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
            ApplyStoredProperties(document);
            SetValue(document, kIdQuery, m_channelId);
            LogWarning(L"CChannel::GetChannelParameters",
                       L"Protocol is not supported. Did you forget to call AddSupportedProtocol()?",
                       protocol);
            result = document.Xml();
        }
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::GetChannelParameters", LogContext())
    *parameters = Copy(result);
    return S_OK;
}

HRESULT CChannel::SetChannelParameters(BSTR, BSTR protocolId, BSTR parameters, VARIANT_BOOL* accepted) {
    if (!accepted)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    bool locked = false;
    try {
        VerifyCondition(EDTMCondition::IFdtChannel);
        locked = m_owner->LockDataSet();
        if (!locked)
            throw CBaseException(ZELMAR_LOCATION(L"CChannel::SetChannelParameters"),
                                 ErrorCode::kDataSetCannotBeLocked, {});
        const std::wstring text = Text(parameters), protocol = Text(protocolId);
        const XmlDocument document = ValidateChannelParameters(text, true);
        if (Value(document, kIdQuery) != m_channelId)
            throw CBaseException(ZELMAR_LOCATION(L"CChannel::ValidateChannelParameters"),
                                 ErrorCode::kInvalidXmlFormat, text);
        if (m_channelCallback && !m_channelCallback->SetChannelParameters(m_channelId, protocol, text))
            throw CBaseException(ZELMAR_LOCATION(L"CChannel::SetChannelParameters"),
                                 ErrorCode::kChannelParametersNotAccepted, m_channelId);
        if (!IsProtocolSupported(protocol))
            throw CBaseException(ZELMAR_LOCATION(L"CChannel::SetChannelParameters"),
                                 ErrorCode::kProtocolNotSupported, protocol);
        StoreProperties(document);
        m_owner->GetNotification().SignalSaveRequest();
        *accepted = VARIANT_TRUE;
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::SetChannelParameters", LogContext())
    try {
        if (locked)
            m_owner->UnlockDataSet();
        if (*accepted != VARIANT_TRUE)
            m_owner->GetNotification().SignalError(L"SetChannelParameters failed!");
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::SetChannelParameters", LogContext())
    return S_OK;
}

// ---- IFdtCommunication and the other communication-channel interfaces ----

template <class Call>
HRESULT CChannel::Forward(const wchar_t* location, EDTMCondition condition, VARIANT_BOOL* accepted,
                          Call call) {
    if (accepted)
        *accepted = VARIANT_FALSE;
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    try {
        VerifyCondition(condition);
        if (!m_communicationCallback)
            throw CBaseException(ZELMAR_LOCATION(location), ErrorCode::kClassNotInitialized, {});
        call(*m_communicationCallback);
    }
    ZELMAR_CATCH_AND_LOG(location, LogContext())
    return S_OK;
}

HRESULT CChannel::Abort(BSTR abortRequest) {
    return Forward(
        L"CChannel::Abort", EDTMCondition::IFdtCommunication_Abort, nullptr,
        [&](IChannelCommunicationCallback& target) { target.Abort(abortRequest, m_callbackContext); });
}

HRESULT CChannel::ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId,
                                 BSTR request, VARIANT_BOOL* accepted) {
    if (!accepted)
        return E_POINTER;
    return Forward(L"CChannel::ConnectRequest", EDTMCondition::IFdtCommunication_ConnectRequest, accepted,
                   [&](IChannelCommunicationCallback& target) {
                       if (!IsProtocolSupported(Text(protocolId)))
                           throw CBaseException(ZELMAR_LOCATION(L"CChannel::ConnectRequest"),
                                                ErrorCode::kProtocolNotSupported, Text(protocolId));
                       target.ConnectRequest(callback, invokeId, protocolId, request, accepted,
                                             m_callbackContext);
                   });
}

HRESULT CChannel::DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) {
    if (!accepted)
        return E_POINTER;
    return Forward(L"CChannel::DisconnectRequest", EDTMCondition::IFdtCommunication_DisconnectRequest,
                   accepted, [&](IChannelCommunicationCallback& target) {
                       target.DisconnectRequest(invokeId, request, accepted, m_callbackContext);
                   });
}

HRESULT CChannel::TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) {
    if (!accepted)
        return E_POINTER;
    return Forward(L"CChannel::TransactionRequest", EDTMCondition::IFdtCommunication_TransactionRequest,
                   accepted, [&](IChannelCommunicationCallback& target) {
                       target.TransactionRequest(invokeId, request, accepted, m_callbackContext);
                   });
}

HRESULT CChannel::ScanRequest(BSTR scanRequest, VARIANT_BOOL* accepted) {
    if (!accepted)
        return E_POINTER;
    return Forward(L"CChannel::ScanRequest", EDTMCondition::IFdtChannelSubTopology_ScanRequest, accepted,
                   [&](IChannelCommunicationCallback& target) {
                       target.SubTopologyScanRequest(scanRequest, accepted, m_callbackContext);
                   });
}

HRESULT CChannel::ScanRequest(BSTR invokeId, BSTR scanRequest, VARIANT_BOOL* accepted) {
    if (!accepted)
        return E_POINTER;
    return Forward(L"CChannel::ScanRequest", EDTMCondition::IFdtChannelScan_ScanRequest, accepted,
                   [&](IChannelCommunicationCallback& target) {
                       target.ScanRequest(invokeId, scanRequest, accepted, m_callbackContext);
                   });
}

HRESULT CChannel::CancelAction(BSTR invokeId, VARIANT_BOOL* accepted) {
    if (!accepted)
        return E_POINTER;
    return Forward(L"CChannel::CancelAction", EDTMCondition::IFdtChannelScan_CancelAction, accepted,
                   [&](IChannelCommunicationCallback& target) {
                       target.CancelAction(invokeId, accepted, m_callbackContext);
                   });
}

HRESULT CChannel::GetSupportedProtocols(BSTR* protocols) {
    if (!protocols)
        return E_POINTER;
    *protocols = Copy(L"");
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    try {
        VerifyCondition(EDTMCondition::IFdtCommunication_GetSupportedProtocols);
        Bstr own;
        if (SUCCEEDED(GetSupportedProtocolsXML(own.Put())) && !own.IsNull()) {
            SysFreeString(*protocols);
            *protocols = own.Detach();
        }
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::GetSupportedProtocols", LogContext())
    return S_OK;
}

HRESULT CChannel::Sequence(BSTR, VARIANT_BOOL* accepted) {
    if (!accepted)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    return S_OK;
}

// ---- sub-topology ----

HRESULT CChannel::ValidateAddChild(BSTR childSystemTag, VARIANT_BOOL* allowed) {
    if (!allowed)
        return E_POINTER;
    *allowed = VARIANT_FALSE;
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    try {
        VerifyCondition(EDTMCondition::IFdtChannelSubTopology_ValidateAddChild);
        CDTMProxy child(m_owner->GetContainerServices(), Text(childSystemTag));
        child.LoadDTM();
        const XmlDocument document = child.GetParameterDocument();
        bool matches = false;
        for (const XmlNode& category :
             document.SelectNodes(L"//fdt:DtmDeviceType/fdt:BusCategories/fdt:BusCategory")) {
            const std::wstring type = CXMLUtilities::GetAttributeValue(
                category, L"./fdt:CommunicationTypeEntry", L"communicationType", false);
            if (!type.empty() && type != kRequired)
                continue;
            if (IsProtocolSupported(
                    CXMLUtilities::GetAttributeValue(category, L".", L"busCategory", false))) {
                matches = true;
                break;
            }
        }
        if (!matches)
            throw CBaseException(ZELMAR_LOCATION(L"CChannel::ValidateAddChild"),
                                 ErrorCode::kProtocolNotSupported, {});
        if (m_channelCallback && m_channelCallback->ValidateChild(m_channelId, child, true))
            *allowed = VARIANT_TRUE;
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::ValidateAddChild", LogContext())
    return S_OK;
}

HRESULT CChannel::ValidateRemoveChild(BSTR childSystemTag, VARIANT_BOOL* allowed) {
    if (!allowed)
        return E_POINTER;
    *allowed = VARIANT_FALSE;
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    try {
        VerifyCondition(EDTMCondition::IFdtChannelSubTopology_ValidateRemoveChild);
        CDTMProxy child(m_owner->GetContainerServices(), Text(childSystemTag));
        if (m_channelCallback && m_channelCallback->ValidateChild(m_channelId, child, false))
            *allowed = VARIANT_TRUE;
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::ValidateRemoveChild", LogContext())
    return S_OK;
}

HRESULT CChannel::ChildNotification(const wchar_t* location, EDTMCondition condition, BSTR childSystemTag,
                                    bool added) {
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    try {
        VerifyCondition(condition);
        CDTMProxy child(m_owner->GetContainerServices(), Text(childSystemTag));
        if (m_channelCallback)
            m_channelCallback->OnChildChanged(m_channelId, child, added);
    }
    ZELMAR_CATCH_AND_LOG(location, LogContext())
    return S_OK;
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
    if (!result)
        return E_POINTER;
    *result = Copy(L"");
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    try {
        VerifyCondition(EDTMCondition::IFdtChannelSubTopology2_SetChildrenAddresses);
        if (!m_channelCallback)
            throw CBaseException(ZELMAR_LOCATION(L"CChannel::SetChildrenAdresses"),
                                 ErrorCode::kClassNotInitialized, {});
        CDtmDeviceList devices;
        devices.LoadXML(Text(deviceList));
        m_channelCallback->SetChildrenAddresses(m_channelId, devices);
        const std::wstring text = devices.GetXML();
        GetXMLLoader().Validate(L"CChannel::SetChildrenAdresses", text, true);
        SysFreeString(*result);
        *result = Copy(text);
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::SetChildrenAdresses", LogContext())
    return S_OK;
}

// ---- IFdtFunctionBlockData ----

HRESULT CChannel::SetFailSafeData(BSTR, VARIANT_BOOL* accepted) {
    if (!accepted)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    try {
        VerifyCondition(EDTMCondition::IFdtFunctionBlockData);
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::SetFailSafeData", LogContext())
    return S_OK;
}

HRESULT CChannel::GetFailSafeData(BSTR, BSTR* failSafeData) {
    if (!failSafeData)
        return E_POINTER;
    *failSafeData = nullptr;
    if (!m_owner)
        return RPC_E_DISCONNECTED;
    try {
        VerifyCondition(EDTMCondition::IFdtFunctionBlockData);
        *failSafeData = Copy(kEmptyFailSafeData);
    }
    ZELMAR_CATCH_AND_LOG(L"CChannel::GetFailSafeData", LogContext())
    return S_OK;
}
