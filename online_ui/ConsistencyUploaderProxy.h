#pragma once
// Shows the progress of the DTM's identity check and consistency upload:
// while either runs, the normal layout is replaced by the one-view progress
// layout (view 99999); when it ends the normal layout is fetched again. A
// failed upload is reported to the user and, with edit action 11, to the DTM.
// Thread: the control's window thread. Owner: the online edit model (a member).
#include "platform/com/ComPtr.h"
#include "platform/satellite/IUserInteraction.h"

#include <string>

class IUIController;
class ITextResource;

namespace online_ui {

class CConsistencyView;

class CConsistencyUploaderProxy {
public:
    static constexpr LONG kStateIdle = 0;
    static constexpr LONG kStateShown = 1;
    static constexpr LONG kStateRunning = 2;

    CConsistencyUploaderProxy();
    virtual ~CConsistencyUploaderProxy();
    CConsistencyUploaderProxy(const CConsistencyUploaderProxy&) = delete;
    CConsistencyUploaderProxy& operator=(const CConsistencyUploaderProxy&) = delete;

    // A DTM without user interaction raises ComError.
    void Initialize(IUIController* controller, IUnknown* dtm, ITextResource* texts,
                    const std::wstring& controlName);
    // The control's own code, never the DTM's: shows the progress layout.
    static constexpr LONG kShowProgress = 999;

    // True: the notification is consumed. A progress text that is no
    // decimal number raises the conversion's error (the state is 2 by then).
    bool HandleNotification(LONG code, const std::wstring& text);
    LONG GetState() const { return m_state; }

    void ShowProgressLayout();
    // The control's normal layout from the DTM, its first view shown and
    // selected in the tree; the status bar's message from before the
    // progress layout is shown again.
    void RestoreLayout();
    void Finish();
    void ResetState() { m_state = kStateIdle; }

private:
    CConsistencyView* View() const;
    void SetStatus(const wchar_t* key);
    void SetProgress(int position);
    void ReportFailure();

    IUIController* m_controller = nullptr; // not owned
    ComPtr<IUserInteraction> m_userInteraction;
    ITextResource* m_texts = nullptr; // not owned
    LONG m_state = kStateIdle;
    std::wstring m_controlName;
    CConsistencyView* m_view = nullptr; // the controller's, while the progress layout is shown
    // The status bar's message when the progress layout came: the view it
    // told of goes, the message (a transfer's failure) stays.
    std::wstring m_messageBefore;
};

} // namespace online_ui
