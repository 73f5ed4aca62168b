#pragma once
// What the method proxy asks of the window it runs methods in.
// Thread: the control's window thread. Owner: the edit model, which is the window.
class IMethodWindow {
public:
    virtual ~IMethodWindow() = default;
    // The window's action buttons as its own rules say, now that no method
    // holds the frame any more.
    virtual void ShowOwnCommands() = 0;
};
