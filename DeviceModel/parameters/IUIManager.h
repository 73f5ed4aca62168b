#pragma once
// IUIManager: what the device model needs of the DTM's UI manager, which
// queues a notification for the open user interface registered under a
// control name (ignoring names it does not know) or for every open one. The
// UI manager of the DTM framework implements it.
// Thread: any; implementations only queue and return.
#include <cstdint>
#include <string>

class IUIManager {
public:
    virtual ~IUIManager() = default;
    virtual void Notify(const std::wstring& controlName, std::int32_t code, const std::wstring& text) = 0;
    virtual void NotifyAll(std::int32_t code, const std::wstring& text) = 0;
};
