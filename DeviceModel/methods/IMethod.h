#pragma once
// IMethod: a device method as the operations object, the method store and
// other methods (abort-method lists) see it. Its operations keep their fixed
// order; what a run's state adds beyond them belongs to CMethodBase.
// Thread: Execute on the DTM core's worker thread; Cancel and HandleResponse
// on the user interface's thread while a run waits. Owner: the method store.
#include <cstdint>
#include <string>

class IMethod {
public:
    virtual ~IMethod() = default;
    // Runs the method; no exception of its body escapes. Returns the body's result text.
    virtual std::wstring Execute(const std::wstring& argument, const std::wstring& callerId,
                                 IMethod* parent) = 0;
    virtual void Cancel() = 0;
    virtual IMethod* GetParent() const = 0;
    virtual IMethod* GetRunningAbortMethod() const = 0;
    virtual void HandleResponse(const std::wstring& answer) = 0;
    virtual std::int32_t GetId() const = 0;
    virtual std::wstring GetName() const = 0;
    virtual std::wstring GetLabel() const = 0;
    virtual void SetLabel(const std::wstring& key) = 0;
    virtual std::wstring GetHelp() const = 0;
    virtual void SetHelp(const std::wstring& key) = 0;
    // 0 when added, 3 when the list is full.
    virtual std::int32_t AddAbortMethod(IMethod* method) = 0;
    virtual bool HasAbortMethods() const = 0;
    virtual bool GetOption() const = 0;
    virtual void SetOption(bool option) = 0;
    virtual std::wstring GetCaller() const = 0;
    virtual bool IsAbortMethodRun() const = 0;
    virtual void SetAbortMethodRun(bool abortMethodRun) = 0;
};
