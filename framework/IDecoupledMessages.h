#pragma once
#include <cstdint>

// IDecoupledMessages: the target of the message decoupler's window. Both
// operations run on the thread that owns that window.
// Owner: the DTM object; the decoupler keeps a non-owning pointer.
class IDecoupledMessages {
public:
    virtual ~IDecoupledMessages() = default;
    virtual void OnDecoupledMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    // Releases the DTM's self reference; the DTM may be destroyed inside.
    virtual void AsynchronousReleaseDTM() = 0;
};
