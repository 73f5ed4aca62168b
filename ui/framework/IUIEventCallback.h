#pragma once
// The handlers of an edit model, one per kind of UI event that carries a
// user's decision; an event calls the one of its kind (UIEvents.h). True:
// the event was handled.
// Thread: the control's window thread. Owner: the edit model.
class CActionEvent;
class CCommandEvent;
class CViewActivatedEvent;
class CViewRequestEvent;
class CBitEnumSetEvent;
class CComboBoxSetEvent;
class CTextDataSetEvent;
class CGenericSetEvent;
class COptionSetEvent;

class IUIEventCallback {
public:
    virtual ~IUIEventCallback() = default;
    virtual bool OnAction(CActionEvent* event) = 0;
    virtual bool OnCommand(CCommandEvent* event) = 0;
    virtual bool OnViewActivated(CViewActivatedEvent* event) = 0;
    virtual bool OnViewRequest(CViewRequestEvent* event) = 0;
    virtual bool OnBitEnumSet(CBitEnumSetEvent* event) = 0;
    virtual bool OnComboBoxSet(CComboBoxSetEvent* event) = 0;
    virtual bool OnTextDataSet(CTextDataSetEvent* event) = 0;
    virtual bool OnGenericSet(CGenericSetEvent* event) = 0;
    virtual bool OnOptionSet(COptionSetEvent* event) = 0;
};
