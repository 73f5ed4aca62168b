#pragma once
// A parameter shown as editable text: label, state icon, a one-line edit
// and a unit in one row. What the user typed is committed on Enter and when
// the field loses the focus, as a text-set event with the validator's
// verdict; a ControlData value never counts as typing. The packed-ASCII
// variant lets only the characters of that set be typed (lower case turns
// upper case).
// Thread: the control's window thread. Owner: its view once registered; the
// edit window's object belongs to the window.
#include "ui/controls/ControlWindow.h"
#include "ui/controls/FdtControlBase.h"
#include "ui/controls/Validators.h"

#include <memory>
#include <optional>
#include <string>

class CFdtTextControl : public CFdtControlBase, protected IControlMessages {
public:
    CFdtTextControl(ULONG controlId, IApplicationView* view, IUIController* controller, bool iconTooltips);
    ~CFdtTextControl() override;

    void Create() override;
    void Destroy() override;
    void SetLabel(const std::wstring& text) override;
    std::wstring GetTypeName() override { return L"FdtTextControl"; }
    void UpdateFromControlData(const XmlNode& controlData) override;
    void UpdateEditState() override;

    SIZE GetSize() override { return ItemSize({m_label, m_icon, EditWindow(), m_unit}); }
    POINT GetPosition() override { return ItemPosition({m_label, m_icon, EditWindow(), m_unit}); }
    void SetPosition(int x, int y) override;

    virtual void SetUnit(const std::wstring& unit);
    virtual void SetValidator(std::unique_ptr<IValidator> validator) { m_validator = std::move(validator); }
    virtual void SetStringLength(LONG length);
    virtual void ShowControl(bool show);
    virtual bool IsValid();
    virtual void UpdateStateIcon();
    virtual std::wstring GetValidationMessage() const { return m_validationMessage; }
    // Raises the text-set event for a pending user edit.
    virtual void RaiseSetEvent();
    // The layout element's enabled flag: a disabled value stays read-only.
    void EnableValue(bool enabled);

    HWND EditWindow() const;
    HWND LabelWindow() const { return m_label; }
    HWND IconWindow() const { return m_icon; }
    HWND UnitWindow() const { return m_unit; }
    std::wstring Text() const { return GetWindowText(EditWindow()); }
    LONG StringLength() const { return m_stringLimit; }
    IValidator* Validator() const { return m_validator.get(); }

protected:
    // A typed character: true lets it reach the edit.
    virtual bool OnChar(wchar_t) { return true; }
    // The control's own check of a text beside the validator's; the message
    // names the fault.
    virtual bool CheckText(const std::wstring&, std::wstring&) { return true; }
    virtual DWORD EditStyle() const;

    bool OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnControlWindowGone() override { m_edit = nullptr; }

private:
    void Commit();
    void TruncateToLimit();
    void ApplyControlData(const XmlNode& controlData);
    void ShowValue(HWND edit, const std::wstring& value);

    std::unique_ptr<IValidator> m_validator;
    std::wstring m_validationMessage;
    HWND m_label = nullptr;
    HWND m_unit = nullptr;
    HWND m_icon = nullptr;
    CControlWindow* m_edit = nullptr; // belongs to its window
    bool m_eventsBlocked = false;
    // A committed text that was refused (here or by the model) stays shown,
    // with its fault, over the data that follows until a commit is taken or
    // data marked refused="0" comes.
    bool m_keepsRefusedText = false;
    // While the model handles a commit, and the value its refresh gave meanwhile.
    bool m_committing = false;
    std::optional<std::wstring> m_valueDuringCommit;
    // The model's value last shown: a refresh that brings it again leaves
    // what the user is typing over it.
    std::optional<std::wstring> m_shownValue;
    LONG m_stringLimit = -1;
};

// Lower-case letters are shown in upper case; any other character the
// packed set lacks is let through for the model to refuse by name.
class CFdtPackedAsciiControl : public CFdtTextControl {
public:
    using CFdtTextControl::CFdtTextControl;
    std::wstring GetTypeName() override { return L"FdtPackedAsciiControl"; }

protected:
    DWORD EditStyle() const override;
};
