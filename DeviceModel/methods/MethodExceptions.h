#pragma once
// The exceptions with which a method body's built-ins end a run: a method
// abort, a cancel by the user, and a built-in text whose embedded values
// cannot be resolved. The method frame tells them apart (cancelled, aborted,
// failed). Thrown by value, caught by reference.
#include <exception>
#include <string>

class CMethodLayerException : public std::exception {
public:
    const char* what() const noexcept override { return m_message; }
    // The message as a narrow text.
    virtual std::string GetMessage() const { return m_message; }

protected:
    explicit CMethodLayerException(const char* message) : m_message(message) {}

private:
    const char* m_message;
};

class method_abort_exception : public CMethodLayerException {
public:
    method_abort_exception() : CMethodLayerException("Method aborted") {}
};

class cancel_exception : public CMethodLayerException {
public:
    cancel_exception() : CMethodLayerException("BuiltIn canceled!") {}
};

class invalid_message_exception : public CMethodLayerException {
public:
    invalid_message_exception() : CMethodLayerException("Input message is invalid!") {}
};
