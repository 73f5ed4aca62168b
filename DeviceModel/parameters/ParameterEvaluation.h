#pragma once
// The two hooks a primitive parameter can hold: evaluation entries, run when
// its value changed through a typed write or arrived from the device, and a
// value check. Owner: the parameter that holds them.
#include <memory>
#include <string>

class CPrimitiveParameter;

class IParameterEvaluation {
public:
    virtual ~IParameterEvaluation() = default;
    virtual void OnChanged() = 0;
    virtual void OnReceived() = 0;
    // The same entry for parameter, the copy of its own parameter in another
    // data set, acting on that data set only; null when it cannot be copied.
    virtual std::unique_ptr<IParameterEvaluation> CloneFor(CPrimitiveParameter& /*parameter*/) const {
        return nullptr;
    }
};

class IValueCheck {
public:
    virtual ~IValueCheck() = default;
    // False with a message in text when the value is not acceptable.
    virtual bool Check(CPrimitiveParameter& parameter, std::wstring& text) = 0;
    // The same check for a copy of its parameter; null when it cannot be copied.
    virtual std::unique_ptr<IValueCheck> Clone() const { return nullptr; }
};
