#pragma once
#include "platform/threading/Messages.h"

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
