#pragma once
// CParameterError: the standard base exception with a message, as the
// parameter model raises it for lookup and type failures. Its message is
// 8-bit (UTF-8) text, usually a language text of the current language.
#include <exception>
#include <string>

class CParameterError : public std::exception {
public:
    explicit CParameterError(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};
