#pragma once
// The progress view of the identity check and the consistency upload: a
// status line above a progress bar (0 to 100), both centred vertically in
// the view and kept 20 pixels from its sides.
// Thread: the control's window thread. Owner: the UI controller once registered.
#include "ui/framework/ApplicationViewBase.h"

#include <string>

namespace online_ui {

class CConsistencyView : public CApplicationViewBase {
public:
    static constexpr LONG kViewId = 99999;

    CConsistencyView();

    void SetText(const std::wstring& text);
    void SetProgress(int position);
    HWND ProgressWindow() const { return m_progress; }
    HWND StatusWindow() const { return m_status; }

    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

private:
    void OnInitDialog();
    void OnSize();
    void OnDestroy();
    // The status line's and the progress bar's rectangles in the client area.
    void Place(RECT& status, RECT& progress) const;

    HWND m_progress = nullptr;
    HWND m_status = nullptr;
};

} // namespace online_ui
