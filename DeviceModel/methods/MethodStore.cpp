/*
 * Keeps one method per id and passes each added method's name to the name lookup, when there is
 * one; without a logger, errors go unrecorded and nothing else changes.
 */
#include "DeviceModel/methods/MethodStore.h"

#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "DeviceModel/parameters/INameLookup.h"

#include <stdexcept>

CMethodStore::~CMethodStore() = default;

void CMethodStore::LogError(const std::wstring& detail) const {
    if (m_commonServices && m_commonServices->GetLogger())
        m_commonServices->GetLogger()->Log(LogLevel::Error, L"Access violation!", detail);
}

void CMethodStore::AddMethod(std::int32_t id, std::unique_ptr<IMethod> method) {
    if (!method)
        return;
    // operator[] creates an empty slot for a new id, so a filled slot means a duplicate.
    auto& entry = m_methods[id];
    if (entry)
        LogError(L"There is already a method with id " + std::to_wstring(id) +
                 L" ! The old one was overwritten.");
    const std::wstring name = method->GetName();
    // The move destroys a replaced method, so pointers GetMethod gave for it dangle.
    entry = std::move(method);
    if (m_commonServices && m_commonServices->GetLookupService())
        m_commonServices->GetLookupService()->AddName(id, name);
}

IMethod* CMethodStore::GetMethod(std::int32_t id) const {
    const auto found = m_methods.find(id);
    if (found == m_methods.end()) {
        LogError(L"Method with id " + std::to_wstring(id) + L" does not exist");
        return nullptr;
    }
    return found->second.get();
}
