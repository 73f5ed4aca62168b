#pragma once
// IUIManagerServices: the DTM's open user interfaces, as the DTM's data
// objects use them; the framework core's CUIManager implements it.
// Thread: any; the implementation guards its lists. Owner: the DTM's
// framework object; holders keep a non-owning pointer.
#include <cstdint>
#include <string>

class IFunction;

class IUIManagerServices {
public:
    virtual ~IUIManagerServices() = default;
    // True when a registered user interface has exactly this control name.
    virtual bool IsControlRegistered(const std::wstring& controlName) = 0;
    // Queues the notification for every registered user interface.
    virtual void NotifyAll(std::int32_t code, const std::wstring& text) = 0;
    // Asks the frame to open the function's user interface; true when it agreed.
    virtual bool OpenActiveXRequest(IFunction& function) = 0;
};
