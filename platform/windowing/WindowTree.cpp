// The window table, creation and destruction of tree windows, and the calls
// that read and change a window's geometry, visibility, text, styles and
// relations.
#include "platform/threading/Kernel.h"
#include "platform/threading/WindowImpl.h"
#include "platform/windowing/GuiResources.h"
#include "platform/windowing/WindowClasses.h"
#include "platform/windowing/WindowState.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

using windowing::Find;
using windowing::FindOwn;
using windowing::WindowState;

namespace {

constexpr int kCaptionHeight = 18;
constexpr int kScrollBarSize = 16;

// A child window is in the map alone; a window without a parent, owned or not, is in topLevel as
// well. Both are changed under one lock, so they agree whenever it is free.
struct WindowTable {
    std::mutex lock;
    std::unordered_map<HWND, std::shared_ptr<WindowState>> windows; // lock
    std::vector<HWND> topLevel;                                     // lock, creation order
};

WindowTable& Table() {
    static WindowTable* table = new WindowTable; // threads may outlive static destruction
    return *table;
}

// Drops the table's reference; a caller that still holds the state can go on reading it, but new
// lookups fail.
void Unregister(HWND hwnd) {
    auto& table = Table();
    std::lock_guard lock(table.lock);
    table.windows.erase(hwnd);
    std::erase(table.topLevel, hwnd);
}

// Removes the windows a thread leaves behind when it ends; the kernel drops
// their records without messages, and so does this.
// Constructed after the thread's kernel state (see CreateWindowWith), so
// that it is destroyed before it; it keeps the thread id for the same reason.
struct ThreadWindows {
    DWORD threadId = 0; // 0 until the thread creates its first window
    ~ThreadWindows();
};
thread_local ThreadWindows t_threadWindows;

// The kernel's object for a tree window: it hands every message to the
// window's current procedure and keeps the table in step with destruction.
class WindowNode final : public WindowImpl {
public:
    // The node shares ownership of the state, so the state stays valid for the node even after the
    // table has let go of it.
    explicit WindowNode(std::shared_ptr<WindowState> state) : m_state(std::move(state)) {}

    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override {
        // Set without asking the procedure, because an empty or passing procedure ends in the
        // default handling by itself.
        handled = true;
        const auto state = m_state; // alive for the whole call, whatever the procedure does
        // The parent is told and the focus moved away before the window's own procedure sees
        // WM_DESTROY.
        if (message == WM_DESTROY)
            BeginDestruction(hwnd, *state);
        if (message == WM_NCDESTROY)
            DestroyLateChildren(*state);
        // A copy, because the procedure may subclass its own window and so overwrite
        // state->procedure while it is running.
        const WNDPROC procedure = state->procedure;
        result = procedure(hwnd, message, wParam, lParam);
        // Comes after the procedure, which can therefore still look up its window and its control
        // data while it handles WM_NCDESTROY.
        if (message == WM_NCDESTROY)
            EndDestruction(*state);
    }

    // The way out at the end of a thread, when no final message comes. The state's back pointer is
    // cleared first, since others may hold the state longer than the node lives.
    void Purge() {
        m_state->node = nullptr;
        delete this;
    }

private:
    void OnFinalMessage(HWND) override {
        m_state->node = nullptr;
        delete this;
    }

    // Runs for the window that DestroyWindow was called on, before its WM_DESTROY.
    static void BeginDestruction(HWND hwnd, WindowState& state) {
        // DestroyChildren marks descendants before it sends them WM_DESTROY, so they stop here:
        // neither a parent notification nor a focus change is repeated for them.
        if (state.destroying)
            return;
        state.destroying = true;
        if ((state.style & WS_CHILD) && !(state.exStyle & WS_EX_NOPARENTNOTIFY))
            windowing::NotifyParent(hwnd, WM_DESTROY, reinterpret_cast<LPARAM>(hwnd));
        // Focus on the window or on a descendant is given up while the handles still work.
        const HWND focus = GetFocus();
        if (focus && (focus == hwnd || IsChild(hwnd, focus)))
            SetFocus(nullptr);
        // Looked up again because the notification and the focus change both run window code,
        // which may have ended the window.
        if (const auto current = FindOwn(hwnd))
            current->style &= ~WS_VISIBLE;
    }

    // Children created while the window was being destroyed go now.
    static void DestroyLateChildren(WindowState& state) {
        // The list is read afresh in each round: a destroyed child removes itself from it in
        // EndDestruction. A child that DestroyWindow refuses is taken out by hand, or the loop
        // would not end.
        while (!state.children.empty()) {
            const HWND child = state.children.front();
            if (!::DestroyWindow(child))
                std::erase(state.children, child);
        }
    }

    // The control is marked first, so code of it that is still on the stack can see that the
    // window is gone. The references from the parent and the thread are dropped before the table
    // entry. The release at the end matches the acquisition in CreateWindowWith.
    static void EndDestruction(WindowState& state) {
        if (state.control)
            state.control->destroyed = true;
        if (const auto parent = state.parent ? Find(state.parent) : nullptr)
            std::erase(parent->children, state.hwnd);
        windowing::ForgetWindow(state.hwnd);
        Unregister(state.hwnd);
        windowing::ReleaseGuiResource(GR_USEROBJECTS);
    }

    std::shared_ptr<WindowState> m_state;
};

// Collects the thread's states under the locks and frees them after both locks are released,
// because dropping a state also destroys its control data and attachments, whose destructors may
// look windows up.
ThreadWindows::~ThreadWindows() {
    if (!threadId)
        return;
    // The stored id is used because asking the kernel for the current thread this late could touch
    // state that is already being torn down.
    const DWORD self = threadId;
    std::vector<std::shared_ptr<WindowState>> left;
    {
        auto& table = Table();
        std::lock_guard lock(table.lock);
        for (auto it = table.windows.begin(); it != table.windows.end();) {
            if (it->second->threadId == self) {
                left.push_back(it->second);
                std::erase(table.topLevel, it->first);
                // erase answers the next entry, so the loop must not advance in this branch.
                it = table.windows.erase(it);
            } else {
                ++it;
            }
        }
        // Taken while the table lock is held: table first, kernel second. The opposite order
        // elsewhere could deadlock.
        const kernel::KernelLock kernelLock;
        for (const auto& state : left)
            kernel::TheKernel().windows.erase(reinterpret_cast<std::uintptr_t>(state->hwnd));
    }
    for (const auto& state : left) {
        // The node is null once the final message has run; otherwise it is freed here, as its
        // kernel record is already gone.
        if (state->node)
            static_cast<WindowNode*>(state->node)->Purge();
        windowing::ReleaseGuiResource(GR_USEROBJECTS);
    }
}

// The kernel record for a new window, bound to its node.
HWND AllocateHandle(WindowNode* node, HWND kernelParent) {
    kernel::ThreadState& self = kernel::CurrentThread();
    auto& k = kernel::TheKernel();
    const kernel::KernelLock lock;
    auto record = std::make_shared<kernel::WindowRecord>();
    record->threadId = self.id;
    record->object = node;
    record->parent = kernelParent;
    const std::uintptr_t value = k.nextWindow;
    k.nextWindow += 2;
    k.windows.emplace(value, std::move(record));
    return reinterpret_cast<HWND>(value);
}

// Marks a descendant as being destroyed: no timers, no queued messages.
void MarkDestroying(HWND hwnd) {
    // The caller has checked that the window belongs to this thread, so its timers and posted
    // messages are in this thread's own lists.
    kernel::ThreadState& self = kernel::CurrentThread();
    auto& k = kernel::TheKernel();
    const kernel::KernelLock lock;
    const auto it = k.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    if (it != k.windows.end())
        it->second->destroying = true;
    std::erase_if(self.timers, [&](const kernel::Timer& t) { return t.hwnd == hwnd; });
    std::erase_if(self.posted, [&](const MSG& m) { return m.hwnd == hwnd; });
}

// Appends a window before its own children. If B and C are the children and D is a child of B, the
// result is B, D, C; DestroyChildren relies on this order.
void CollectDescendants(const WindowState& state, std::vector<HWND>& out) {
    for (const HWND child : state.children) {
        out.push_back(child);
        if (const auto childState = FindOwn(child))
            CollectDescendants(*childState, out);
    }
}

// Answers a list instead of acting on the windows in place, because destroying one takes the table
// lock again in Unregister.
std::vector<HWND> OwnedWindows(const std::vector<HWND>& owners) {
    std::vector<HWND> owned;
    auto& table = Table();
    std::lock_guard lock(table.lock);
    for (const HWND top : table.topLevel) {
        const auto it = table.windows.find(top);
        if (it != table.windows.end() &&
            std::find(owners.begin(), owners.end(), it->second->owner) != owners.end()) {
            owned.push_back(top);
        }
    }
    return owned;
}

// WM_DESTROY reaches every descendant (parents first) while all of them still
// exist; then WM_NCDESTROY reaches them, children before their parents.
void DestroyChildren(HWND hwnd) {
    const auto state = FindOwn(hwnd);
    if (!state)
        return; // a hidden window of the messaging layer
    // The window itself comes first so that the windows it owns are found too; it is left out of
    // the descendants below, which are the ones that get their messages here.
    std::vector<HWND> subtree{hwnd};
    CollectDescendants(*state, subtree);
    // Owned windows go completely, with their own subtrees, before a descendant hears of its
    // destruction.
    for (const HWND owned : OwnedWindows(subtree))
        ::DestroyWindow(owned);
    const std::vector<HWND> descendants(subtree.begin() + 1, subtree.end());
    for (const HWND child : descendants) {
        // The list is a snapshot, and a handler may have destroyed a later entry or begun to; such
        // a window must not get WM_DESTROY twice.
        const auto childState = FindOwn(child);
        if (!childState || childState->destroying)
            continue;
        // Set before the message goes out, so that BeginDestruction treats the window as already
        // handled.
        childState->destroying = true;
        MarkDestroying(child);
        CallWindowProcedure(child, WM_DESTROY, 0, 0);
    }
    // Backwards through the parents-first list gives children first: B, D, C is visited as C, D,
    // B. Windows that have gone meanwhile are skipped.
    for (auto it = descendants.rbegin(); it != descendants.rend(); ++it) {
        if (FindOwn(*it))
            CallWindowProcedure(*it, WM_NCDESTROY, 0, 0);
    }
}

// Input is tracked before the hooks run, so it follows the message as it was removed, not as a
// hook may have changed it.
void OnMessageRemoved(MSG& msg) {
    windowing::TrackInput(msg);
    windowing::RunGetMessageHooks(msg);
}

const kernel::WindowingExtension kExtension{&OnMessageRemoved, &DestroyChildren,
                                            &windowing::DefaultWindowProcedure};

// Negative sizes and CW_USEDEFAULT both become 0, so a new window's rectangle is never inverted.
LONG ClampSize(int value) {
    return value == CW_USEDEFAULT || value < 0 ? 0 : value;
}
// Unlike sizes, negative positions stay: a child may begin to the left of or above its parent's
// client area.
LONG ClampPosition(int value) {
    return value == CW_USEDEFAULT ? 0 : value;
}

// Works up the parent chain together with ClientOrigin. With a parent at 100,50 whose client area
// starts 2,20 inside it, a child at 10,5 has the screen origin 112,75.
POINT WindowOrigin(const WindowState& state) {
    POINT origin{state.windowRect.left, state.windowRect.top};
    if (state.parent) {
        if (const auto parent = Find(state.parent)) {
            const POINT parentOrigin = windowing::ClientOrigin(*parent);
            origin.x += parentOrigin.x;
            origin.y += parentOrigin.y;
        }
    }
    return origin;
}

// The caller passes in parentHolder to keep the parent's state alive for as long as it uses the
// returned list. Top-level windows have no sibling list and get null.
std::vector<HWND>* SiblingList(WindowState& state, std::shared_ptr<WindowState>& parentHolder) {
    if (!state.parent)
        return nullptr;
    parentHolder = FindOwn(state.parent);
    return parentHolder ? &parentHolder->children : nullptr;
}

// Moves a child within its parent's z-order and leaves top-level windows as they are. In A, B, C,
// putting A after B gives B, A, C.
void Restack(WindowState& state, HWND insertAfter) {
    std::shared_ptr<WindowState> parent;
    std::vector<HWND>* siblings = SiblingList(state, parent);
    if (!siblings)
        return;
    // Removed before the search, so a window asked to go after itself is not found and ends up on
    // top.
    std::erase(*siblings, state.hwnd);
    if (insertAfter == HWND_BOTTOM) {
        siblings->push_back(state.hwnd);
        return;
    }
    const auto after = std::find(siblings->begin(), siblings->end(), insertAfter);
    // An insertAfter that is not a sibling counts as HWND_TOP.
    if (insertAfter == HWND_TOP || after == siblings->end()) {
        siblings->insert(siblings->begin(), state.hwnd);
        return;
    }
    siblings->insert(after + 1, state.hwnd);
}

// Without a page size a bar is wanted when there is more than one position; with one, when the
// range exceeds the page. For 0 to 99, a page of 99 wants a bar and a page of 100 does not. The
// range is computed in 64 bits because the difference may not fit an int.
bool BarWanted(const SCROLLINFO& info) {
    const long long range = static_cast<long long>(info.nMax) - info.nMin + 1;
    return info.nPage == 0 ? info.nMax > info.nMin : range > static_cast<long long>(info.nPage);
}

} // namespace

namespace windowing {

std::shared_ptr<WindowState> Find(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    auto& table = Table();
    std::lock_guard lock(table.lock);
    const auto it = table.windows.find(hwnd);
    return it == table.windows.end() ? nullptr : it->second;
}

std::shared_ptr<WindowState> FindOwn(HWND hwnd) {
    auto state = Find(hwnd);
    // Compares with the thread that created the window; a window of another thread is treated as
    // if it did not exist.
    return state && state->threadId == GetCurrentThreadId() ? state : nullptr;
}

// A snapshot taken under the lock, so the caller can send messages or destroy windows while
// walking it. Owned windows are included.
std::vector<HWND> TopLevelWindows() {
    const DWORD self = GetCurrentThreadId();
    std::vector<HWND> result;
    auto& table = Table();
    std::lock_guard lock(table.lock);
    for (const HWND hwnd : table.topLevel) {
        const auto it = table.windows.find(hwnd);
        if (it != table.windows.end() && it->second->threadId == self)
            result.push_back(hwnd);
    }
    return result;
}

POINT ClientOrigin(const WindowState& state) {
    POINT origin = WindowOrigin(state);
    origin.x += state.clientRect.left;
    origin.y += state.clientRect.top;
    return origin;
}

// The message gets the window rectangle in the parent's coordinates and shrinks it to the client
// area; the result is stored relative to the window. For a window at 10,10 to 110,60 and an answer
// of 12,30 to 108,58, the client rectangle is 2,20 to 98,48.
void RecalculateFrame(HWND hwnd) {
    const auto state = FindOwn(hwnd);
    if (!state)
        return;
    RECT client = state->windowRect;
    ::SendMessage(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
    // The handler may have destroyed the window or moved it, so the state is looked up again and
    // its present rectangle is used.
    const auto current = FindOwn(hwnd);
    if (!current)
        return;
    // A frame larger than the window would leave right before left; the client area then becomes
    // empty instead of negative.
    client.right = std::max(client.left, client.right);
    client.bottom = std::max(client.top, client.bottom);
    current->clientRect = {client.left - current->windowRect.left, client.top - current->windowRect.top,
                           client.right - current->windowRect.left, client.bottom - current->windowRect.top};
}

void NotifyParent(HWND child, UINT event, LPARAM lParam) {
    // Every ancestor hears of it, up to one that asks not to be told.
    HWND hwnd = child;
    // Each round looks the window up anew, because the message just sent to the parent can have
    // changed or destroyed parts of the chain.
    while (const auto state = FindOwn(hwnd)) {
        if (!(state->style & WS_CHILD) || !state->parent)
            return;
        const HWND parent = state->parent;
        // The child's id is sent with creation and destruction; for other events the high word is
        // 0.
        const UINT_PTR id = event == WM_CREATE || event == WM_DESTROY ? state->id : 0;
        ::SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(event), static_cast<WORD>(id)),
                      lParam);
        if (event == WM_CREATE || event == WM_DESTROY)
            return; // creation and destruction are told to the parent only
        const auto parentState = FindOwn(parent);
        if (!parentState || (parentState->exStyle & WS_EX_NOPARENTNOTIFY))
            return;
        hwnd = parent;
    }
}

void SetDescriber(HWND hwnd, std::function<void(DumpWriter&)> describe) {
    if (const auto state = FindOwn(hwnd))
        state->describe = std::move(describe);
}

// Attachments pile up and are let go together with the state, not one by one. If the window is not
// found, the reference is dropped on return.
void Attach(HWND hwnd, std::shared_ptr<void> attachment) {
    if (const auto state = FindOwn(hwnd))
        state->attachments.push_back(std::move(attachment));
}

void InstallWindowing() {
    kernel::InstallWindowingExtension(&kExtension);
}

// Checks the class and the parent, builds the state, enters it in the kernel and in the table, and
// only then sends messages: WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, the parent's
// notification and finally the showing. Any of these may run code that destroys the window, hence
// the repeated lookups.
HWND CreateWindowWith(const WNDPROC& first, WNDPROC* replaced, DWORD exStyle, const wchar_t* className,
                      const wchar_t* windowName, DWORD style, int x, int y, int width, int height,
                      HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    const auto windowClass = FindClass(className);
    if (!windowClass)
        return nullptr;
    HWND owner = nullptr;
    if (parent) {
        const auto parentState = FindOwn(parent);
        if (!parentState)
            return nullptr;
        // Without WS_CHILD the given window becomes the owner, raised to its root: a popup created
        // with a button as parent is owned by the button's top-level window.
        if (!(style & WS_CHILD)) {
            owner = GetAncestor(parent, GA_ROOT);
            parent = nullptr;
        }
    } else if (style & WS_CHILD) {
        // A child window cannot exist without a parent.
        return nullptr;
    }
    // The returns up to here leave nothing to undo. From now on the count is given back by
    // EndDestruction or at the end of the thread.
    if (!AcquireGuiResource(GR_USEROBJECTS))
        return nullptr;
    const DWORD self = kernel::CurrentThread().id; // the kernel's thread state first
    t_threadWindows.threadId = self;

    auto state = std::make_shared<WindowState>();
    state->threadId = GetCurrentThreadId();
    state->windowClass = windowClass;
    state->parent = parent;
    state->owner = owner;
    // Visibility is held back until the end, since ShowWindow does nothing for a window that
    // already carries WS_VISIBLE.
    state->style = style & ~WS_VISIBLE;
    state->exStyle = exStyle;
    // For a child the menu argument carries the id; a top-level window gets the id 0.
    state->id = (style & WS_CHILD) ? reinterpret_cast<UINT_PTR>(menu) : 0;
    state->instance = instance;
    state->windowRect = {ClampPosition(x), ClampPosition(y), ClampPosition(x) + ClampSize(width),
                         ClampPosition(y) + ClampSize(height)};
    // Provisional, with no frame, until RecalculateFrame asks the window.
    state->clientRect = {0, 0, ClampSize(width), ClampSize(height)};
    state->procedure = first ? first : windowClass->procedure;
    if (replaced)
        *replaced = windowClass->procedure;
    auto* node = new WindowNode(state); // deletes itself after the window's final message
    state->node = node;
    const HWND hwnd = AllocateHandle(node, parent ? parent : owner);
    // Set before the table entry exists, so a lookup cannot find a state without its handle.
    state->hwnd = hwnd;
    {
        auto& table = Table();
        std::lock_guard lock(table.lock);
        table.windows.emplace(hwnd, state);
        // A child is reached through its parent's list instead.
        if (!parent)
            table.topLevel.push_back(hwnd);
    }
    // The list runs from the top down, so a new child starts at the bottom of the z-order. The
    // parent was found above and no window code has run since, so it is still there.
    if (parent)
        FindOwn(parent)->children.push_back(hwnd);

    CREATESTRUCT create;
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent ? parent : owner;
    create.cx = ClampSize(width);
    create.cy = ClampSize(height);
    create.x = ClampPosition(x);
    create.y = ClampPosition(y);
    // Handlers see the style as requested, WS_VISIBLE included, although the state does not have
    // that bit yet.
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    // Once the window is in the table, a failure has to go through the normal destruction, which
    // removes the entries and gives back the resource count.
    const auto fail = [hwnd]() -> HWND {
        ::DestroyWindow(hwnd);
        return nullptr;
    };
    // An answer of 0 refuses the window. A handler that destroyed it and still answered nonzero is
    // caught by IsWindow.
    if (!::SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) || !::IsWindow(hwnd))
        return fail();
    // Needs the window's procedure, and comes before WM_CREATE so that the handler can already
    // read a correct client size.
    RecalculateFrame(hwnd);
    // Here -1 refuses; 0 and other answers let the creation go on.
    if (::SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1 || !::IsWindow(hwnd))
        return fail();
    if (const auto created = FindOwn(hwnd)) {
        RECT client;
        GetClientRect(hwnd, &client);
        ::SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                      MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    }
    if (const auto created = FindOwn(hwnd)) {
        // The position sent is that of the client area in the parent's coordinates, not that of
        // the window's corner.
        const POINT origin{created->windowRect.left + created->clientRect.left,
                           created->windowRect.top + created->clientRect.top};
        ::SendMessage(hwnd, WM_MOVE, 0, PointToLParam(origin.x, origin.y));
    }
    if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY))
        NotifyParent(hwnd, WM_CREATE, reinterpret_cast<LPARAM>(hwnd));
    if ((style & WS_VISIBLE) && FindOwn(hwnd))
        ShowWindow(hwnd, SW_SHOW);
    // A handler of one of the last messages may have destroyed the window, and then its handle
    // must not reach the caller.
    return FindOwn(hwnd) ? hwnd : nullptr;
}

} // namespace windowing

// Each converting constructor sets one of the two members, so the order of the checks matters
// little; with neither set the message gets the default handling.
LRESULT WindowProcedure::operator()(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) const {
    if (m_object)
        return m_object->CallProcedure(hwnd, message, wParam, lParam);
    if (m_function)
        return m_function(hwnd, message, wParam, lParam);
    return ::DefWindowProc(hwnd, message, wParam, lParam);
}

std::intptr_t DialogProcedure::operator()(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) const {
    if (m_object)
        return m_object->CallDialogProcedure(hwnd, message, wParam, lParam);
    // An empty dialog procedure answers FALSE, which means that it did not handle the message.
    return m_function ? m_function(hwnd, message, wParam, lParam) : FALSE;
}

LRESULT CallWindowProc(const WNDPROC& procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return procedure(hwnd, message, wParam, lParam);
}

// Cuts the name to fit and always ends it with a null, which the answer does not count: "Button"
// with a size of 4 gives "But" and 3.
int GetClassName(HWND hwnd, wchar_t* buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    const std::wstring name = GetClassName(hwnd);
    const int count = std::min<int>(static_cast<int>(name.size()), size - 1);
    std::wmemcpy(buffer, name.data(), count);
    buffer[count] = L'\0';
    return count;
}

// Gives the spelling used at registration, which may differ in case from the one the window was
// created with.
std::wstring GetClassName(HWND hwnd) {
    const auto state = Find(hwnd);
    return state ? state->windowClass->name : std::wstring();
}

HWND CreateWindowEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    // The empty first procedure makes the class procedure take the messages from the start.
    return windowing::CreateWindowWith({}, nullptr, exStyle, className, windowName, style, x, y, width,
                                       height, parent, menu, instance, param);
}

WNDPROC GetWindowProcedure(HWND hwnd) {
    const auto state = FindOwn(hwnd);
    return state ? state->procedure : WNDPROC();
}

// The new procedure takes effect with the next message, since a call in progress works on its own
// copy. The caller has to keep the answer: it is needed to pass messages on and to undo the
// change. An empty procedure is refused and changes nothing.
WNDPROC SubclassWindow(HWND hwnd, const WNDPROC& procedure) {
    const auto state = FindOwn(hwnd);
    if (!state || !procedure)
        return {};
    const WNDPROC previous = state->procedure;
    state->procedure = procedure;
    return previous;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    const auto state = Find(hwnd);
    if (!state)
        return 0;
    switch (index) {
    case GWL_STYLE:
        return static_cast<LONG_PTR>(state->style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(state->exStyle);
    case GWLP_ID:
        return static_cast<LONG_PTR>(state->id);
    case GWLP_USERDATA:
        return state->userData;
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(state->instance);
    case DWLP_MSGRESULT:
        return state->dialogResult;
    default:
        return 0;
    }
}

// Styles are announced before and after the change; the other values are swapped silently. An
// answer of 0 can mean a previous value of 0, an unknown index or a window that is not the
// caller's.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    const auto state = FindOwn(hwnd);
    if (!state)
        return 0;
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        DWORD& field = index == GWL_STYLE ? state->style : state->exStyle;
        // The WM_STYLECHANGING handler may edit styleNew, and the edited value is what gets
        // stored.
        STYLESTRUCT change{field, static_cast<DWORD>(value)};
        ::SendMessage(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
        const auto current = FindOwn(hwnd);
        if (!current)
            return 0;
        // Read again after the message, because the handler may have changed the style itself; the
        // answer is the value that is actually replaced.
        DWORD& currentField = index == GWL_STYLE ? current->style : current->exStyle;
        const DWORD previous = currentField;
        currentField = change.styleNew;
        ::SendMessage(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
        return static_cast<LONG_PTR>(previous);
    }
    LONG_PTR previous = 0;
    switch (index) {
    case GWLP_ID:
        previous = static_cast<LONG_PTR>(state->id);
        state->id = static_cast<UINT_PTR>(value);
        break;
    case GWLP_USERDATA:
        previous = std::exchange(state->userData, value);
        break;
    case GWLP_HINSTANCE:
        previous =
            reinterpret_cast<LONG_PTR>(std::exchange(state->instance, reinterpret_cast<HINSTANCE>(value)));
        break;
    case DWLP_MSGRESULT:
        previous = std::exchange(state->dialogResult, value);
        break;
    default:
        break;
    }
    return previous;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    const auto state = Find(hwnd);
    if (!state || !rect)
        return FALSE;
    // windowRect is relative to the parent, so for a child the origin has to be carried up to the
    // screen.
    const POINT origin = WindowOrigin(*state);
    *rect = {origin.x, origin.y, origin.x + Width(state->windowRect), origin.y + Height(state->windowRect)};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    const auto state = Find(hwnd);
    if (!state || !rect)
        return FALSE;
    *rect = {0, 0, Width(state->clientRect), Height(state->clientRect)};
    return TRUE;
}

// Leaves z-order and activation alone. SWP_NOSIZE is not passed, so the frame is recalculated even
// if the size stays the same.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Proposes the new position to the window, applies what the window made of it, recalculates the
// frame and reports the outcome. A caller can get FALSE because a handler destroyed the window on
// the way.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    const auto state = FindOwn(hwnd);
    if (!state)
        return FALSE;
    WINDOWPOS position;
    position.hwnd = hwnd;
    position.hwndInsertAfter = insertAfter;
    // Parts that are not to change are filled with the present values, so a handler sees the real
    // geometry and not the unused arguments.
    position.x = (flags & SWP_NOMOVE) ? state->windowRect.left : x;
    position.y = (flags & SWP_NOMOVE) ? state->windowRect.top : y;
    position.cx = (flags & SWP_NOSIZE) ? Width(state->windowRect) : std::max(width, 0);
    position.cy = (flags & SWP_NOSIZE) ? Height(state->windowRect) : std::max(height, 0);
    position.flags = flags;
    if (!(flags & SWP_NOSENDCHANGING)) {
        ::SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));
        if (!FindOwn(hwnd))
            return FALSE;
    }
    // Taken after WM_WINDOWPOSCHANGING, whose handler may have moved the window in a nested call;
    // the comparison below must start from there.
    const RECT oldClient = state->clientRect;
    const RECT oldWindow = state->windowRect;
    // Clamped once more, because the handler may have written a negative size into the structure.
    state->windowRect = {position.x, position.y, position.x + std::max(position.cx, 0),
                         position.y + std::max(position.cy, 0)};
    // From here on position.flags counts instead of flags, so that the handler's changes to the
    // flags take effect.
    if (!(position.flags & SWP_NOZORDER))
        Restack(*state, position.hwndInsertAfter);
    if (position.flags & SWP_SHOWWINDOW)
        state->style |= WS_VISIBLE;
    if (position.flags & SWP_HIDEWINDOW)
        state->style &= ~WS_VISIBLE;
    // A plain move leaves the client area as it is relative to the window, so the frame is asked
    // for on a possible size change or on request.
    if (!(position.flags & SWP_NOSIZE) || (position.flags & SWP_FRAMECHANGED))
        windowing::RecalculateFrame(hwnd);
    const auto current = FindOwn(hwnd);
    if (!current)
        return FALSE;
    // What the default handling of WM_WINDOWPOSCHANGED reads to send WM_SIZE and WM_MOVE.
    if (Width(current->clientRect) == Width(oldClient) && Height(current->clientRect) == Height(oldClient))
        position.flags |= SWP_NOSIZE;
    else
        position.flags &= ~SWP_NOSIZE;
    // Compares the client origin, not the window's corner. If a border grows from 0 to 2 on a
    // window that stays at 10, the client area goes from 10 to 12 and counts as moved.
    if (current->windowRect.left + current->clientRect.left == oldWindow.left + oldClient.left &&
        current->windowRect.top + current->clientRect.top == oldWindow.top + oldClient.top) {
        position.flags |= SWP_NOMOVE;
    } else {
        position.flags &= ~SWP_NOMOVE;
    }
    ::SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    const auto state = Find(hwnd);
    if (!state || !point)
        return FALSE;
    const POINT origin = windowing::ClientOrigin(*state);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    const auto state = Find(hwnd);
    if (!state || !point)
        return FALSE;
    const POINT origin = windowing::ClientOrigin(*state);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

// Adds the client origin of the source and subtracts that of the target; a null window stands for
// the screen. With origins 100,50 and 30,20 the offset is 70,30, and the point 5,5 becomes 75,35.
// The answer packs the offset with x in the low word, and 0 can also mean an unknown window.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    POINT offset{0, 0};
    if (from) {
        const auto state = Find(from);
        if (!state)
            return 0;
        const POINT origin = windowing::ClientOrigin(*state);
        offset.x += origin.x;
        offset.y += origin.y;
    }
    if (to) {
        const auto state = Find(to);
        if (!state)
            return 0;
        const POINT origin = windowing::ClientOrigin(*state);
        offset.x -= origin.x;
        offset.y -= origin.y;
    }
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += offset.x;
        points[i].y += offset.y;
    }
    return static_cast<int>(MAKELPARAM(static_cast<WORD>(offset.x), static_cast<WORD>(offset.y)));
}

// Answers whether the window was visible before, not whether the call worked. Commands other than
// SW_HIDE are all treated as showing.
BOOL ShowWindow(HWND hwnd, int command) {
    const auto state = FindOwn(hwnd);
    if (!state)
        return FALSE;
    const bool wasVisible = (state->style & WS_VISIBLE) != 0;
    const bool show = command != SW_HIDE;
    // Nothing changes, so no message is sent.
    if (show == wasVisible)
        return wasVisible ? TRUE : FALSE;
    ::SendMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!FindOwn(hwnd))
        return wasVisible ? TRUE : FALSE;
    // SetWindowPos flips the style bit, so during WM_SHOWWINDOW the window still has its old
    // visibility.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                     (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    return wasVisible ? TRUE : FALSE;
}

// A window counts as visible when it and its whole parent chain have WS_VISIBLE; a hidden owner
// makes no difference. A parent that can no longer be found gives FALSE.
BOOL IsWindowVisible(HWND hwnd) {
    for (auto state = Find(hwnd); state; state = Find(state->parent)) {
        if (!(state->style & WS_VISIBLE))
            return FALSE;
        if (!state->parent)
            return TRUE;
    }
    return FALSE;
}

// Answers whether the window was disabled before the call.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    const auto state = FindOwn(hwnd);
    if (!state)
        return FALSE;
    const bool wasDisabled = (state->style & WS_DISABLED) != 0;
    if (wasDisabled == !enable)
        return wasDisabled ? TRUE : FALSE;
    if (!enable) {
        // The focus leaves the window or its descendant before the window is disabled. That can
        // run window code, so the state is looked up again below.
        const HWND focus = GetFocus();
        if (focus && (focus == hwnd || IsChild(hwnd, focus)))
            SetFocus(nullptr);
        if (const auto current = FindOwn(hwnd))
            current->style |= WS_DISABLED;
    } else {
        state->style &= ~WS_DISABLED;
    }
    if (FindOwn(hwnd))
        ::SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

// Looks at the window's own flag; a disabled parent does not count here.
BOOL IsWindowEnabled(HWND hwnd) {
    const auto state = Find(hwnd);
    return state && !(state->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL SetWindowText(HWND hwnd, const wchar_t* text) {
    if (!Find(hwnd))
        return FALSE;
    // Goes through a message so that a control can treat its text in its own way; the control's
    // answer decides the result.
    return ::SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, wchar_t* buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    // Leaves the caller an empty string if the window is unknown or writes nothing.
    buffer[0] = L'\0';
    if (!Find(hwnd))
        return 0;
    return static_cast<int>(
        ::SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
    return Find(hwnd) ? static_cast<int>(::SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

// Asks for the length first and leaves room for the terminator, then cuts the string to what was
// really copied, since that may be less than announced.
std::wstring GetWindowText(HWND hwnd) {
    const int length = GetWindowTextLength(hwnd);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowText(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

// Looks at direct children, topmost first, so of two children with the same id the upper one is
// found.
HWND GetDlgItem(HWND parent, int id) {
    const auto state = Find(parent);
    if (!state)
        return nullptr;
    for (const HWND child : state->children) {
        const auto childState = Find(child);
        // The id is widened without its sign: where UINT_PTR has 64 bits, -1 matches a stored
        // 0xFFFFFFFF and not a value with all 64 bits set.
        if (childState && childState->id == static_cast<UINT_PTR>(static_cast<unsigned>(id)))
            return child;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    const auto state = Find(hwnd);
    return state ? static_cast<int>(state->id) : 0;
}

BOOL SetDlgItemText(HWND parent, int id, const wchar_t* text) {
    // If there is no such item, the null handle makes SetWindowText answer FALSE.
    return SetWindowText(GetDlgItem(parent, id), text);
}

// For a child the sibling relations follow z-order, topmost first. For a top-level window they
// follow the order of creation among the calling thread's windows.
HWND GetWindow(HWND hwnd, UINT relation) {
    const auto state = Find(hwnd);
    if (!state)
        return nullptr;
    if (relation == GW_CHILD)
        return state->children.empty() ? nullptr : state->children.front();
    if (relation == GW_OWNER)
        return state->owner;
    std::vector<HWND> siblings;
    if (const auto parent = Find(state->parent))
        siblings = parent->children;
    else
        siblings = windowing::TopLevelWindows();
    // A top-level window of another thread is not in the list, so its sibling relations come out
    // null.
    const auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    if (it == siblings.end())
        return nullptr;
    switch (relation) {
    case GW_HWNDFIRST:
        return siblings.front();
    case GW_HWNDLAST:
        return siblings.back();
    case GW_HWNDNEXT:
        // The ends do not wrap round: the last window has no next one and the first no previous
        // one.
        return it + 1 == siblings.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return it == siblings.begin() ? nullptr : *(it - 1);
    default:
        return nullptr;
    }
}

// GA_PARENT gives null for a top-level window, even an owned one. Other relations climb to the
// topmost parent and stop early if a parent is gone; for a top-level window that is the window
// itself.
HWND GetAncestor(HWND hwnd, UINT relation) {
    auto state = Find(hwnd);
    if (!state)
        return nullptr;
    if (relation == GA_PARENT)
        return state->parent;
    while (state->parent) {
        const auto parent = Find(state->parent);
        if (!parent)
            break;
        state = parent;
    }
    return state->hwnd;
}

// True for descendants at whatever depth, but not for the window itself. The climb follows
// parents, so an owned window is not a child of its owner.
BOOL IsChild(HWND parent, HWND hwnd) {
    if (!parent)
        return FALSE;
    auto state = Find(hwnd);
    while (state && (state->style & WS_CHILD) && state->parent) {
        if (state->parent == parent)
            return TRUE;
        state = Find(state->parent);
    }
    return FALSE;
}

// With deep set, a child is followed at once by its own descendants before the next sibling comes.
std::vector<HWND> ChildWindows(HWND parent, bool deep) {
    std::vector<HWND> result;
    const auto state = Find(parent);
    if (!state)
        return result;
    for (const HWND child : state->children) {
        result.push_back(child);
        if (deep) {
            const auto below = ChildWindows(child, true);
            result.insert(result.end(), below.begin(), below.end());
        }
    }
    return result;
}

std::vector<HWND> OwnedWindows(HWND owner) {
    std::vector<HWND> result;
    for (const HWND top : windowing::TopLevelWindows()) {
        // Without the check for null, a null owner would match the top-level windows that nobody
        // owns.
        if (owner && GetWindow(top, GW_OWNER) == owner)
            result.push_back(top);
    }
    return result;
}

// The point is in the parent's client coordinates, as are the children's rectangles. The topmost
// child that contains it wins; a child skipped by the flags lets the ones below it be hit.
// Grandchildren are not searched.
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
    const auto state = Find(parent);
    if (!state)
        return nullptr;
    for (const HWND child : state->children) {
        const auto childState = Find(child);
        if (!childState)
            continue;
        if ((flags & CWP_SKIPINVISIBLE) && !(childState->style & WS_VISIBLE))
            continue;
        if ((flags & CWP_SKIPDISABLED) && (childState->style & WS_DISABLED))
            continue;
        if (PtInRect(&childState->windowRect, point))
            return child;
    }
    // A point that hits no child belongs to the parent if it lies in the client area, and to no
    // window otherwise.
    const RECT client{0, 0, Width(state->clientRect), Height(state->clientRect)};
    return PtInRect(&client, point) ? parent : nullptr;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    return FindOwn(hwnd) ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
    return FindOwn(hwnd) ? TRUE : FALSE;
}

BOOL SetWindowContextHelpId(HWND hwnd, DWORD contextId) {
    const auto state = FindOwn(hwnd);
    if (!state)
        return FALSE;
    state->helpContextId = contextId;
    return TRUE;
}

DWORD GetWindowContextHelpId(HWND hwnd) {
    const auto state = Find(hwnd);
    return state ? state->helpContextId : 0;
}

// Takes over the fields named by fMask, then corrects the position and shows or hides the bar.
// Answers the corrected position, which may differ from the one asked for.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL) {
    const auto state = FindOwn(hwnd);
    if (!state || !info || (bar != SB_HORZ && bar != SB_VERT))
        return 0;
    // The check above lets through just SB_HORZ and SB_VERT, the two indexes that the array has.
    SCROLLINFO& target = state->scroll[bar];
    if (info->fMask & SIF_RANGE) {
        target.nMin = info->nMin;
        // A maximum below the minimum is raised to it, because clamp needs ordered bounds.
        target.nMax = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE)
        target.nPage = info->nPage;
    if (info->fMask & SIF_POS)
        target.nPos = info->nPos;
    // The last page has to stay full: for 0 to 99 with a page of 10 the highest position is 90, so
    // 95 becomes 90. Without a page size it is 99. This runs on each call, so a smaller range also
    // pulls an old position back.
    const int page = target.nPage > 0 ? static_cast<int>(target.nPage) - 1 : 0;
    target.nPos = std::clamp(target.nPos, target.nMin, std::max(target.nMin, target.nMax - page));
    // Kept before ShowScrollBar, whose messages may lead the window to call this function again
    // and change the stored values.
    const int position = target.nPos;
    const bool wanted = BarWanted(target) || (info->fMask & SIF_DISABLENOSCROLL);
    const DWORD styleBit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    // Called just on a difference. Changing the bar resizes the client area, and a WM_SIZE handler
    // often sets the scroll range again; this check lets such a nested call come to an end.
    if (wanted != ((state->style & styleBit) != 0))
        ShowScrollBar(hwnd, bar, wanted ? TRUE : FALSE);
    return position;
}

// Fills just the fields that the caller's fMask names and leaves the others as they were.
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
    const auto state = Find(hwnd);
    if (!state || !info || (bar != SB_HORZ && bar != SB_VERT))
        return FALSE;
    const SCROLLINFO& source = state->scroll[bar];
    if (info->fMask & SIF_RANGE) {
        info->nMin = source.nMin;
        info->nMax = source.nMax;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = source.nPage;
    if (info->fMask & SIF_POS)
        info->nPos = source.nPos;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = source.nPos;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int position, BOOL redraw) {
    // Read before the change, as SetScrollInfo answers the new position and this function owes the
    // old one.
    const int previous = GetScrollPos(hwnd, bar);
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(hwnd, bar, &info, redraw);
    return previous;
}

int GetScrollPos(HWND hwnd, int bar) {
    SCROLLINFO info;
    info.fMask = SIF_POS;
    return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    const auto state = FindOwn(hwnd);
    if (!state)
        return FALSE;
    DWORD bits = 0;
    if (bar == SB_VERT || bar == SB_BOTH)
        bits |= WS_VSCROLL;
    if (bar == SB_HORZ || bar == SB_BOTH)
        bits |= WS_HSCROLL;
    const DWORD style = show ? (state->style | bits) : (state->style & ~bits);
    // Without a change of style, no frame calculation and no messages are set off.
    if (style == state->style)
        return TRUE;
    // Stored before SetWindowPos, so that the WM_NCCALCSIZE it triggers already finds the new
    // bits.
    state->style = style;
    return SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

// The answers are constants, so layouts that use them do not vary with the display; an index not
// listed gives 0.
int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
        return 1920;
    case SM_CYSCREEN:
        return 1080;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return kScrollBarSize;
    case SM_CYCAPTION:
        return kCaptionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
    if (!rect)
        return FALSE;
    *rect = {left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(RECT* rect) {
    return SetRect(rect, 0, 0, 0, 0);
}

// Null, zero width or height, and inverted edges all count as empty.
BOOL IsRectEmpty(const RECT* rect) {
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top ? TRUE : FALSE;
}

// The right and bottom edges lie outside: a rectangle from 0,0 to 10,10 contains 9,9 but not
// 10,10. Neighbours that share an edge therefore never both claim a point.
BOOL PtInRect(const RECT* rect, POINT point) {
    return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
                   point.y < rect->bottom
               ? TRUE
               : FALSE;
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
    if (!rect)
        return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

// Moves both sides, so the width changes by twice dx: 10 to 20 with a dx of 3 becomes 7 to 23.
// Negative values shrink, and shrinking too far inverts the rectangle, which IsRectEmpty reports
// as empty.
BOOL InflateRect(RECT* rect, int dx, int dy) {
    if (!rect)
        return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(RECT* result, const RECT* a, const RECT* b) {
    if (!result || !a || !b)
        return FALSE;
    // Worked out in a separate variable, so result may be the same rectangle as a or b. Rectangles
    // that merely touch, such as 0 to 10 and 10 to 20, have an empty intersection.
    const RECT both{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                    std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&both)) {
        *result = {};
        return FALSE;
    }
    *result = both;
    return TRUE;
}

// Rounds to the nearest integer, halves away from zero: 7 times 3 over 2 is 10.5 and gives 11, and
// -7 in place of 7 gives -11. The answer -1 can be a real result, a zero denominator or a result
// that is too large.
int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    // The product of two ints fits into 64 bits, so just the final quotient can be out of range.
    const long long product = static_cast<long long>(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    // Magnitudes are used because adding half the divisor rounds correctly for positive numbers
    // alone; the sign is put back at the end.
    const long long magnitude = std::llabs(product);
    const long long divisor = std::llabs(static_cast<long long>(denominator));
    const long long quotient = (magnitude + divisor / 2) / divisor;
    if (quotient > 0x7FFFFFFFLL)
        return -1;
    return static_cast<int>(negative ? -quotient : quotient);
}
