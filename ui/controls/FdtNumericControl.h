#pragma once
// The text control with a keystroke filter for numbers: a typed character
// is let through only when the text it would make still fits the value
// type's pattern, length and range, and the width and precision of the
// layout's edit format. Pasted text and ControlData pass untested; the
// validator and the edit model judge what is committed.
// Thread: the control's window thread. Owner: its view once registered.
#include "ui/controls/FdtTextControl.h"

#include <regex>
#include <string>

class CFdtNumericControl : public CFdtTextControl {
public:
    CFdtNumericControl(ULONG controlId, IApplicationView* view, IUIController* controller, bool iconTooltips);

    std::wstring GetTypeName() override { return L"FdtNumericControl"; }
    void UpdateFromControlData(const XmlNode& controlData) override;

    // "%<width>d" or "%<width>.<precision>f"; anything else changes nothing.
    void SetEditFormat(const std::wstring& format);
    // A value-type name of the ControlData; an unknown one changes nothing.
    void SetValueType(const std::wstring& valueType);

protected:
    bool OnChar(wchar_t c) override;

private:
    enum Kind : int { kNone = 0, kFloating = 10, kInteger = 11, kSigned = 12, kUnsigned = 13 };
    bool AcceptPartialInput(const std::wstring& base, wchar_t c) const;
    bool CheckCandidate(const std::wstring& candidate) const;

    int m_editFormat = kNone;
    int m_valueKind = kNone;
    std::size_t m_maximumLength = 0;
    double m_maximum = 1.7e308;
    double m_minimum = -1.7e308;
    std::size_t m_integerWidth = 0;
    std::size_t m_integerPartWidth = 0;
    std::size_t m_precision = 0;
    // Group 1: the integer digits; group 2 (floating): the decimals.
    std::wregex m_pattern{LR"(\.*)"};
    bool m_anchored = false;
};
