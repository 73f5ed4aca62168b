#pragma once
// The tool bar of a control: check and push buttons with 16 x 15 images and
// tool tips, whose clicks become action events for the controller (check
// buttons carry their new state). A disabled button's tool tip says so.
//
// Thread: the control's window thread. Owner: the control shell (a member);
// the area owns its image list; the controller and the text resource are not owned.
#include "platform/windowing/WindowObject.h"
#include "ui/framework/IInternalUpdateUI.h"
#include "ui/framework/IToolbarArea.h"
#include "ui/framework/IWindowVisibility.h"

class ITextResource;
class IUIController;

class CToolbarArea : public WindowObject,
                     public IInternalUpdateUI,
                     public IToolbarArea,
                     public IWindowVisibility {
public:
    // The kinds of button.
    static constexpr BYTE kCheckedButton = 0;
    static constexpr BYTE kCheckButton = 1;
    static constexpr BYTE kPushButton = 2;
    // Tool tips are kept up to this many characters; 79 of them are shown.
    static constexpr std::size_t kToolTipCapacity = 254;
    static constexpr std::size_t kShownToolTip = 79;
    static constexpr LONG kDisabledTextId = 27;

    CToolbarArea() = default;
    ~CToolbarArea() override;

    HWND Create(HWND parent);
    void SetEventReceiver(IUIController* receiver) { m_receiver = receiver; }
    void SetTextResource(ITextResource* texts) { m_texts = texts; }
    int GetHeight() const { return m_height; }

    void UpdateUI(LONG, const std::wstring&) override {}

    void AddButton(UINT id, HICON icon, BYTE kind, const std::wstring& toolTip) override;
    void AddButtonFromResource(UINT id, UINT bitmapId, BYTE kind, const std::wstring& toolTip) override;
    void AddButtonFromFile(UINT id, const std::wstring& path, BYTE kind,
                           const std::wstring& toolTip) override;
    void RemoveButton(UINT id) override;
    void EnableButton(UINT id, bool enable) override;
    void AddSeparator() override;
    LRESULT GetToolTipText(UINT id, NMTTDISPINFOW* request) override;

    void SetVisible(bool visible) override { m_visible = visible; }
    bool IsVisible() const override { return m_visible; }

    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

private:
    void AddBitmapButton(UINT id, HBITMAP bitmap, BYTE kind, const std::wstring& toolTip);
    void InsertButton(UINT id, int image, BYTE kind, const std::wstring& toolTip);
    void OnClick(UINT id);

    bool m_visible = true;
    int m_height = 0;
    IUIController* m_receiver = nullptr; // not owned
    ITextResource* m_texts = nullptr;    // not owned
    HIMAGELIST m_images = nullptr;
};
