#pragma once
// Stands in for every control class the control factory builds until that
// class exists: it makes the windows and takes the geometry of the class it
// stands for, applies ControlData as every control does (state flags,
// tooltip, label, unit, value, the validator the element carries) and keeps
// what it was given, so that factory, views and parser can be followed.
// Thread: the control's window thread. Owner: its view once registered.
#include "ui/controls/FdtControlBase.h"
#include "ui/controls/Validators.h"

#include <memory>
#include <string>
#include <vector>

class CFdtStandInControl : public CFdtControlBase {
public:

    // Null for a type name the factory does not build.
    static std::unique_ptr<CFdtStandInControl> Make(const std::wstring& typeName, ULONG controlId,
                                                    IApplicationView* view, IUIController* controller,
                                                    bool iconTooltips);
    ~CFdtStandInControl() override;

    void Create() override;
    void Destroy() override;
    void SetLabel(const std::wstring& text) override;
    std::wstring GetTypeName() override { return m_typeName; }
    void UpdateFromControlData(const XmlNode& controlData) override;
    void UpdateEditState() override;

    SIZE GetSize() override { return ItemSize({m_label, m_icon, m_value, m_unit}); }
    POINT GetPosition() override { return ItemPosition({m_label, m_icon, m_value, m_unit}); }
    void SetPosition(int x, int y) override;

    // What the factory hands over, besides the base's settings.
    void SetUnit(const std::wstring& unit);
    void SetStringLength(LONG length) { m_stringLength = length; }
    void SetValidator(std::unique_ptr<IValidator> validator) { m_validator = std::move(validator); }
    // Enables or locks the value window as the class's own way does.
    void EnableValue(bool enabled);
    void SetImage(const std::wstring& path, ULONG resourceId, SIZE size, ULONG actionId);

    // What it received.
    std::wstring Label() const { return GetWindowText(m_label ? m_label : m_value); }
    std::wstring Unit() const { return GetWindowText(m_unit); }
    std::wstring Value() const { return GetWindowText(m_value); }
    LONG StringLength() const { return m_stringLength; }
    IValidator* Validator() const { return m_validator.get(); }
    const std::wstring& ImagePath() const { return m_imagePath; }
    ULONG ActionId() const { return m_actionId; }
    int Updates() const { return m_updates; }
    HWND ValueWindow() const { return m_value; }
    HWND IconWindow() const { return m_icon; }
    HWND LabelWindow() const { return m_label; }
    bool ValueLocked() const;

private:
    enum class Shape { RowWithUnit, Row, Single };
    struct ClassLook;
    CFdtStandInControl(const ClassLook& look, ULONG controlId, IApplicationView* view,
                       IUIController* controller, bool iconTooltips);
    void UpdateStateIcon();
    HWND MakeWindow(const wchar_t* className, DWORD style, int x, int width, int height);

    std::wstring m_typeName;
    Shape m_shape;
    const wchar_t* m_valueClass;
    HWND m_label = nullptr;
    HWND m_icon = nullptr;
    HWND m_value = nullptr;
    HWND m_unit = nullptr;
    LONG m_stringLength = -1;
    std::unique_ptr<IValidator> m_validator;
    std::wstring m_imagePath;
    ULONG m_resourceId = 0;
    SIZE m_imageSize{0, 0};
    ULONG m_actionId = 0;
    int m_updates = 0;
};
