/*
 * Shows a bitmap from a file or from this module's resources in a static window and turns a click
 * on it into an action event. Create loads the bitmap, takes over its real size and hands it to
 * the window; the control keeps ownership of the bitmap, which outlives Destroy until the next
 * successful load or the destructor.
 */
#include "ui/controls/FdtImageControl.h"

#include "platform/windowing/Gdi.h"
#include "platform/windowing/Resources.h"
#include "platform/windowing/Window.h"
#include "platform/windowing/controls/StaticControl.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/UIEvents.h"

#include <utility>

namespace {

HINSTANCE OwnModule() {
    // Static, so that its address lies inside the module holding this code; a stack address would
    // not identify it.
    static const int anchor = 0;
    return ModuleOfAddress(&anchor);
}

} // namespace

CFdtImageControl::CFdtImageControl(ULONG controlId, IApplicationView* view, IUIController* controller)
    : CFdtControlBase(controlId, view, controller, false) {}

CFdtImageControl::~CFdtImageControl() {
    Destroy();
    if (m_bitmap)
        ::DeleteObject(ToObject(m_bitmap));
}

void CFdtImageControl::SetImageSize(LONG width, LONG height) {
    m_width = width;
    m_height = height;
}

HBITMAP CFdtImageControl::Load() const {
    // One zero dimension is enough to drop both: 100 by 0 loads at the bitmap's own size, not 100
    // wide.
    const bool natural = m_width == 0 || m_height == 0;
    const int width = natural ? 0 : m_width;
    const int height = natural ? 0 : m_height;
    // A path always wins over the resource id.
    if (!m_path.empty())
        return static_cast<HBITMAP>(::LoadImage(nullptr, m_path.c_str(), IMAGE_BITMAP, width, height,
                                                LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    return static_cast<HBITMAP>(::LoadImage(OwnModule(), MakeIntResource(static_cast<UINT>(m_resourceId)),
                                            IMAGE_BITMAP, width, height, LR_CREATEDIBSECTION));
}

void CFdtImageControl::Create() {
    if (m_picture)
        return;
    const HBITMAP bitmap = Load();
    // A failed load leaves the control without a window and the earlier bitmap and size untouched.
    if (!bitmap)
        return;
    if (m_bitmap)
        ::DeleteObject(ToObject(m_bitmap));
    m_bitmap = bitmap;
    BITMAP info{};
    ::GetObject(ToObject(m_bitmap), sizeof info, &info);
    m_width = info.bmWidth;
    m_height = info.bmHeight;
    const HWND parent = View() ? View()->GetWindow() : nullptr;
    // The empty rectangle is enough, as an SS_BITMAP static sizes itself to its image. Without
    // SS_NOTIFY mouse input would pass through to the parent and OnControlMessage would see no
    // click.
    m_picture = CControlWindow::Make(L"ZelmarFdtImage", kStaticClass, this, parent, {0, 0, 0, 0},
                                     WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_NOTIFY);
    if (m_picture)
        ::SendMessage(m_picture->Hwnd(), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_bitmap));
}

void CFdtImageControl::Destroy() {
    if (CControlWindow* picture = std::exchange(m_picture, nullptr))
        picture->Release();
}

// A disabled window receives no mouse input, so this also switches the click action off.
void CFdtImageControl::UpdateEditState() {
    if (const HWND picture = PictureWindow())
        ::EnableWindow(picture, IsEditable() ? TRUE : FALSE);
}

bool CFdtImageControl::OnControlMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (message != WM_LBUTTONUP || !Controller() || m_actionId == kNoAction)
        return false;
    // The answer is not looked at: the click only asks for the action.
    CActionEventImpl event(m_actionId);
    Controller()->HandleEvent(&event);
    result = 0;
    return true;
}
