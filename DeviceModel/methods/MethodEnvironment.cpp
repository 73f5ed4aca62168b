/*
 * Hands method code the services it was built with, and turns a missing store or lock into an
 * exception, so callers never receive a null store or lock.
 */
#include "DeviceModel/methods/MethodEnvironment.h"

#include "DeviceModel/parameters/IParameters.h"

#include <stdexcept>

// The lock is fetched once, here; null parameters leave it null, which ValuesLock later reports by
// throwing.
CMethodEnvironment::CMethodEnvironment(CBaseLibraryInterfaces* bundle, IParameters* parameters,
                                       ICommunication* communication, ICommonServices* commonServices,
                                       IIdentificationService* identification)
    : m_bundle(bundle), m_parameters(parameters),
      m_valuesLock(parameters ? parameters->GetCriticalSection() : nullptr), m_communication(communication),
      m_commonServices(commonServices), m_identification(identification) {}

CMethodStore* CMethodEnvironment::GetMethodStore() const {
    if (!m_methodStore)
        throw std::runtime_error("No Method Store available");
    return m_methodStore;
}

CriticalSection& CMethodEnvironment::ValuesLock() const {
    if (!m_valuesLock)
        throw std::logic_error("No values to lock");
    return *m_valuesLock;
}
