#pragma once
// The two hooks a primitive parameter can hold: evaluation entries, run when
// its value changed through a typed write or arrived from the device, and a
// value check. Owner: the parameter that holds them.
#include <string>

class CPrimitiveParameter;

class IParameterEvaluation {
public:
    virtual ~IParameterEvaluation() = default;
    virtual void OnChanged() = 0;
    virtual void OnReceived() = 0;
};

class IValueCheck {
public:
    virtual ~IValueCheck() = default;
    // False with a message in text when the value is not acceptable.
    virtual bool Check(CPrimitiveParameter& parameter, std::wstring& text) = 0;
};
