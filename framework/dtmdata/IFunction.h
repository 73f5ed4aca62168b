#pragma once
// The functions a DTM lists for its frame: IFunction answers the status the
// functions document shows; IFunctionActiveXInfo marks a function that is a
// user interface (a control named by its ProgID), IFunctionCommand one that
// can run itself.
// Thread: the thread of the FDT call. Owner: the function manager, which
// deletes its functions through IFunction.
#include <cstdint>
#include <string>

class IDTMNotification;

// When a function is enabled.
enum EFunctionAvailability : std::int32_t {
    FunctionAvailableOnline = 0,  // only while the DTM communicates
    FunctionAvailableOffline = 1, // only while it does not
    FunctionAvailableAlways = 2,
};

class IFunction {
public:
    virtual ~IFunction() = default;
    virtual std::int32_t GetId() const = 0;
    virtual bool IsEnabled(std::int32_t operationPhase) const = 0;
    virtual bool IsVisible(std::int32_t operationPhase) const = 0;
    virtual bool IsChecked(std::int32_t operationPhase) const = 0;
    virtual bool HasLabel() const = 0;
    virtual std::wstring GetLabel() const = 0;
};

class IFunctionActiveXInfo {
public:
    virtual ~IFunctionActiveXInfo() = default;
    virtual std::wstring GetProgId() const = 0;
};

class IFunctionCommand {
public:
    virtual ~IFunctionCommand() = default;
    // Reports the end through the notification when one is given.
    virtual void Execute(const std::wstring& invokeId, IDTMNotification* notification) = 0;
};
