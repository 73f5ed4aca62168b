/*
 * Counts each thread's open batches; the End that takes the count to zero flushes the registry
 * store.
 */
#include "platform/system/RegistryWriteBatch.h"

#include "platform/system/RegistryStore.h"

namespace {
thread_local int t_openBatches = 0;
} // namespace

RegistryWriteBatch::RegistryWriteBatch() {
    ++t_openBatches;
}

RegistryWriteBatch::~RegistryWriteBatch() {
    End();
}

LSTATUS RegistryWriteBatch::End() {
    if (!m_open)
        return ERROR_SUCCESS;
    // Keeps the destructor from counting down again after an explicit End.
    m_open = false;
    return --t_openBatches == 0 ? RegistryStore::Instance().Flush() : ERROR_SUCCESS;
}

bool RegistryWriteBatch::Active() {
    return t_openBatches > 0;
}
