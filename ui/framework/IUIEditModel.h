#pragma once
// What the framework sees of a control's edit model: it decides what user
// actions and DTM notifications mean for the DTM. Each library has its own.
// Thread: the control's window thread. Owner: the control (a member).
#include "ui/framework/IInternalUpdateUI.h"

#include <string>

struct IDtm;
class IUIController;
class ITextResource;
class CUIEventBase;

class IUIEditModel : public IInternalUpdateUI {
public:
    virtual void Initialize(IUIController* controller, ITextResource* texts, IDtm* dtm,
                            const std::wstring& invokeId, const std::wstring& controlName) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool HandleEvent(CUIEventBase* event) = 0;
    virtual void ShowHelp(ULONG viewId, LONG helpContextId) = 0;
    virtual void SetFunctionCall(const std::wstring& functionCall) = 0;
    virtual void SetUserLevel(const std::wstring& userLevel) = 0;
    virtual bool IsEditable() = 0;
    // Whether the controls of the view take the user's input: the page of a
    // method (or edit action) while it waits for its answer, whatever
    // IsEditable says; any other view as IsEditable says.
    virtual bool AcceptsInput(LONG viewId) = 0;
    virtual bool CanClose() = 0;
    virtual void OnViewStateChanged(ULONG viewId) = 0;
    // The views or the navigation were built anew (a layout loaded, views
    // removed) during the controller's call that has just ended, whatever
    // road asked for it.
    virtual void OnLayoutLoaded() = 0;
};
