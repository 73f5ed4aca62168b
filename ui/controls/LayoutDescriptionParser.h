#pragma once
// Turns one layout description into what the user sees: the entries of the
// navigation tree and a generic view per view element, its controls made by
// the control factory and placed by its layout manager. It keeps nothing:
// the navigation area owns the entries, the controller the views.
// Thread: the control's window thread. Owner: the caller's stack, for one
// load; the four references are not owned.
#include "platform/windowing/WindowTypes.h"

#include <memory>
#include <string>

class CFdtActiveXImpl;
class CNavigationArea;
class IApplicationView;
class IUIController;
class ITextResource;
class XmlDocument;
class XmlNode;

class CLayoutDescriptionParser {
public:
    virtual ~CLayoutDescriptionParser() = default;

    // Has the shell's controller load layouts with a parser over the shell's
    // application area, navigation tree and texts; the validators take the
    // shell's texts while the controller keeps the loader.
    static void ServeController(CFdtActiveXImpl& shell);

    void Initialize(HWND viewParent, IUIController* controller, CNavigationArea* navigationArea,
                    ITextResource* texts);
    // Text that is no XML changes nothing. A conversion error of a view's
    // elements ends the load at that view; the views before it stay.
    void Parse(const std::wstring& layout);

private:
    bool ParseNavigationArea(const XmlDocument& document);
    void ParseEntry(HTREEITEM parent, const XmlNode& entry);
    void ParseApplicationArea(const XmlDocument& document);
    std::unique_ptr<IApplicationView> CreateGenericView(const XmlNode& element, HWND viewParent);
    int MeasureLabelWidth(const XmlNode& element, IApplicationView& view);

    IUIController* m_controller = nullptr;       // not owned
    CNavigationArea* m_navigationArea = nullptr; // not owned
    HWND m_viewParent = nullptr;
    ITextResource* m_texts = nullptr; // not owned
};
