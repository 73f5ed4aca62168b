#pragma once
// Holds back, on this thread, the writes that closing keys and changes through
// the root keys cause, so that work on many keys (a server's registration)
// rewrites the registry file once, when the outermost batch ends. Changes are
// seen by every reader at once, as without a batch; RegFlushKey still writes.
// Thread: the one that made it; batches nest. Owner: the caller, on its stack.
#include "platform/system/ErrorCodes.h"

class RegistryWriteBatch {
public:
    RegistryWriteBatch();
    ~RegistryWriteBatch();
    RegistryWriteBatch(const RegistryWriteBatch&) = delete;
    RegistryWriteBatch& operator=(const RegistryWriteBatch&) = delete;

    // Ends the batch; the outermost one writes what is unwritten and answers
    // how that went. Later calls answer ERROR_SUCCESS.
    LSTATUS End();

    // Whether a batch is open on this thread.
    static bool Active();

private:
    bool m_open = true;
};
