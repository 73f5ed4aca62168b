#pragma once
// The page built-ins that wait for the user's answer: a message to
// acknowledge (OK or Cancel) or to read (OK), a choice from a list, and the
// edit of a device parameter or of a method-local variable. Each builds its
// complete page at construction; the library shows it and waits.
// Thread: the DTM core's worker thread (see CBuiltInUIBase).
// Owner: the library entry point, for one call.
#include "DeviceModel/methods/BuiltInUIBase.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"

class CPrimitiveParameter;
class CParameterBase;

class CBuiltInAcknowledge : public CBuiltInUIBase, public CBuiltInEmbedVarBase {
public:
    CBuiltInAcknowledge(const std::wstring& captionKey, CMethodEnvironment* environment,
                        ILocalVariableAccess* variables, const std::wstring& text,
                        std::vector<std::int32_t> ids, bool withCancel = true);
};

class CBuiltInPutMessage : public CBuiltInAcknowledge {
public:
    CBuiltInPutMessage(const std::wstring& captionKey, CMethodEnvironment* environment,
                       ILocalVariableAccess* variables, const std::wstring& text,
                       std::vector<std::int32_t> ids)
        : CBuiltInAcknowledge(captionKey, environment, variables, text, std::move(ids), false) {}
};

class CBuiltInSelectFromList : public CBuiltInUIBase, public CBuiltInEmbedVarBase {
public:
    // The choices are the non-empty pieces of the list between ";".
    CBuiltInSelectFromList(const std::wstring& captionKey, CMethodEnvironment* environment,
                           ILocalVariableAccess* variables, const std::wstring& prompt,
                           std::vector<std::int32_t> ids, const std::wstring& choices);
    // The chosen index; a value that is not unsigned decimal throws.
    std::uint32_t GetSelection() const;
};

// The page that edits one parameter; without data set its description.
class CBuiltInGetParameterValue : public CBuiltInUIBase {
public:
    CBuiltInGetParameterValue(const std::wstring& captionKey, CPrimitiveParameter& parameter)
        : CBuiltInUIBase(captionKey), m_parameter(parameter) {}

protected:
    CPrimitiveParameter& m_parameter;
};

class CBuiltInGetDevVarValue : public CBuiltInGetParameterValue, public CBuiltInEmbedVarBase {
public:
    CBuiltInGetDevVarValue(const std::wstring& captionKey, CMethodEnvironment* environment,
                           ILocalVariableAccess* variables, const std::wstring& prompt,
                           std::vector<std::int32_t> ids, CPrimitiveParameter& parameter,
                           EntryCheck check = {});
    // Stores the entry; one the check refuses leaves the value as it was.
    void Process() override;

private:
    EntryCheck m_check;
};

class CBuiltInGetLocalVarValue : public CBuiltInUIBase, public CBuiltInEmbedVarBase {
public:
    CBuiltInGetLocalVarValue(const std::wstring& captionKey, CMethodEnvironment* environment,
                             ILocalVariableAccess* variables, const std::wstring& prompt,
                             std::vector<std::int32_t> ids, const std::wstring& name);
    void Process() override;

private:
    CParameterBase* m_variable; // not owned, null for an unknown name
};
