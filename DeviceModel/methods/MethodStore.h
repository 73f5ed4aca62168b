#pragma once
// CMethodStore: the device methods by id, in ascending order; registers each
// method's name with the name lookup so that names resolve like parameter
// names. Owns the methods.
// Thread: filled at start-up, then read on any thread. Owner: the operations object.
#include <cstdint>
#include <map>
#include <memory>

#include "DeviceModel/methods/IMethod.h"

class ICommonServices;

class CMethodStore {
public:
    explicit CMethodStore(ICommonServices* commonServices) : m_commonServices(commonServices) {}
    virtual ~CMethodStore();
    CMethodStore(const CMethodStore&) = delete;
    CMethodStore& operator=(const CMethodStore&) = delete;

    // A method of the same id is logged and replaced.
    void AddMethod(std::int32_t id, std::unique_ptr<IMethod> method);
    // Null, after a log record, for an unknown id.
    IMethod* GetMethod(std::int32_t id) const;

private:
    void LogError(const std::wstring& detail) const;

    std::map<std::int32_t, std::unique_ptr<IMethod>> m_methods;
    ICommonServices* m_commonServices; // not owned, may be null
};
