#pragma once
// IDisplayable: the texts of a parameter for the user interfaces. Label and
// help are language keys; the engineering value is display text.
#include <string>

class IDisplayable {
public:
    virtual ~IDisplayable() = default;
    virtual std::wstring GetEngineeringValue() = 0;
    // Parses and stores a display text; false with the language text of an
    // error key in errorText when the text is refused.
    virtual bool SetFromEngineeringValue(const std::wstring& text, std::wstring& errorText) = 0;
    virtual std::wstring GetUnit() = 0;
    virtual std::wstring GetHelp() const = 0;
    virtual std::wstring GetLabel() const = 0;
};
