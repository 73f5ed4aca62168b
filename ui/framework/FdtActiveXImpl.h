#pragma once
// The behaviour of a DTM user-interface control, the same in both libraries:
// Init registers the control with the DTM (optionally taking the data-set
// lock), reads the DTM status once and starts the edit model; DTM
// notifications are handled at once, or queued while a UI event is handled
// and delivered in arrival order once no event is; PrepareToRelease asks the
// edit model, stops it and unregisters. The COM class of each library
// derives from it and supplies its own interfaces and window.
// Thread: the control's window thread (the frame's apartment). Owner: the
// control object of the library.
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"
#include "platform/threading/Messages.h"
#include "ui/framework/ActionArea.h"
#include "ui/framework/FdtSplitterWindow.h"
#include "ui/framework/FocusCycle.h"
#include "ui/framework/IdentificationArea.h"
#include "ui/framework/NavigationArea.h"
#include "ui/framework/StatusArea.h"
#include "ui/framework/TextProvider.h"
#include "ui/framework/ToolbarArea.h"
#include "ui/framework/UIController.h"

#include <deque>
#include <memory>

struct IDtm;
struct IDtmActiveXControl;
class IUIEditModel;

// Replays one queued notification (wParam and lParam 0).
inline constexpr UINT UM_QUEUED_UPDATE = 0x901F;
// The online control's print request (wParam and lParam 0).
inline constexpr UINT UM_PRINT_REQUEST = 0x9020;

class CFdtActiveXImpl {
public:
    CFdtActiveXImpl();
    CFdtActiveXImpl(const CFdtActiveXImpl&) = delete;
    CFdtActiveXImpl& operator=(const CFdtActiveXImpl&) = delete;
    virtual ~CFdtActiveXImpl();

    virtual void Activate();
    // Every failure inside is ignored: the areas keep what they show.
    virtual void ApplyDTMInfo();
    virtual ComPtr<IUnknown> GetControlUnknown() = 0;
    virtual HWND GetControlWindow() = 0;

    // The result is TRUE when a registration call was made (refused or not);
    // FALSE, changing nothing, while the control is registered with a DTM.
    void Init(BSTR invokeId, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result);
    // FALSE while the edit model refuses to close.
    void PrepareToRelease(VARIANT_BOOL* result);
    // The frame closes the control: whatever PrepareToRelease left undone
    // (it was not called, or refused) is done now, without asking.
    void OnClose();
    // E_FAIL when anything fails below.
    HRESULT UpdateUI(LONG code, const VARIANT& data);
    // The messages of the control window this part handles.
    void ProcessShellMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                             bool& handled);

    // The frame of the control window (its layout, focus cycle and tooltip relay).
    void OnInitDialog();
    void CreateChildWindows();
    void OnSize();
    void SetNavigationPanePosition();
    // The window goes, however it goes: as OnClose, then the frame's windows.
    void OnDestroy();
    // Handled (result 0) when the toolbar answers the tooltip request.
    bool OnToolTipText(NMHDR* header);

    CUIController& Controller() { return m_controller; }
    CFdtSplitterWindow& Splitter() { return m_splitter; }
    CNavigationArea& NavigationArea() { return m_navigationArea; }
    CStatusArea& StatusArea() { return m_statusArea; }
    CIdentificationArea& IdentificationArea() { return m_identificationArea; }
    CActionArea& ActionArea() { return m_actionArea; }
    CToolbarArea& ToolbarArea() { return m_toolbarArea; }
    CTextProvider& Texts() { return m_texts; }
    bool IsDataSetLocked() const { return m_dataSetLocked; }

protected:
    void SetControlName(std::wstring name) { m_controlName = std::move(name); }
    // Not owned; the control object keeps the model as a member.
    void AttachEditModel(IUIEditModel* editModel) { m_editModel = editModel; }
    void EnableDeferredUpdates() { m_deferUpdates = true; }
    IUIEditModel* EditModel() const { return m_editModel; }

private:
    struct CQueuedUpdate {
        LONG code;
        Variant data;
    };

    void Register(IDtmActiveXControl* control);
    // Stops the edit model and unregisters (giving back its lock); once, and
    // whole when a step fails (the first failure is thrown afterwards).
    void LetGoOfDtm();
    void Unregister(VARIANT_BOOL unlock);
    void Deliver(LONG code, const VARIANT& data);
    void OnQueuedUpdate();
    // After the outermost UI event: one message for each record held back.
    void RepostHeldBack();
    bool PostQueuedUpdate();
    // A record's message could not be posted (no control window).
    void NoMessageForRecord();
    void DeliverQueued();
    std::wstring ReadStatusDocument();
    void ReleaseToolTipHook();

    ComPtr<IDtm> m_dtm;
    std::wstring m_invokeId;
    bool m_dataSetLocked = false;
    // The frame; destroyed after the controller that points at it.
    CFdtSplitterWindow m_splitter;
    CNavigationArea m_navigationArea;
    CStatusArea m_statusArea;
    CIdentificationArea m_identificationArea;
    CActionArea m_actionArea;
    CToolbarArea m_toolbarArea;
    CUIController m_controller;
    std::wstring m_controlName;
    IUIEditModel* m_editModel = nullptr;
    bool m_childrenCreated = false; // the frame's windows exist (between WM_INITDIALOG and WM_DESTROY)
    CTextProvider m_texts;
    std::wstring m_functionCall;
    CFocusCycle m_focusCycle;
    std::deque<CQueuedUpdate> m_queue;
    // Records whose message came while an event was handled; their messages
    // are posted again when it ends.
    std::size_t m_heldBack = 0;
    bool m_deferUpdates = false;
    // The thread whose tooltip hook this control holds a reference on (0:
    // none): a control that never activated must not take the live controls'
    // hook away, and one that ends without a window still gives it back.
    DWORD m_toolTipHookThread = 0;
};
