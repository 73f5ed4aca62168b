#pragma once
// Turns one layout element of a generic view into a parameter control: the
// class by the element's name, then the element's common attributes (sizes,
// label lines, enabled flag, label, tag, unit, location, group type,
// validator) and the class's own data. Names it does not build go to the
// custom factory registered last by an edit model that is still running.
// Elements without a usable control id take ids from 20000 on, for the
// whole process.
// Thread: the controls' window thread. Owner: process-wide; registered
// factories are not owned.
#include "ui/controls/FdtBitEnumControls.h"
#include "ui/controls/Registrations.h"
#include "ui/framework/Choice.h"

#include <memory>
#include <string>
#include <vector>

class IApplicationView;
class IFdtControl;
class IUIController;
class XmlNode;

class ICustomFdtControlFactory {
public:
    virtual ~ICustomFdtControlFactory() = default;
    virtual std::unique_ptr<IFdtControl> CreateControl(const XmlNode& element, IApplicationView* view,
                                                       IUIController* controller) = 0;
};

class CFdtControlFactory {
public:
    using CustomRegistration = CRegistrations<ICustomFdtControlFactory>::Handle;
    static constexpr ULONG kFirstAutomaticId = 20000;

    virtual ~CFdtControlFactory() = default;
    static CFdtControlFactory& GetInstance();

    // Null registers nothing. The registration ends with the handle, which
    // the edit model holds while it runs.
    [[nodiscard]] CustomRegistration SetCustomFactory(ICustomFdtControlFactory* factory) {
        return m_custom.Add(factory);
    }

    // Null for a null or non-element node or a name nobody builds. A
    // malformed size, label-line, string-length or group-type text raises
    // the conversion's error, and the control built so far is destroyed.
    std::unique_ptr<IFdtControl> CreateControl(const XmlNode& element, IApplicationView* view,
                                               IUIController* controller);

    // The attribute readers, also used by custom factories.
    static ULONG GetControlId(const XmlNode& element);
    static std::wstring GetLabel(const XmlNode& element);
    static std::wstring GetTag(const XmlNode& element);
    static std::wstring GetUnit(const XmlNode& element);
    static bool GetEnabled(const XmlNode& element);
    static POINT GetLocation(const XmlNode& element);
    static LONG GetOverwriteControlWidth(const XmlNode& element);
    static LONG GetOverwriteControlHeight(const XmlNode& element);
    static LONG GetOverwriteLabelLines(const XmlNode& element);
    static LONG GetStringLength(const XmlNode& element);
    static LONG GetGroupType(const XmlNode& element);
    static bool IsIconTooltipEnabled(const XmlNode& element);
    static std::wstring GetImagePath(const XmlNode& element);
    static ULONG GetResourceId(const XmlNode& element);
    static SIZE GetSize(const XmlNode& element);
    static ULONG GetActionId(const XmlNode& element);
    static CChoiceCollection GetChoices(const XmlNode& element);
    static std::vector<CFdtBitEnumControl::Bit> GetBits(const XmlNode& element);
    static std::vector<CBitEnumerator> GetBitEnumerators(const XmlNode& element);

    static ULONG NextControlId();

private:
    CRegistrations<ICustomFdtControlFactory> m_custom;
};
