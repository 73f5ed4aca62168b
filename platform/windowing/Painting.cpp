/*
 * Draws a window tree by sending paint messages and steering the resulting device contexts to one
 * canvas. RenderWindow puts a Rendering on a per-thread stack and PaintTree sends the messages;
 * BeginPaint and GetWindowDC, called from the handlers, find the canvas through PaintTarget, which
 * reads the top of the stack. Outside a rendering they still give a device context, but one
 * without a surface.
 */
#include "platform/windowing/Painting.h"

#include "platform/windowing/GdiObjects.h"
#include "platform/windowing/WindowState.h"

#include <algorithm>
#include <vector>

namespace {

struct Rendering {
    HWND root = nullptr;
    std::shared_ptr<Canvas> canvas;
    POINT rootOrigin; // the root window's top-left on the screen
};

// Renderings in progress on this thread (a window may render another while it paints).
thread_local std::vector<Rendering> t_renderings;

// Handlers may destroy the window, so it is looked up again after each message. A hidden child
// ends the walk there, which leaves out its descendants too; `root` lifts that test for the window
// asked for.
void PaintTree(HWND hwnd, bool root) {
    const auto state = windowing::FindOwn(hwnd);
    if (!state || (!root && !(state->style & WS_VISIBLE)))
        return;
    ::SendMessage(hwnd, WM_NCPAINT, 1, 0);
    if (!windowing::FindOwn(hwnd))
        return;
    ::SendMessage(hwnd, WM_PAINT, 0, 0);
    const auto painted = windowing::FindOwn(hwnd);
    if (!painted)
        return;
    // A copy, since painting a child may change the list. Children destroyed meanwhile are dropped
    // by the lookup at the top of the call.
    const std::vector<HWND> children = painted->children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        PaintTree(*it, false);
}

} // namespace

namespace windowing {

bool PaintTarget(HWND hwnd, std::shared_ptr<Canvas>& surface, POINT& origin, RECT& clip, bool wholeWindow) {
    if (t_renderings.empty())
        return false;
    const Rendering& rendering = t_renderings.back();
    // Only the innermost rendering counts: a window outside its tree gets no surface, even if an
    // outer rendering holds it.
    if (hwnd != rendering.root && !IsChild(rendering.root, hwnd))
        return false;
    auto state = FindOwn(hwnd);
    if (!state)
        return false;
    RECT area;
    if (wholeWindow) {
        GetWindowRect(hwnd, &area);
    } else {
        const POINT client = ClientOrigin(*state);
        area = {client.x, client.y, client.x + Width(state->clientRect),
                client.y + Height(state->clientRect)};
    }
    // From screen to canvas: with the root at (100, 50), an area starting at (110, 80) starts at
    // (10, 30).
    OffsetRect(&area, -rendering.rootOrigin.x, -rendering.rootOrigin.y);
    origin = {area.left, area.top};
    clip = area;
    // Nothing may draw outside the client areas of the ancestors.
    for (auto ancestor = Find(state->parent); ancestor && hwnd != rendering.root;
         ancestor = Find(ancestor->parent)) {
        const POINT client = ClientOrigin(*ancestor);
        RECT allowed{client.x, client.y, client.x + Width(ancestor->clientRect),
                     client.y + Height(ancestor->clientRect)};
        OffsetRect(&allowed, -rendering.rootOrigin.x, -rendering.rootOrigin.y);
        // Only the clip shrinks; `origin` stays, so a partly covered window keeps its drawing in
        // place.
        IntersectRect(&clip, &clip, &allowed);
        // The root's own client area still limits its descendants, but windows above the root do
        // not.
        if (ancestor->hwnd == rendering.root)
            break;
    }
    const RECT bounds{0, 0, rendering.canvas->Width(), rendering.canvas->Height()};
    IntersectRect(&clip, &clip, &bounds);
    surface = rendering.canvas;
    return true;
}

} // namespace windowing

Canvas RenderWindow(HWND hwnd) {
    const auto state = windowing::FindOwn(hwnd);
    if (!state)
        return {};
    RECT window;
    GetWindowRect(hwnd, &window);
    Rendering rendering;
    rendering.root = hwnd;
    rendering.canvas =
        std::make_shared<Canvas>(Width(window), Height(window), ArgbOf(0xFF, 0xFF, 0xFF, 0xFF));
    rendering.rootOrigin = {window.left, window.top};
    // The pushed copy shares the canvas, so what the handlers draw shows up in the local
    // `rendering`.
    t_renderings.push_back(rendering);
    // Pops on every way out, so that a later BeginPaint cannot find a finished rendering.
    struct Pop {
        ~Pop() { t_renderings.pop_back(); }
    } pop;
    PaintTree(hwnd, true);
    return *rendering.canvas;
}

HDC GetWindowDC(HWND hwnd) {
    if (!windowing::FindOwn(hwnd))
        return nullptr;
    std::shared_ptr<Canvas> surface;
    POINT origin;
    RECT clip;
    if (windowing::PaintTarget(hwnd, surface, origin, clip, true))
        return gdi::NewWindowDC(hwnd, std::move(surface), origin, clip);
    return gdi::NewWindowDC(hwnd, nullptr, {}, {});
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    if (!paint || !windowing::FindOwn(hwnd))
        return nullptr;
    std::shared_ptr<Canvas> surface;
    POINT origin;
    RECT clip;
    HDC dc = windowing::PaintTarget(hwnd, surface, origin, clip)
                 ? gdi::NewWindowDC(hwnd, std::move(surface), origin, clip)
                 : gdi::NewWindowDC(hwnd, nullptr, {}, {});
    paint->hdc = dc;
    // The whole client area, as no smaller update region is kept here.
    GetClientRect(hwnd, &paint->rcPaint);
    // A zero answer means the background was not erased, which leaves that to the painter.
    paint->fErase = ::SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    return paint ? ReleaseDC(hwnd, paint->hdc) : FALSE;
}
