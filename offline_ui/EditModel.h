#pragma once
// The offline control's edit model: it edits the DTM's stored data set. An
// accepted value goes into the data set at once but stays pending until the
// user applies it (OK, Apply) or discards it (Cancel, after a question when
// something is pending). It builds the frame (OK, Cancel and Apply,
// identification, toolbar, layout) from the DTM, turns UI events into DTM
// calls, refreshes the shown view after each handled event and on the DTM's
// notifications, and runs device methods through its method proxy. Nothing
// here reads from or writes to the device.
// While a download or upload holds the stored data set the window takes no
// entry: its views are not editable and its commands are off. Whether one
// holds it is the DTM's answer, asked when the window opens and at each
// transfer's start and end (500 to 503). A transfer's start ends the typing
// in a field: the text goes to the DTM, which takes it or says why not. The
// start names the windows whose entries the transfer's request dropped; it
// may come after the transfer has ended, and an entry taken meanwhile stays.
// An apply or discard the DTM refuses (its queue is full, it shuts down)
// leaves the edits pending and the control open, and tells the user. An
// apply the DTM took but that stored nothing (EditsNotApplied) is told too,
// and leaves the control open.
// Thread: the control's window thread. Owner: the control object (a member).
#include "platform/com/ComPtr.h"
#include "platform/satellite/IParameterAccess.h"
#include "platform/satellite/UserInterfaceCodes.h"
#include "ui/controls/CustomControlFactory.h"
#include "ui/framework/EditModelBase.h"
#include "ui/framework/EditModelServices.h"
#include "ui/framework/MethodProxy.h"

#include <memory>
#include <optional>
#include <vector>

class CParameterDescriptionFactory;

namespace offline_ui {

class CEditModel final : public CEditModelBase {
public:
    static constexpr LONG kParameterSet = 1;
    static constexpr UINT kOkAction = 100;
    static constexpr UINT kCancelAction = 200;
    static constexpr UINT kApplyAction = 300;
    static constexpr LONG kPrintKind = 2;

    CEditModel();
    ~CEditModel() override;

    void UpdateUI(LONG code, const std::wstring& text) override;
    void Start() override;
    void Stop() override;
    void SetUserLevel(const std::wstring& userLevel) override;
    bool CanClose() override;
    void OnViewStateChanged(ULONG viewId) override;
    // Not while a download or upload holds the data set.
    bool IsEditable() override;
    // At a method's end: the commands on unless a transfer holds the data
    // set, OK and Apply as pending and the views' states say.
    void ShowOwnCommands() override;

    bool HandleEvent(CUIEventBase* event) override;
    // Refreshes the shown view after every event but a view request.
    void OnEventHandled(CUIEventBase& event) override;

    // Every tag is read unsigned here; nothing goes to a device.
    bool OnValueEntered(CUIEventBase& event, const std::optional<CEditModelServices::EnteredValue>& entered,
                        bool signedTag) override;
    // Also refreshes the view that was active before the last activation.
    bool OnTextDataSet(CTextDataSetEvent* event) override;
    bool OnAction(CActionEvent* event) override;
    bool OnViewActivated(CViewActivatedEvent* event) override;
    bool OnViewRequest(CViewRequestEvent* event) override;

    void InitializeLayout();
    // The layout of the data set, and the views its navigation entries point to.
    void LoadLayoutAndCollectViews();
    // The view's menu layout, shown when it holds the view; then a refresh.
    void ShowViewById(LONG viewId);
    // The view's values from the data set; nothing for a view that is not registered.
    void RefreshView(LONG viewId);
    void RefreshCurrentView();
    void ReloadCurrentView();

    // True while accepted edits are neither applied nor discarded.
    bool IsPending() const { return m_pending; }
    const std::vector<ULONG>& NavigationViewIds() const { return m_navigationViewIds; }
    CEditModelServices& Services() { return m_services; }

private:
    // The method proxy, the control factory, the layout and the edit session.
    void StartEditing();
    // True when the DTM took the request.
    bool ManageEditSession(IParameterAccess* access, EditAction action, const std::wstring& data = L"");
    // A discard in the name of this window, which the DTM tells every window.
    bool DiscardEdits(IParameterAccess* access);
    // Asks the frame to close this window.
    void RequestClose();
    std::wstring Text(const std::wstring& key);
    void ShowMessage(const std::wstring& key);
    // Sends the pending edits to the stored data set; false (edits still
    // pending, the user told) when the DTM refuses them.
    bool ApplyChanges(IParameterAccess* access);
    // Discards the edits and asks the frame to close the control; stays open
    // (edits still pending, the user told) when the DTM refuses the discard.
    void DiscardAndClose(IParameterAccess* access);
    void OnCancel(IParameterAccess* access);
    void OnStatusNotification(const std::wstring& text);
    // Views, layout and commands back after a rebuild of the data set's layout.
    void RebuildLayout();
    void SetupActionArea();
    void SetupToolbar();
    void ShowLockState();
    // No command is taken while a transfer holds the data set or a method
    // the frame: every road that enables one asks this.
    bool TakesCommands() const;
    void EnableCommands(bool enable);
    void EnableApply();
    // Apply is enabled exactly while something is pending and no transfer
    // holds the data set.
    void ShowPending();
    // The commands on unless a transfer holds the data set, Apply as pending.
    void ShowCommands();
    // A download or upload started: what its request dropped is gone (the
    // DTM's notice names whose entries), the text typed in a field goes to
    // the DTM, and the window asks whether it takes entries.
    void OnTransferStarted(LONG code, const std::wstring& notice);
    // A download or upload ended: the window asks whether it takes entries.
    void OnTransferEnded();
    // Whether the DTM's data set takes entries now; `unanswered` when the
    // DTM does not say.
    enum class DataSet { Open, HeldForTransfer };
    void AskWhetherHeld(DataSet unanswered);
    // The focused field of the shown view gives up the focus, which hands
    // its typed text to the DTM.
    void EndTyping();
    // An upload that discarded edits says so once its outcome is known.
    void OnUploadFinished(const std::wstring& outcome);
    // Another window's discard: the stored values are shown; when it dropped
    // entries of this one, nothing is pending and the user learns why.
    void OnEditsDiscarded(const std::wstring& notice);
    // The stored data set's edits were applied, by this window or another
    // (appliedBy: the invoke id of the window that asked): the views show the
    // stored values without a mark of a modification.
    void OnEditsApplied(const std::wstring& appliedBy);
    // An apply of this window stored nothing: the window stays open and says
    // so; what is still in the data set's edits shows as pending again.
    void OnEditsNotApplied(const std::wstring& appliedBy);
    // Every registered view of the navigation, and the shown one, from the
    // data set; a view that cannot be refreshed keeps none of the others from it.
    void RefreshViews();
    // The views from the stored data set, with events held back, and the pending state.
    void ShowStoredValues();
    // The windows share the edits: a value another window entered shows here
    // as modified, and is pending here too, so that this window's OK stores it.
    void AdoptSharedEdits(const std::wstring& viewData);
    void EnableAction(UINT id, bool enable);
    void ReleaseOldViews();

    LONG m_parameterSet = kParameterSet;
    std::unique_ptr<CParameterDescriptionFactory> m_descriptions;
    CCustomControlFactory m_customFactory;
    std::optional<CFdtControlFactory::CustomRegistration> m_factoryRegistration;
    bool m_pending = false;
    // True when this window entered a value of what is pending: closing it
    // unapplied discards the shared edits.
    bool m_entered = false;
    // Applies of this window the DTM has not yet told it were stored.
    int m_appliesUnconfirmed = 0;
    // OK sent edits: the window closes once the DTM says it stored them.
    bool m_closeWhenApplied = false;
    // True from the start of an upload that discarded pending edits to its end.
    bool m_uploadDiscardedEdits = false;
    // Whether a download or upload holds the data set, as the DTM answered last.
    DataSet m_dataSet = DataSet::Open;
    // True while views are taken away and built anew.
    bool m_rebuilding = false;
    std::vector<ULONG> m_navigationViewIds;
    ULONG m_previousViewId = 0;
    ULONG m_currentViewId = 0;
    CEditModelServices m_services;
};

} // namespace offline_ui
