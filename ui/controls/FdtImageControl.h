#pragma once
// A bitmap of the layout, from a file or from a bitmap resource of this
// library; a click on it can ask for an action. A bitmap that cannot be
// loaded gives no window, and the factory drops the control.
// Thread: the control's window thread. Owner: its view once registered; the
// picture window's object belongs to the window.
#include "ui/controls/ControlWindow.h"
#include "ui/controls/FdtControlBase.h"

#include <string>

class CFdtImageControl : public CFdtControlBase, private IControlMessages {
public:
    static constexpr LONG kNoAction = -1;

    CFdtImageControl(ULONG controlId, IApplicationView* view, IUIController* controller);
    ~CFdtImageControl() override;

    void SetImagePath(const std::wstring& path) { m_path = path; }
    void SetResourceId(LONG id) { m_resourceId = id; }
    void SetImageSize(LONG width, LONG height);
    void SetActionId(LONG actionId) { m_actionId = actionId; }

    void Create() override;
    void Destroy() override;
    void SetLabel(const std::wstring& text) override { SetWindowText(PictureWindow(), text); }
    std::wstring GetTypeName() override { return L"FdtImageControl"; }
    void UpdateEditState() override;

    SIZE GetSize() override { return ItemSize({PictureWindow()}); }
    POINT GetPosition() override { return ItemPosition({PictureWindow()}); }
    void SetPosition(int x, int y) override { MoveItem({PictureWindow()}, GetPosition(), x, y); }

    bool HasBitmap() const { return m_bitmap != nullptr; }
    HWND PictureWindow() const { return m_picture ? m_picture->Hwnd() : nullptr; }

private:
    bool OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnControlWindowGone() override { m_picture = nullptr; }
    HBITMAP Load() const;

    std::wstring m_path;
    LONG m_resourceId = 0;
    LONG m_width = 0;
    LONG m_height = 0;
    LONG m_actionId = kNoAction;
    HBITMAP m_bitmap = nullptr;          // owned
    CControlWindow* m_picture = nullptr; // belongs to its window
};
