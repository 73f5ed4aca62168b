#pragma once
// IUIManager: what the parameter model needs of the DTM's UI manager, which
// queues a notification for the open user interface registered under a
// control name and ignores names it does not know. The UI manager of the DTM
// framework implements it.
// Thread: any; implementations only queue and return.
#include <cstdint>
#include <string>

class IUIManager {
public:
    virtual ~IUIManager() = default;
    virtual void Notify(const std::wstring& controlName, std::int32_t code, const std::wstring& text) = 0;
};
