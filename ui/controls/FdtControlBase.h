#pragma once
// What every parameter control shares: identity (control id, view id, tag),
// the value state that ControlData reports (modified, available, refreshing,
// semantic error, enabled), the geometry of its row (label, state icon,
// value window, unit), the state icon with its tooltip and the readers of
// the ControlData attributes that all controls read alike.
// Thread: the control's window thread. Owner: its view once registered;
// the view and the controller are not owned.
#include "ui/framework/IFdtControl.h"
#include "ui/framework/ILayoutItem.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

class CUIEventBase;
class IApplicationView;
class IUIController;
class IValidator;

class CFdtControlBase : public IFdtControl, public ILayoutItem {
public:
    CFdtControlBase(ULONG controlId, IApplicationView* view, IUIController* controller, bool iconTooltips);
    ~CFdtControlBase() override = default;
    CFdtControlBase(const CFdtControlBase&) = delete;
    CFdtControlBase& operator=(const CFdtControlBase&) = delete;

    ULONG GetControlId() override { return m_controlId; }
    std::wstring GetTag() override { return m_tag; }
    void SetViewId(LONG viewId) override { m_viewId = viewId; }
    LONG GetViewId() const { return m_viewId; }
    void UpdateFromControlData(const XmlNode&) override {}
    EControlState GetState() override { return m_state; }

    virtual bool IsEditable();
    virtual void SetStateIcon(HWND window, HICON icon);

    void SetTag(const std::wstring& tag) { m_tag = tag; }
    void SetControlWidth(int width) { m_controlWidth = width; }
    void SetControlHeight(int height) { m_controlHeight = height; }
    void SetLabelLines(ULONG lines);
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool IsReadOnly() const { return m_readOnly; }

    void SetModified(bool modified) { m_modified = modified; }
    bool IsModified() const { return m_modified; }
    void SetAvailable(bool available) { m_available = available; }
    bool IsAvailable() const { return m_available; }
    void SetAttached(bool attached) { m_attached = attached; }
    bool IsAttached() const { return m_attached; }
    bool IsRefreshing() const { return m_refreshing; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    void SetSemanticError(const std::wstring& message);
    bool HasSemanticError() const { return m_semanticError; }
    std::wstring GetSemanticError() const { return m_semanticErrorMessage; }
    void ClearSemanticError();
    bool IconTooltips() const { return m_iconTooltips; }

    // ControlData readers, each given one ControlData element.
    void ReadModified(const XmlNode& controlData);
    void ReadAvailable(const XmlNode& controlData);
    void ReadRefreshing(const XmlNode& controlData);
    void ReadSemanticError(const XmlNode& controlData);
    void ReadTooltip(const XmlNode& controlData, HWND window);
    void ReadUnit(const XmlNode& controlData, HWND window);
    void ReadLabel(const XmlNode& controlData, HWND window);

    // The tooltip of states 1, 3 and 4; empty for the others or without texts.
    std::wstring GetStateTooltip(EControlState state);

    static std::wstring GetWindowText(HWND window);
    static void SetWindowText(HWND window, const std::wstring& text);
    // The first window gives the rectangle, later ones extend it; windows
    // that are not windows are left out. Screen coordinates.
    static void UnionWindowRect(std::optional<RECT>& rect, HWND window);
    static void MoveWindowBy(HWND window, int dx, int dy);
    int GetTextHeight(const std::wstring& text);
    int GetTextWidth(const std::wstring& text);

    int LabelWidth() const { return m_labelWidth; }
    int LabelHeight() const { return m_labelHeight; }

protected:
    struct RowGeometry {
        int labelWidth;
        int labelHeight;
        int labelIconGap;
        int iconValueGap;
        int controlWidth;
        int controlHeight;
        int valueUnitGap;
        int unitWidth;
        int unitHeight;
    };
    void SetGeometry(const RowGeometry& geometry);

    // A static window in the dialog font.
    static HWND MakeStatic(HWND parent, DWORD style, const RECT& rect);
    // The row's label and state icon, as every parameter control starts; gives
    // the x where the value's window begins.
    int CreateLabelAndIcon(HWND parent, HWND& label, HWND& icon);

    IApplicationView* View() const { return m_view; }
    IUIController* Controller() const { return m_controller; }

    // Shows the state's icon and tooltip in the icon window and tells the
    // view when the state changed. A non-empty message explains state 2.
    void ShowState(HWND iconWindow, EControlState state, const std::wstring& message);
    // The state a value control shows, first match wins: not available,
    // refreshing (for controls that show it), refused by its validator (with
    // `refusal`, read after the check), semantic error, modified.
    void ShowValueState(HWND iconWindow, bool showsRefreshing, const std::function<bool()>& accepted = {},
                        const std::wstring& refusal = {});
    // True without a validator; otherwise the validator's answer, keeping its
    // message of a refusal in `message` and clearing it on acceptance.
    static bool Accepts(IValidator* validator, const std::wstring& text, std::wstring& message);

    // Hands a user's event to the controller. False when the control was
    // destroyed meanwhile (the handler rebuilt the view): then nothing of it
    // may be touched. An answer with an error becomes the semantic error.
    bool SendEvent(CUIEventBase& event);
    // Expires when the control is destroyed.
    std::weak_ptr<const int> LifeToken() const { return m_life; }

    // "enabled" of ControlData, true when missing; a text that is no boolean throws.
    void ReadEnabled(const XmlNode& controlData);
    // "visible" of ControlData, true when missing; a text that is no boolean throws.
    static bool ReadVisible(const XmlNode& controlData);
    static void ShowWindows(std::initializer_list<HWND> windows, bool show);
    static void DestroyIfWindow(HWND& window);
    // A value window writes in the stock GUI font.
    static void UseGuiFont(HWND window);

    // The item over several windows.
    static SIZE ItemSize(std::initializer_list<HWND> windows);
    POINT ItemPosition(std::initializer_list<HWND> windows);
    static void MoveItem(std::initializer_list<HWND> windows, POINT current, int x, int y);

    int m_labelWidth = 0;
    int m_labelHeight = 0;
    int m_labelIconGap = 0;
    int m_iconValueGap = 0;
    int m_controlWidth = 0;
    int m_controlHeight = 0;
    int m_valueUnitGap = 0;
    int m_unitWidth = 0;
    int m_unitHeight = 0;

private:
    void UpdateLabelHeight();
    SIZE TextExtent(const std::wstring& text);

    IApplicationView* m_view;    // not owned
    IUIController* m_controller; // not owned
    ULONG m_controlId;
    LONG m_viewId = 0;
    std::wstring m_tag;
    bool m_semanticError = false;
    std::wstring m_semanticErrorMessage;
    bool m_modified = false;
    bool m_available = true;
    bool m_attached = false;
    bool m_refreshing = false;
    bool m_enabled = true;
    bool m_readOnly = false;
    ULONG m_labelLines = 1;
    EControlState m_state = eNormal;
    bool m_iconTooltips;
    std::shared_ptr<const int> m_life = std::make_shared<const int>(0);
};
