#pragma once
// The status bar of a control: online state, communication, lock state,
// data-set state, modified in device, direct mode and device status, each in
// a pane of its own, and a free message text. Status notifications (code 1)
// set the panes whose values they carry; the edit models set the others.
//
// Thread: the control's window thread. Owner: the control shell (a member);
// the text resource belongs to the shell.
#include "platform/windowing/controls/StatusBarControl.h"
#include "ui/framework/IInternalUpdateUI.h"
#include "ui/framework/IStatusArea.h"

class ITextResource;

class CStatusArea : public IInternalUpdateUI, public IStatusArea {
public:
    static constexpr UINT kWindowId = 0xE801;

    // The panes, left to right.
    enum Pane : int {
        kOnlinePane = 500,
        kCommunicationPane,
        kLockPane,
        kDataSetPane,
        kModifiedInDevicePane,
        kDirectModePane,
        kDeviceStatusPane,
        kSparePane,
        kMessagePane
    };

    HWND Create(HWND parent);
    void SetTextResource(ITextResource* texts) { m_texts = texts; }
    int GetHeight() const;
    void Move(int x, int y, int width, int height, bool repaint);
    HWND Hwnd() const { return m_statusBar; }

    // The status notification (code 1) and the ends of a download or an
    // upload (502, 503); any other code changes nothing. A status text that
    // is not XML, or a modification flag that is not a boolean, raises.
    void UpdateUI(LONG code, const std::wstring& text) override;

    void SetText(const std::wstring& text) override;
    std::wstring GetText() const override;
    void SetOnlineState(LONG state) override;
    void SetDataSetState(LONG state) override;
    void SetLockState(LONG state) override;
    void SetDeviceStatus(LONG status) override;
    void SetCommunicating(bool communicating) override;
    void SetModifiedInDevice(bool modified) override;
    void SetDirectMode(bool direct) override;

    // The texts of the status notification turned into the setters' values.
    static LONG OnlineStateOf(const std::wstring& state);
    static LONG DataSetStateOf(const std::wstring& state);

    struct PaneValue; // one row of a setter's table

private:
    static constexpr LONG kDownloadEnded = 502;
    static constexpr LONG kUploadEnded = 503;

    // Who put the message text there: a transfer's failure, whose reason the
    // next transfer's success clears, or an edit model (a write's outcome),
    // which clears its own text.
    enum class MessageFrom { Nobody, Transfer, Model };

    // The message text after a transfer: the reason of its failure.
    void ShowTransferEnd(const std::wstring& outcome);
    void ShowMessage(const std::wstring& text, MessageFrom from);
    void ShowValue(int pane, LONG value, const PaneValue* table, std::size_t rows);
    void ClearPane(int pane);
    std::wstring Text(LONG id) const;

    MultiPaneStatusBar m_statusBar;
    ITextResource* m_texts = nullptr; // not owned
    MessageFrom m_messageFrom = MessageFrom::Nobody;
};
