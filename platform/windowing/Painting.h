#pragma once
// Pictures of windows. Windows paint only when something asks for pixels:
// rendering sends WM_NCPAINT and WM_PAINT (whose BeginPaint sends
// WM_ERASEBKGND) to the window and then to each visible descendant, the
// bottom of the z-order first, each drawing into one canvas.
//
// Thread: the window's own thread.
#include "platform/windowing/Canvas.h"
#include "platform/windowing/WindowTypes.h"

#include <memory>

// A picture of the window (its frame included) and its visible descendants;
// empty when the window is not the caller's. The window itself is drawn even
// when it is hidden.
Canvas RenderWindow(HWND hwnd);

// A device context for the whole window, frame included.
HDC GetWindowDC(HWND hwnd);

namespace windowing {

// While the calling thread renders a picture that holds the window: the
// canvas, where the window's client area (or, with `wholeWindow`, its frame)
// starts on it, and the part of the canvas the window may draw on.
bool PaintTarget(HWND hwnd, std::shared_ptr<Canvas>& surface, POINT& origin, RECT& clip,
                 bool wholeWindow = false);

} // namespace windowing
