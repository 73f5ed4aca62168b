#pragma once
// The strip of a control's command buttons (Close; OK, Cancel, Apply) with a
// caption text or a small picture at its left. Buttons of the left group
// follow the decoration from the left, the right group ends 10 pixels before
// the right edge; a click becomes an action event for the controller.
//
// Thread: the control's window thread. Owner: the control shell (a member);
// the area owns its button records and its picture, the controller is not owned.
#include "platform/windowing/Dialog.h"
#include "ui/framework/IActionArea.h"
#include "ui/framework/IInternalUpdateUI.h"
#include "ui/framework/IWindowVisibility.h"

#include <vector>

class IUIController;

class CActionArea : public DialogObject,
                    public IInternalUpdateUI,
                    public IActionArea,
                    public IWindowVisibility {
public:
    static constexpr int kButtonWidth = 100;
    static constexpr int kButtonHeight = 28;

    CActionArea() = default;
    ~CActionArea() override;

    // The dialog as a child of the parent (modeless).
    HWND Create(HWND parent);
    void SetEventReceiver(IUIController* receiver) { m_receiver = receiver; }
    // The window height taken when the dialog initialised; 0 before.
    int GetHeight() const { return m_height; }
    // Where the caption or picture is drawn (client coordinates).
    RECT DecorationRect() const { return m_decorationRect; }

    void UpdateUI(LONG, const std::wstring&) override {}

    void EnableButton(UINT id, bool enable) override;
    void EnableAllButtons(bool enable) override;
    bool AddButton(UINT id, const std::wstring& text, Alignment alignment) override;
    bool RemoveButton(UINT id) override;
    bool SetBackgroundImage(const std::wstring& path) override;
    bool SetCaption(const std::wstring& text, const LOGFONT& font, COLORREF colour) override;
    void RemoveAllButtons() override;
    bool SetButtonText(const std::wstring& text, UINT id) override;

    void SetVisible(bool visible) override { m_visible = visible; }
    bool IsVisible() const override { return m_visible; }

    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

private:
    enum class Decoration { kNone, kCaption, kPicture };

    struct Button {
        HWND window;
        UINT id;
        Alignment alignment;
    };

    void Layout();
    void Paint();
    void OnClick(HWND control);
    Button* Find(UINT id);

    int m_height = 0;
    bool m_visible = true;
    IUIController* m_receiver = nullptr; // not owned
    std::vector<Button> m_buttons;       // in the order of adding
    int m_captionHeight = 0;
    std::wstring m_caption;
    LOGFONT m_captionFont;
    COLORREF m_captionColour = 0;
    COLORREF m_transparentColour = RGB(255, 255, 255);
    HBITMAP m_picture = nullptr;
    Decoration m_decoration = Decoration::kNone;
    RECT m_decorationRect;
};
