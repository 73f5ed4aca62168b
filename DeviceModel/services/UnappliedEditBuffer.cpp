/*
 * Looks up the edit buffer of one data set and either reports whether it has changes or discards
 * them. Each call takes the parameters' lock anew, so an answer from Any can be outdated when Drop
 * runs, and Drop checks for itself.
 */
#include "DeviceModel/services/UnappliedEditBuffer.h"

#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "framework/foundation/AutoLock.h"

namespace {

// Null when the data set or its buffer is missing, which both callers treat as no changes.
IParameterBufferAdministration* EditOf(IParameters& parameters, std::uint32_t dataSet) {
    IVirtualMemory* memory = parameters.GetMemory(dataSet);
    return memory ? memory->GetBufferAdministration() : nullptr;
}

} // namespace

bool CUnappliedEditBuffer::Any() {
    CAutoLock lock(m_parameters.GetCriticalSection());
    IParameterBufferAdministration* edit = EditOf(m_parameters, m_dataSet);
    return edit != nullptr && edit->HasChanges();
}

bool CUnappliedEditBuffer::Drop() {
    CAutoLock lock(m_parameters.GetCriticalSection());
    IParameterBufferAdministration* edit = EditOf(m_parameters, m_dataSet);
    if (edit == nullptr || !edit->HasChanges())
        return false;
    edit->DiscardEdit();
    return true;
}
