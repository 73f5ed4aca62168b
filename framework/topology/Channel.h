#pragma once
// CChannel: one FDT channel of the DTM, handed to the frame through IDtmChannel
// and configured by the DTM's own code through IChannelConfiguration. It holds
// a channel parameter document (kept as text until asked for), its supported
// protocols, an id and a kind whose bits decide the interfaces it offers:
//   bit 0 (1): communication channel with sub-topology: IFdtCommunication,
//              IFdtFunctionBlockData, IFdtChannelSubTopology(2), IFdtChannelScan;
//   bit 1 (2): communication channel without sub-topology: IFdtCommunication,
//              IFdtFunctionBlockData;
//   bit 2 (4): process channel with assignment properties.
// Its document may come as a maker instead of a text (IDeferredChannelDocument),
// run when the document is first asked for.
// Its tag and assignment properties live in the owner's repository under
// "ChannelProperty::<id>::<name>". Protocol work and child questions go to
// the optional callbacks.
//
// The owner is kept by plain pointer: the owner detaches its channels when it
// terminates, and a detached channel answers RPC_E_DISCONNECTED (after
// initialising its out values) and touches nothing of the owner.
// Thread: the DTM's single-threaded apartment; no lock. Owner: reference-counted
// (the owner's channel dictionary and the frame hold references).
#include "framework/foundation/DTMStateTypes.h"
#include "framework/foundation/IDeferredChannelDocument.h"
#include "framework/topology/ChannelCallbacks.h"
#include "platform/com/ComObject.h"
#include "platform/com/DispatchImpl.h"
#include "platform/fdt/IFdtChannel.h"
#include "platform/fdt/IFdtChannelScan.h"
#include "platform/fdt/IFdtChannelSubTopology.h"
#include "platform/fdt/IFdtCommunication.h"
#include "platform/fdt/IFdtFunctionBlockData.h"
#include "platform/satellite/IChannelConfiguration.h"
#include "platform/system/Mutex.h"
#include "platform/xml/XmlDocument.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class IChannelOwner;

class CChannel final
    : public ComObject<CChannel, DispatchImpl<IChannelConfiguration>, DispatchImpl<IFdtChannel>,
                       DispatchImpl<IFdtChannelSubTopology>, DispatchImpl<IFdtChannelSubTopology2>,
                       DispatchImpl<IFdtCommunication>, DispatchImpl<IFdtFunctionBlockData>,
                       DispatchImpl<IFdtChannelScan>>,
      public IDeferredChannelDocument {
public:
    static constexpr LONG kCommunicationWithSubTopology = 1;
    static constexpr LONG kCommunicationOnly = 2;
    static constexpr LONG kAssignmentProperties = 4;

    CChannel();

    // A new channel with its five creation values, or null when it cannot be made.
    static ComPtr<CChannel> Create(LONG kind, IChannelOwner* owner,
                                   IChannelCommunicationCallback* communication, IChannelCallback* callback,
                                   LONG context);
    void Initialize(LONG kind, IChannelOwner* owner, IChannelCommunicationCallback* communication,
                    IChannelCallback* callback, LONG context);
    // The owner goes: from now on every call fails without touching it.
    void DetachOwner();

    static std::span<const InterfaceEntry<CChannel>> InterfaceMap();

    // IChannelConfiguration
    HRESULT SetParameterXML(BSTR parameters) override;
    HRESULT GetParameterXML(BSTR* parameters) override;
    HRESULT IsChannelProtected(VARIANT_BOOL* isProtected) override;
    HRESULT GetChannelKind(LONG* kind) override;
    HRESULT GetChannelId(BSTR* id) override;
    HRESULT SetChannelId(BSTR id) override;
    HRESULT GetChannelTag(BSTR* tag) override;
    HRESULT SetChannelTag(BSTR tag) override;
    HRESULT GetSupportedProtocolsXML(BSTR* protocols) override;
    HRESULT AddSupportedProtocol(BSTR busCategoryId, BSTR busCategoryName) override;
    HRESULT ReservedA(BSTR, BSTR, BSTR, LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT ReservedB(BSTR, BSTR*) override { return E_NOTIMPL; }

    // IDeferredChannelDocument
    HRESULT SetParameterXMLMaker(const ChannelTextFacts& facts, Maker maker) override;

    // IFdtChannel
    HRESULT GetChannelPath(BSTR* path) override;
    HRESULT GetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR* parameters) override;
    HRESULT SetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR parameters,
                                 VARIANT_BOOL* accepted) override;

    // IFdtCommunication
    HRESULT Abort(BSTR abortRequest) override;
    HRESULT ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override;
    HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override;
    HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override;
    HRESULT GetSupportedProtocols(BSTR* protocols) override;
    HRESULT SequenceBegin(BSTR sequence, VARIANT_BOOL* accepted) override {
        return Sequence(sequence, accepted);
    }
    HRESULT SequenceStart(BSTR sequence, VARIANT_BOOL* accepted) override {
        return Sequence(sequence, accepted);
    }
    HRESULT SequenceEnd(BSTR sequence, VARIANT_BOOL* accepted) override {
        return Sequence(sequence, accepted);
    }

    // IFdtChannelSubTopology
    HRESULT ScanRequest(BSTR scanRequest, VARIANT_BOOL* accepted) override;
    HRESULT ValidateAddChild(BSTR childSystemTag, VARIANT_BOOL* allowed) override;
    HRESULT ValidateRemoveChild(BSTR childSystemTag, VARIANT_BOOL* allowed) override;
    HRESULT OnAddChild(BSTR childSystemTag) override;
    HRESULT OnRemoveChild(BSTR childSystemTag) override;

    // IFdtChannelSubTopology2
    HRESULT SetChildrenAddresses(BSTR deviceList, BSTR* result) override;

    // IFdtChannelScan
    HRESULT ScanRequest(BSTR invokeId, BSTR scanRequest, VARIANT_BOOL* accepted) override;
    HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* accepted) override;

    // IFdtFunctionBlockData
    HRESULT SetFailSafeData(BSTR failSafeData, VARIANT_BOOL* accepted) override;
    HRESULT GetFailSafeData(BSTR request, BSTR* failSafeData) override;

protected:
    InterfaceQuery BeforeInterfaceMap(REFIID iid, void** object) override;

private:
    ~CChannel() override = default;

    std::wstring LogContext() const;
    void LogWarning(const wchar_t* location, const wchar_t* message, const std::wstring& extra) const;
    void VerifyCondition(EDTMCondition condition) const;

    std::wstring MakePropertyKey(const std::wstring& name) const;
    std::wstring StoredProperty(const std::wstring& name) const;
    // Nothing for a property never stored: assignment properties are optional.
    std::optional<std::wstring> FindStoredProperty(const std::wstring& name) const;
    void StoreProperty(const std::wstring& name, const std::wstring& value);
    void StoreProperties(const XmlDocument& document);
    void StoreProperties(const ChannelTextFacts& facts);
    void ApplyStoredProperties(const XmlDocument& document) const;
    // The document's text or maker replaces the one before, once the channel
    // may take it; take gives the facts and may fail before anything changed.
    template <class Take> HRESULT TakeParameters(const wchar_t* location, Take take);
    // The text set, else the built-in document: parsed when first asked for.
    XmlDocument& ParameterDocument();
    // Built from the protocols added, when asked for.
    XmlDocument ProtocolsDocument() const;
    void RefreshParameterDocument();
    XmlDocument LoadDefaultDocument() const;
    XmlDocument ValidateChannelParameters(const std::wstring& text, bool validate) const;
    // What a text of the DTM's own says, read as ValidateChannelParameters
    // reads it without schemas; the same texts recur in every DTM, so each is
    // read once per process.
    std::shared_ptr<const ChannelTextFacts> FactsOf(const std::wstring& text) const;
    bool IsProtocolSupported(const std::wstring& protocolId);
    bool IsProtected();

    // The frame of the outward methods: a null out pointer is E_POINTER and the
    // out value gets its initial value (a BSTR the given text or null, a
    // VARIANT_BOOL false) before anything else; a detached channel answers
    // RPC_E_DISCONNECTED; the condition, when there is one, is verified; a
    // failure of the body is logged under the location. The result is the
    // body's (S_OK for a body without one), or afterFailure after a failure.
    template <class Body>
    HRESULT Serve(const wchar_t* location, std::optional<EDTMCondition> condition, Body body,
                  HRESULT afterFailure = S_OK);
    template <class Body>
    HRESULT Serve(const wchar_t* location, std::optional<EDTMCondition> condition, BSTR* out,
                  const wchar_t* initial, Body body);
    template <class Body>
    HRESULT Serve(const wchar_t* location, std::optional<EDTMCondition> condition, VARIANT_BOOL* out,
                  Body body);
    // The communication callback; its absence throws 528 under the location.
    IChannelCommunicationCallback& Communication(const wchar_t* location) const;
    // Whether a bus category that a child DTM requires or leaves open is one of ours.
    bool SupportsAnyRequiredProtocol(const XmlDocument& childParameters);
    HRESULT Sequence(BSTR sequence, VARIANT_BOOL* accepted);
    // The child is checked only when it is to be added: it must require or
    // leave open a protocol of ours before the callback decides.
    HRESULT ValidateChild(const wchar_t* location, EDTMCondition condition, BSTR childSystemTag,
                          VARIANT_BOOL* allowed, bool adding);
    HRESULT ChildNotification(const wchar_t* location, EDTMCondition condition, BSTR childSystemTag,
                              bool added);

    LONG m_kind = kCommunicationWithSubTopology;
    std::wstring m_channelId;
    // The owner entered for one outward call (IChannelOwner::EnterCall); null
    // when the channel is detached or the owner's end began.
    class OwnerCall {
    public:
        explicit OwnerCall(CChannel& channel);
        ~OwnerCall();
        OwnerCall(const OwnerCall&) = delete;
        OwnerCall& operator=(const OwnerCall&) = delete;
        explicit operator bool() const { return m_owner != nullptr; }

    private:
        IChannelOwner* m_owner = nullptr;
    };

    IChannelOwner* Owner() const { return m_owner.load(); }
    // Taken to read the owner and enter it, and to detach it: the owner goes
    // only once detached, so the one entered is there.
    Mutex m_ownerLock;
    std::atomic<IChannelOwner*> m_owner{nullptr};                     // not owned; null once detached
    IChannelCommunicationCallback* m_communicationCallback = nullptr; // not owned, optional
    IChannelCallback* m_channelCallback = nullptr;                    // not owned, optional
    LONG m_callbackContext = 0;
    // Made when first needed, from m_parameterText or m_parameterMaker when
    // one was set: the frame rarely asks for a channel's document, and the
    // DTM sets its text at once. At most one of the two is set.
    std::optional<XmlDocument> m_parameterDocument;
    std::wstring m_parameterText;
    Maker m_parameterMaker;
    // Bus category id and name of each protocol added, in order.
    std::vector<std::pair<std::wstring, std::wstring>> m_protocols;
};
