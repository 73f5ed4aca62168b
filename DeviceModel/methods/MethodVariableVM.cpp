/*
 * Resolves a method's local variables by name: AddParameter records name and id, then the base
 * data set stores the parameter under that id; each getter asks FindId for the id and the base for
 * the parameter. A name or id already taken leaves the first variable untouched, and an unknown
 * name gives null after a log record.
 */
#include "DeviceModel/methods/MethodVariableVM.h"

#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "DeviceModel/parameters/ParameterBase.h"
#include "framework/foundation/LanguageSupport.h"

namespace {}

CMethodVariableVM::CMethodVariableVM(CBinaryBuffer* buffer, ICommonServices* commonServices,
                                     const std::wstring& name)
    : CVirtualMemory(buffer, commonServices, name, false), m_commonServices(commonServices) {}

CMethodVariableVM::~CMethodVariableVM() = default;

void CMethodVariableVM::Log(const std::wstring& title, const std::wstring& detail) const {
    if (m_commonServices && m_commonServices->GetLogger())
        m_commonServices->GetLogger()->Log(LogLevel::Error, title, detail);
}

void CMethodVariableVM::AddParameter(std::unique_ptr<CParameterBase> parameter, std::int32_t id) {
    if (!parameter)
        return;
    const std::wstring name = parameter->GetName();
    // A duplicate name is refused without a log record: a second "x" leaves lookups of "x" on the
    // first id.
    if (m_names.contains(name)) {
        m_refused.push_back(std::move(parameter));
        return;
    }
    // The data set replaces an entry of the same id; a variable must not lose its value that way.
    if (HasParameter(id)) {
        Log(L"Access violation!", FormatLanguageText(L"PARAMETER_ID_DUPLICATE", id));
        m_refused.push_back(std::move(parameter));
        return;
    }
    // Only accepted variables reach the index, so a new name refused for its id stays unknown to
    // FindId.
    m_names.emplace(name, id);
    CVirtualMemory::AddParameter(std::move(parameter), id);
}

// On failure the id stays as the caller set it, so callers must test the result first.
bool CMethodVariableVM::FindId(const std::wstring& name, std::int32_t& id) const {
    const auto found = m_names.find(name);
    if (found == m_names.end()) {
        Log(L"Access violation!", L"Local variable " + name + L" does not exist");
        return false;
    }
    id = found->second;
    return true;
}

CParameterBase* CMethodVariableVM::GetVariable(const std::wstring& name) {
    std::int32_t id = 0;
    return FindId(name, id) ? GetParameter(id) : nullptr;
}

CPrimitiveParameter* CMethodVariableVM::GetPrimitiveVariable(const std::wstring& name) {
    std::int32_t id = 0;
    return FindId(name, id) ? GetPrimitiveParameter(id) : nullptr;
}

CPrimitiveParameter* CMethodVariableVM::GetNumericVariable(const std::wstring& name) {
    std::int32_t id = 0;
    return FindId(name, id) ? GetNumericParameter(id) : nullptr;
}
