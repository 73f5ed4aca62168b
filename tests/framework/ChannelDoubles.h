/*
 * Surrounds real channel objects with scripted partners, so that a test can drive them and read
 * back what they did. ChannelAdministrationDouble builds a channel with CChannel::Create, handing
 * it its own ChannelOwnerDouble and the test's callbacks; AddChannel then puts it into a real
 * dictionary. The owner finds children in a map and counts requests, while CallbacksDouble logs
 * what it is asked and answers from its public fields. Those fields and logs have no lock, so set
 * them before the channel runs and read them once its calls are done.
 */
#pragma once
// The owner DTM, its container services, child DTMs and callbacks as a
// channel sees them, for the channel tests.
#include "framework/CommunicationDoubles.h"
#include "framework/foundation/IChannelAdministration.h"
#include "framework/foundation/IContainerServices.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/Repository.h"
#include "framework/topology/Channel.h"
#include "framework/topology/ChannelCallbacks.h"
#include "framework/topology/DTMProxy.h"
#include "framework/topology/DtmDeviceList.h"
#include "framework/topology/IChannelOwner.h"
#include "platform/com/ComObject.h"
#include "platform/com/DispatchImpl.h"
#include "platform/fdt/IDtmParameter.h"
#include "platform/threading/Thread.h"
#include "platform/xml/XmlDocument.h"
#include "satellite/ChannelDictionary.h"

#include <map>

namespace test {

// A child DTM that keeps its parameter document and may lack IDtmParameter.
class ChildDtm final : public ComObject<ChildDtm, DispatchImpl<IDtmParameter>> {
public:
    std::wstring m_document;
    bool m_hasParameters = true;
    bool m_accepts = true;

    HRESULT GetParameters(BSTR, BSTR* parameters) override {
        *parameters = Bstr(m_document).Detach();
        return S_OK;
    }
    // A refusal is told through the accepted flag alone: the call still returns S_OK and
    // m_document keeps its old text.
    HRESULT SetParameters(BSTR, BSTR parameters, VARIANT_BOOL* accepted) override {
        *accepted = m_accepts ? VARIANT_TRUE : VARIANT_FALSE;
        if (m_accepts)
            m_document = Bstr(parameters).Str();
        return S_OK;
    }

protected:
    // Runs ahead of the interface map, which would otherwise offer IDtmParameter because the class
    // derives from it. Queries for other interfaces go to the map even when m_hasParameters is
    // false.
    InterfaceQuery BeforeInterfaceMap(REFIID iid, void**) override {
        return iid == IDtmParameter::kIid && !m_hasParameters ? InterfaceQuery::kRefuse
                                                              : InterfaceQuery::kUseMap;
    }

private:
    // Private, so a test can neither put a child on the stack nor delete it; children are held
    // through ComPtr, as in m_children.
    ~ChildDtm() override = default;
};

// One object plays all three roles: GetNotification and GetContainerServices return this same
// object, so calls made through either end up in the same counters.
class ChannelOwnerDouble : public IChannelOwner, public IContainerServices, public IDTMNotification {
public:
    RecordingDTMStatus m_status;
    CRepository m_repository;
    std::map<std::wstring, ComPtr<ChildDtm>> m_children;
    // Requests count even when the tag is unknown, and releases count whatever tag they name, so
    // equal totals do not prove that the tags matched.
    int m_childRequests = 0, m_childReleases = 0;
    bool m_lockAllowed = true;
    int m_locks = 0, m_unlocks = 0, m_saveRequests = 0;
    std::vector<std::wstring> m_errors;

    IDTMStatus& GetStatus() override { return m_status; }
    IDTMNotification& GetNotification() override { return *this; }
    IContainerServices& GetContainerServices() override { return *this; }
    bool LockDataSet() override {
        // The bool adds 1 or 0, so only granted locks count, whereas m_unlocks counts each unlock
        // call. After one granted and one refused lock, m_locks is 1.
        m_locks += m_lockAllowed;
        return m_lockAllowed;
    }
    bool UnlockDataSet() override {
        ++m_unlocks;
        return true;
    }
    IRepository& GetRepository() override { return m_repository; }
    bool EnterCall() override { return true; }
    void LeaveCall() override {}

    ComPtr<IUnknown> GetDTMForSystemTag(const std::wstring& systemTag) override {
        ++m_childRequests;
        const auto found = m_children.find(systemTag);
        if (found == m_children.end())
            return nullptr;
        // Goes to IUnknown through the IDtmParameter base without a query, so a child whose
        // m_hasParameters is false is still handed over; the caller meets the refusal only when it
        // asks for IDtmParameter.
        return ComPtr<IUnknown>(static_cast<IDtmParameter*>(found->second.Get()));
    }
    // Leaves m_children alone, so the map's reference keeps the child alive and a later request
    // finds it again.
    bool ReleaseDTMForSystemTag(const std::wstring&) override {
        ++m_childReleases;
        return true;
    }

    bool SignalSaveRequest() override {
        ++m_saveRequests;
        return true;
    }
    void SignalError(std::wstring message) override { m_errors.push_back(message); }

    bool OpenActiveXControlRequest(const std::wstring&) override { return false; }
    bool CloseActiveXRequest(const std::wstring&, bool) override { return false; }
    bool IsProtocolRequired(const std::wstring&, const std::wstring&) override { return false; }
    std::vector<std::wstring> m_linked;
    void GetLinkedDTMs(const std::wstring&, const std::wstring&,
                       std::vector<std::wstring>& systemTags) override {
        // Appends and keeps what the caller's list already holds: a list of "A" with m_linked "B"
        // and "C" becomes "A", "B", "C".
        systemTags.insert(systemTags.end(), m_linked.begin(), m_linked.end());
    }
    std::wstring UserDialog(const std::wstring&) override { return {}; }
    IFdtContainer* GetFrameActiveX() override { return nullptr; }
    void GetChildren(const std::wstring&, std::vector<std::wstring>&) override {}
    void DeleteChild(const std::wstring&, const std::wstring&) override {}
    std::wstring CreateChild(const std::wstring&, const std::wstring&) override { return {}; }
    void SignalParameterChanged() override {}
    void SignalFunctionChanged() override {}
    void SignalFunctionFinished(std::wstring, bool) override {}
    void SingalApplicationClosed(std::wstring) override {}
    void SignalPreparedToRelease() override {}
    void SignalScanResponse(std::wstring, std::wstring) override {}
    void SignalOnlineStateChanged(bool) override {}
    void SignalPreparedToReleaseCommunication() override {}
    void SignalProgress(const std::wstring&, std::int16_t, bool) override {}
    void SignalUploadFinished(const std::wstring&, bool) override {}
    void SignalDownloadFinished(const std::wstring&, bool) override {}
    void SignalPrint(std::int32_t, bool) override {}
    bool SignalAuditTrailTransaction(bool) override { return false; }
    bool SignalAuditTrailEvent(const std::wstring&) override { return true; }
    void SignalExplorerRequestA(const std::wstring&, const std::wstring&) override {}
    void SignalExplorerRequestB(const std::wstring&, const std::wstring&) override {}
    void SignalExplorerRequestC(const std::wstring&, const std::wstring&) override {}
};

// Records what reaches the callbacks and answers as told.
class CallbacksDouble : public IChannelCommunicationCallback, public IChannelCallback {
public:
    // Requests end in " #" and their context; child events carry none and add nothing to
    // m_threads. The two lists therefore share indexes only while no child event is logged: after
    // one "validate add" entry, the next request is m_calls[1] but m_threads[0].
    std::vector<std::wstring> m_calls;
    // The runtime thread each recorded call ran on.
    std::vector<DWORD> m_threads;
    std::wstring m_parameters;
    bool m_acceptParameters = true;
    bool m_allowChild = true;
    std::wstring m_newAddress = L"9";

    // Only the protocol id and the context reach the log: id "P" with context 5 is recorded as
    // "connect P #5".
    void ConnectRequest(IFdtCommunicationEvents*, BSTR, BSTR protocolId, BSTR, VARIANT_BOOL* accepted,
                        LONG context) override {
        Record(L"connect " + Bstr(protocolId).Str(), accepted, context);
    }
    void DisconnectRequest(BSTR, BSTR, VARIANT_BOOL* accepted, LONG context) override {
        Record(L"disconnect", accepted, context);
    }
    void TransactionRequest(BSTR, BSTR, VARIANT_BOOL* accepted, LONG context) override {
        Record(L"transaction", accepted, context);
    }
    void SubTopologyScanRequest(BSTR, VARIANT_BOOL* accepted, LONG context) override {
        Record(L"subtopology scan", accepted, context);
    }
    void ScanRequest(BSTR, BSTR, VARIANT_BOOL* accepted, LONG context) override {
        Record(L"scan", accepted, context);
    }
    void CancelAction(BSTR, VARIANT_BOOL* accepted, LONG context) override {
        Record(L"cancel", accepted, context);
    }
    // An abort has no answer to give, so it passes a null flag, which Record leaves unwritten.
    void Abort(BSTR, LONG context) override { Record(L"abort", nullptr, context); }

    std::wstring GetChannelParameters(const std::wstring&, const std::wstring&) override {
        return m_parameters;
    }
    // Answers without storing the text, so GetChannelParameters keeps returning m_parameters as
    // the test set it.
    bool SetChannelParameters(const std::wstring&, const std::wstring&, const std::wstring&) override {
        return m_acceptParameters;
    }
    void OnChildChanged(const std::wstring& channelId, CDTMProxy& child, bool added) override {
        m_calls.push_back((added ? L"added " : L"removed ") + child.GetSystemTag() + L" on " + channelId);
    }
    // Logged before the answer, so a refused child shows up in m_calls too.
    bool ValidateChild(const std::wstring&, CDTMProxy& child, bool adding) override {
        m_calls.push_back((adding ? L"validate add " : L"validate remove ") + child.GetSystemTag());
        return m_allowChild;
    }
    // Gives each device in the list the same address; with the default, three devices all end up
    // with "9".
    void SetChildrenAddresses(const std::wstring&, CDtmDeviceList& devices) override {
        for (std::size_t i = 0; i < devices.GetCount(); ++i)
            devices.GetAt(i).GetNode().SetAttribute(L"address", m_newAddress);
    }

private:
    // Accepts each request that has a flag to fill; no field makes it refuse. The thread id is
    // taken here because this runs on the thread that made the callback.
    void Record(const std::wstring& call, VARIANT_BOOL* accepted, LONG context) {
        m_calls.push_back(call + L" #" + std::to_wstring(context));
        m_threads.push_back(GetCurrentThreadId());
        if (accepted)
            *accepted = VARIANT_TRUE;
    }
};

// The DTM's channel collection: real channel objects in a real dictionary.
class ChannelAdministrationDouble : public IChannelAdministration {
public:
    // Adding a name twice leaves two entries in added but one in channels, which holds the later
    // channel.
    void AddChannel(const std::wstring& name, ComPtr<IUnknown> channel) override {
        added.push_back(name);
        m_dictionary->Add(Bstr(name).Get(), channel.Get());
        channels[name] = channel;
    }
    // Creates without registering: the channel enters the dictionary only through AddChannel. It
    // is given the address of m_owner, which lives no longer than this double.
    ComPtr<IFdtChannel> CreateChannel(LONG kind, IChannelCommunicationCallback* communication,
                                      IChannelCallback* callback, LONG context) override {
        kinds.push_back(kind);
        return CChannel::Create(kind, &m_owner, communication, callback, context).As<IFdtChannel>();
    }
    ComPtr<IChannelDictionary> GetChannelDictionary() override {
        // Empties only the lookup map; added and the dictionary keep their entries. From here on
        // Document finds only channels added after this call.
        channels.clear();
        return m_dictionary.As<IChannelDictionary>();
    }
    // Asks the dictionary itself, so the result does not depend on added or channels.
    LONG Count() const {
        LONG count = 0;
        m_dictionary->GetCount(&count);
        return count;
    }
    // The channel-parameter document of the channel registered under the name.
    XmlDocument Document(const std::wstring& name) const {
        XmlDocument document;
        const auto found = channels.find(name);
        // An unknown name gives a document with nothing loaded, not an error, so a test should
        // check the content it expects.
        if (found == channels.end())
            return document;
        BSTR text = nullptr;
        // The channel must offer IChannelConfiguration, as the result of the query is used
        // unchecked. The returned string belongs to the caller, and Adopt takes it over so that it
        // is freed.
        found->second.As<IChannelConfiguration>()->GetParameterXML(&text);
        document.LoadXml(Bstr::Adopt(text).Str());
        return document;
    }

    std::vector<std::wstring> added;
    std::vector<LONG> kinds;
    std::map<std::wstring, ComPtr<IUnknown>> channels;

private:
    ChannelOwnerDouble m_owner;
    ComPtr<CChannelDictionary> m_dictionary = CreateComObject<CChannelDictionary>();
};

} // namespace test
