#pragma once
#include "platform/threading/Messages.h"

#include <memory>
#include <string>

// IDecoupledMessages: the target of the message decoupler's window. Both
// operations run on the thread that owns that window.
// Owner: the DTM object; the decoupler keeps a non-owning pointer.
class IDecoupledMessages {
public:
    virtual ~IDecoupledMessages() = default;
    virtual void OnDecoupledMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Releases the DTM's self reference; the DTM may be destroyed inside.
    virtual void AsynchronousReleaseDTM() = 0;
};

// A close request for a user interface travels as the decoupled message with
// the invoke id in a heap text as wParam; the handler adopts the text, and
// the poster frees it itself only when posting failed.
inline WPARAM ReleaseDecoupledText(std::unique_ptr<std::wstring> text) {
    return reinterpret_cast<WPARAM>(text.release());
}
inline std::unique_ptr<std::wstring> AdoptDecoupledText(WPARAM wParam) {
    return std::unique_ptr<std::wstring>(reinterpret_cast<std::wstring*>(wParam));
}
