#pragma once
// CMethodVariableVM: the method-local variables of one run: a data set of
// their own, with an index from name (case-sensitive) to id. A variable
// whose name or id is taken already is not added: the store keeps it alive
// unused (its creator may still hold it) and logs a refused id.
// Thread: the DTM core's worker thread; no lock. Owner: the method run, which
// also keeps the value buffer for the run.
#include <map>
#include <memory>
#include <vector>

#include "DeviceModel/methods/ILocalVariableAccess.h"
#include "DeviceModel/parameters/VirtualMemory.h"

class CMethodVariableVM : public CVirtualMemory, public ILocalVariableAccess {
public:
    CMethodVariableVM(CBinaryBuffer* buffer, ICommonServices* commonServices, const std::wstring& name);
    ~CMethodVariableVM() override;

    void AddParameter(std::unique_ptr<CParameterBase> parameter, std::int32_t id) override;

    CParameterBase* GetVariable(const std::wstring& name) override;
    CPrimitiveParameter* GetPrimitiveVariable(const std::wstring& name) override;
    CPrimitiveParameter* GetNumericVariable(const std::wstring& name) override;

private:
    // The id of the name; logged and empty when unknown.
    bool FindId(const std::wstring& name, std::int32_t& id) const;
    void Log(const std::wstring& title, const std::wstring& detail) const;

    std::map<std::wstring, std::int32_t> m_names;
    std::vector<std::unique_ptr<CParameterBase>> m_refused;
    ICommonServices* m_commonServices; // not owned
};
