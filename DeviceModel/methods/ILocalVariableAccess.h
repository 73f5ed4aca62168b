#pragma once
// ILocalVariableAccess: the method-local variables of one run, by name. An
// unknown name is logged and gives null.
// Thread: the DTM core's worker thread. Owner: the method run.
#include <string>

class CParameterBase;
class CPrimitiveParameter;

class ILocalVariableAccess {
public:
    virtual ~ILocalVariableAccess() = default;
    virtual CParameterBase* GetVariable(const std::wstring& name) = 0;
    // These two throw, as the data set does, for a variable of another kind.
    virtual CPrimitiveParameter* GetPrimitiveVariable(const std::wstring& name) = 0;
    virtual CPrimitiveParameter* GetNumericVariable(const std::wstring& name) = 0;
};
