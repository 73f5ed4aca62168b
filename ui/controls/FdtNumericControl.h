#pragma once
// The text control for numbers. Its keystroke filter holds the width and
// precision of the layout's edit format and the value type's length for a
// text in the form of a number; a character that takes the text out of that
// form (a comma, a letter) is let through, so that nothing typed vanishes,
// and the field's check names the fault. The check reads the text by the
// one number rule for the value type, beside the layout's validator.
// Pasted text and ControlData pass the filter untested.
// Thread: the control's window thread. Owner: its view once registered.
#include "ui/controls/FdtTextControl.h"

#include <memory>
#include <string>

class CFdtNumericControl : public CFdtTextControl {
public:
    // The kind of number a value type holds.
    enum Kind : int { kNone = 0, kFloating = 10, kInteger = 11, kSigned = 12, kUnsigned = 13 };

    CFdtNumericControl(ULONG controlId, IApplicationView* view, IUIController* controller, bool iconTooltips);

    std::wstring GetTypeName() override { return L"FdtNumericControl"; }
    void UpdateFromControlData(const XmlNode& controlData) override;

    // "%<width>d" or "%<width>.<precision>f"; anything else changes nothing.
    void SetEditFormat(const std::wstring& format);
    // A value-type name of the ControlData; an unknown one changes nothing.
    void SetValueType(const std::wstring& valueType);

protected:
    bool OnChar(wchar_t c) override;
    bool CheckText(const std::wstring& text, std::wstring& message) override;

private:
    bool FitsFormat(const std::wstring& candidate) const;

    int m_editFormat = kNone;
    int m_valueKind = kNone;
    std::size_t m_maximumLength = 0;
    std::size_t m_integerWidth = 0;
    std::size_t m_integerPartWidth = 0;
    std::size_t m_precision = 0;
    // Reads a text of the value type; none until the type is known.
    std::unique_ptr<IValidator> m_typeCheck;
};
