#pragma once
// The online control's edit model: it edits the DTM's online data set, and
// every accepted value is written to the device at once. It builds the frame
// (close button, identification, toolbar, layout) from the DTM, turns UI
// events into DTM calls, refreshes the shown view after each handled event
// and on the DTM's notifications (reading its parameters from the device),
// runs device methods through its method proxy, and beside that runs the start-up identity and consistency
// check, the cyclic refresh of the dynamic parameters, the two live graph views, the release of old views
// under handle pressure and the print request. Thread: the control's window thread, timer ticks included.
// Owner: the control object (a member); it owns the timer view, the controller owns the graph views (the
// model finds them by id, so a removed one is never used).
#include "online_ui/ConsistencyUploaderProxy.h"
#include "online_ui/TimerView.h"
#include "platform/com/ComPtr.h"
#include "platform/satellite/FailureCauseNames.h"
#include "platform/satellite/IParameterAccess.h"
#include "platform/satellite/UserInterfaceCodes.h"
#include "platform/xml/XmlDocument.h"
#include "ui/controls/CustomControlFactory.h"
#include "ui/framework/EditModelBase.h"
#include "ui/framework/EditModelServices.h"
#include "ui/framework/MethodProxy.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

class CPVGraphView;
class CCurrentGraphView;
class CNumericParameterDescriptor;
class CParameterDescriptionFactory;

namespace online_ui {

class CEditModel final : public CEditModelBase, public ICyclicRefresh {
public:
    static constexpr LONG kParameterSet = 2;
    static constexpr LONG kDefaultCyclicPeriod = 5000;
    static constexpr LONG kCloseAction = 100;
    static constexpr LONG kConsistencyViewId = 99999;
    static constexpr LONG kMethodViewId = CMethodProxy::kMethodViewId;
    static constexpr LONG kPrintKind = 3;

    CEditModel();
    ~CEditModel() override;

    void UpdateUI(LONG code, const std::wstring& text) override;
    void Start() override;
    void Stop() override;
    bool HandleEvent(CUIEventBase* event) override;
    // Refreshes the shown view unless the event's handler did what it needs.
    void OnEventHandled(CUIEventBase& event) override;
    // Only while online, never as without a connection.
    bool IsEditable() override;
    bool CanClose() override;
    void RefreshCyclicParameters() override;

    bool OnAction(CActionEvent* event) override;
    bool OnCommand(CCommandEvent* event) override;
    bool OnViewActivated(CViewActivatedEvent* event) override;
    bool OnViewRequest(CViewRequestEvent* event) override;
    // The write path of the set events: nothing is written for a tag that is
    // no number; an accepted value is queued for the device.
    bool OnValueEntered(CUIEventBase& event, const std::optional<CEditModelServices::EnteredValue>& entered,
                        bool signedTag) override;

    // The frame and the layout, also again over the ones shown (the DTM
    // asked, or the language changed).
    void LoadLayout();
    void RefreshCurrentView(bool readAll);
    // The control window's print request.
    void RequestPrint();

    // The services beside editing.
    void StartConsistencyChecks();
    void ReadCyclicInterval();
    // The refreshing parameters of the view data; none without a document.
    void CollectCyclicParameters(const std::optional<XmlDocument>& viewData);
    void StartCyclicTimer();
    void StopCyclicTimer();
    void ReleaseOldViews();

    bool IsOnline() const { return m_online; }
    LONG GetCyclicPeriod() const { return m_cyclicPeriod; }
    const std::vector<ULONG>& GetCyclicParameters() const { return m_cyclicParameters; }
    CEditModelServices& Services() { return m_services; }
    CConsistencyUploaderProxy& ConsistencyProxy() { return m_consistencyProxy; }
    CTimerView* GetTimerView() const { return m_timerView.get(); }
    // The registered graph views, or null.
    CPVGraphView* GetPVGraphView();
    CCurrentGraphView* GetCurrentGraphView();

private:
    void OnStatusNotification(const std::wstring& text);
    void OnValueNotification(const std::wstring& text);
    // A value the device told: the device answers, and what waited for the
    // value to be read again is over.
    void OnValueReceived(LONG parameterId);
    void UpdateParameterInView(const std::wstring& text);
    // The description in the shown view.
    void ShowInView(const std::wstring& description);
    // The DTM's description of the parameter in this set; throws when it gives none.
    std::wstring Description(LONG parameterId);
    void ReloadCurrentView();
    void CreateGraphView(LONG viewId);
    void SetupFrame();
    void ApplyHandlingRules(XmlDocument& viewData);
    void CreateConsistencyView();
    // The normal layout back after the start-up check could not begin.
    void RestoreNormalLayout();
    void QueueDeviceWrite(CUIEventBase& event, const std::wstring& tag);
    VARIANT_BOOL ManageEditSession(EditAction action, const std::wstring& data);
    // A numeric parameter as the DTM describes it now; null for a parameter of another kind.
    const CNumericParameterDescriptor* NumericDescription(LONG parameterId);
    std::wstring Text(const std::wstring& key);
    // A response code (551): the device answers again. A write's failure
    // (552) carries its cause and reason itself, which the field and the
    // status bar show.
    void NoteResponseCode(const std::wstring& text);
    void OnWriteFailed(const std::wstring& text);
    // The device took a write: what the status bar said of an earlier one is over.
    void OnWriteDone();
    void NoteDeviceAnswers();
    // What the status bar says of an earlier write is over.
    void ClearWriteStatus();
    // A transfer's end: the device's values and a transfer's words replace
    // what the status bar told of a write, but for a write never sent.
    void EndWriteStatusAtTransfer();
    // The values of the shown view the DTM describes not available now (a
    // read failed, the device's unit changed, too old): the cyclic refresh
    // reads them with the refreshing ones. A write-only value is left out.
    std::vector<ULONG> NotAvailableInView();
    // The parameter of a set event's field; none for a tag that is no parameter id.
    static std::optional<LONG>
    EnteredParameter(CUIEventBase& event, const std::optional<CEditModelServices::EnteredValue>& entered);
    // The value the online set holds for the parameter, as text; empty when
    // there is none.
    std::wstring HeldValue(LONG parameterId);
    // The field of the parameter drops the refused text it keeps and shows
    // what the online set (the device) holds.
    void ReleaseRefusal(LONG parameterId);
    void ReleaseAllRefusals();
    // Reads of these parameters were asked of the device.
    void NoteReadsAsked(const std::vector<ULONG>& parameterIds);
    // The device is asked for these parameters, unless no communication
    // reaches it (AsWithoutConnection).
    void AskReads(const std::vector<ULONG>& parameterIds);
    // True while the DTM's device work finds no communication to reach the
    // device through (from the prepared release on): the window is as
    // without a connection, it takes no entry and asks for no read.
    bool AsWithoutConnection();

    LONG m_parameterSet = kParameterSet;
    std::unique_ptr<CParameterDescriptionFactory> m_descriptions;
    CConsistencyUploaderProxy m_consistencyProxy;
    CCustomControlFactory m_customFactory;
    std::optional<CFdtControlFactory::CustomRegistration> m_factoryRegistration;
    bool m_eventHandled = false;
    bool m_online = false;
    // Per parameter written, the text typed: a refused one stays shown with its reason.
    std::map<LONG, std::wstring> m_pendingWrites;
    // Per parameter whose refused text a field keeps: its view, and whether
    // a read of it was asked since. What the device holds replaces the text
    // on an upload, on a read asked since and when a view is shown again;
    // a later entry in the field replaces it and is the field's own.
    struct KeptRefusal {
        LONG viewId;
        bool readAsked;
    };
    std::map<LONG, KeptRefusal> m_keptRefusals;
    bool m_connectionLost = false;
    // The write the status bar's text tells of, whether that text asks for
    // a read of its value, and what became of the write; none while the text
    // tells of no write.
    struct WriteStatus {
        LONG parameterId;
        bool awaitsRead;
        RequestFate fate;
    };
    std::optional<WriteStatus> m_writeStatus;
    LONG m_cyclicPeriod = kDefaultCyclicPeriod;
    std::vector<ULONG> m_cyclicParameters;
    CEditModelServices m_services;
    ComPtr<IParameterAccess> m_parameterAccess;
    std::unique_ptr<CTimerView> m_timerView;
};

} // namespace online_ui
