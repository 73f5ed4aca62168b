#pragma once
// The UI events: one object per user action that the edit model must decide
// on, built on the sender's stack and handed to IUIController::HandleEvent.
// Dispatch calls the one IUIEventCallback handler of the event's kind; the
// four get events reach none. A handler rejects the input with
// SetErrorMessage, which the sender then shows. Code handling events uses
// the abstract classes; senders construct the Impl classes.
// Thread: the control's window thread. Owner: the sender (lives for the call).
#include "ui/framework/Choice.h"
#include "ui/framework/IUIEventCallback.h"

#include <string>

enum EUIEventType : LONG {
    eTextDataGet = 1,
    eTextDataSet = 2,
    eCommand = 3,
    eAction = 4,
    eViewRequest = 5,
    eComboBoxGet = 6,
    eComboBoxSet = 7,
    eBitEnumGet = 8,
    eBitEnumSet = 9,
    eViewActivated = 10,
    eGenericSet = 11,
    eOptionGet = 12,
    eOptionSet = 13,
};

class CUIEventBase {
public:
    explicit CUIEventBase(LONG type) : m_type(type) {}
    CUIEventBase(const CUIEventBase&) = delete;
    CUIEventBase& operator=(const CUIEventBase&) = delete;
    virtual ~CUIEventBase() = default;

    // The handler's answer (true: handled); false for the get events.
    virtual bool Dispatch(IUIEventCallback* callback) = 0;

    LONG GetType() const { return m_type; }
    void SetErrorMessage(std::wstring message) {
        m_error = true;
        m_errorMessage = std::move(message);
    }
    bool HasError() const { return m_error; }
    std::wstring GetErrorMessage() const { return m_error ? m_errorMessage : std::wstring(); }

private:
    LONG m_type;
    bool m_error = false;
    std::wstring m_errorMessage;
};

// An event raised by a control: where it came from. View id, control id and
// tag are read-only.
class CControlEvent : public CUIEventBase {
public:
    using CUIEventBase::CUIEventBase;
    virtual LONG GetViewId() = 0;
    virtual LONG GetControlId() = 0;
    virtual std::wstring GetTag() = 0;
};

// An event that calls one handler of the edit model, the one of its kind:
// Self is the abstract event class the handler takes.
template <class Base, class Self, bool (IUIEventCallback::*Handler)(Self*)> class CEventFor : public Base {
public:
    using Base::Base;
    bool Dispatch(IUIEventCallback* callback) override {
        return (callback->*Handler)(static_cast<Self*>(this));
    }
};

// A get event: declared, sent by nobody, handled by nobody. Its answer
// flags: first flag true, second false, not answered.
class CGetEvent : public CControlEvent {
public:
    using CControlEvent::CControlEvent;
    bool Dispatch(IUIEventCallback*) override { return false; }
    virtual void SetFirstFlag(bool flag) = 0;
    virtual bool GetFirstFlag() = 0;
    virtual void SetSecondFlag(bool flag) = 0;
    virtual bool GetSecondFlag() = 0;
    virtual void MarkAnswered() = 0;
    virtual bool IsAnswered() = 0;
};

// The sending control's accessors of an event raised by a control.
template <class Abstract> class CControlEventImpl : public Abstract {
public:
    CControlEventImpl(LONG type, LONG viewId, LONG controlId, std::wstring tag)
        : Abstract(type), m_viewId(viewId), m_controlId(controlId), m_tag(std::move(tag)) {}
    LONG GetViewId() override { return m_viewId; }
    LONG GetControlId() override { return m_controlId; }
    std::wstring GetTag() override { return m_tag; }

private:
    LONG m_viewId;
    LONG m_controlId;
    std::wstring m_tag;
};

template <class Abstract> class CGetEventImpl : public CControlEventImpl<Abstract> {
public:
    using CControlEventImpl<Abstract>::CControlEventImpl;
    void SetFirstFlag(bool flag) override { m_firstFlag = flag; }
    bool GetFirstFlag() override { return m_firstFlag; }
    void SetSecondFlag(bool flag) override { m_secondFlag = flag; }
    bool GetSecondFlag() override { return m_secondFlag; }
    void MarkAnswered() override { m_answered = true; }
    bool IsAnswered() override { return m_answered; }

private:
    bool m_firstFlag = true;
    bool m_secondFlag = false;
    bool m_answered = false;
};

// The events that name a view only: view activated (10) and view request (5).
template <class Self, bool (IUIEventCallback::*Handler)(Self*)>
class CViewEvent : public CEventFor<CUIEventBase, Self, Handler> {
public:
    using CEventFor<CUIEventBase, Self, Handler>::CEventFor;
    virtual LONG GetViewId() = 0;
};

template <class Abstract> class CViewEventImpl : public Abstract {
public:
    CViewEventImpl(LONG type, LONG viewId) : Abstract(type), m_viewId(viewId) {}
    LONG GetViewId() override { return m_viewId; }

private:
    LONG m_viewId;
};

class CViewActivatedEvent : public CViewEvent<CViewActivatedEvent, &IUIEventCallback::OnViewActivated> {
public:
    using CViewEvent::CViewEvent;
};

class CViewActivatedEventImpl final : public CViewEventImpl<CViewActivatedEvent> {
public:
    explicit CViewActivatedEventImpl(LONG viewId) : CViewEventImpl(eViewActivated, viewId) {}
};

class CViewRequestEvent : public CViewEvent<CViewRequestEvent, &IUIEventCallback::OnViewRequest> {
public:
    using CViewEvent::CViewEvent;
};

class CViewRequestEventImpl final : public CViewEventImpl<CViewRequestEvent> {
public:
    explicit CViewRequestEventImpl(LONG viewId) : CViewEventImpl(eViewRequest, viewId) {}
};

// --- action (4) ---

class CActionEvent : public CEventFor<CUIEventBase, CActionEvent, &IUIEventCallback::OnAction> {
public:
    using CEventFor::CEventFor;
    virtual LONG GetActionId() = 0;
    // 0 unchecked, 1 checked (check buttons); push buttons keep 2.
    virtual LONG GetCheckState() = 0;
    virtual void SetCheckState(LONG state) = 0;
};

class CActionEventImpl final : public CActionEvent {
public:
    explicit CActionEventImpl(LONG actionId) : CActionEvent(eAction), m_actionId(actionId) {}
    LONG GetActionId() override { return m_actionId; }
    LONG GetCheckState() override { return m_checkState; }
    void SetCheckState(LONG state) override { m_checkState = state; }

private:
    LONG m_actionId;
    LONG m_checkState = 2;
};

// --- command (3) ---

class CCommandEvent : public CEventFor<CControlEvent, CCommandEvent, &IUIEventCallback::OnCommand> {
public:
    using CEventFor::CEventFor;
    virtual void SetHandled(bool handled) = 0;
    virtual bool IsHandled() = 0;
};

class CCommandEventImpl final : public CControlEventImpl<CCommandEvent> {
public:
    using CControlEventImpl::CControlEventImpl;
    void SetHandled(bool handled) override { m_handled = handled; }
    bool IsHandled() override { return m_handled; }

private:
    bool m_handled = true;
};

// --- the set events that carry a value and the sending control's verdict
// on it: text set (2), generic set (11) and bit-enumeration set (9) ---

// The value and validity of a checked set event; Value is what the control
// edited.
template <class Abstract, EUIEventType kType, class Value>
class CCheckedSetEventImpl : public CControlEventImpl<Abstract> {
public:
    CCheckedSetEventImpl(LONG viewId, LONG controlId, std::wstring tag, Value value, bool valid)
        : CControlEventImpl<Abstract>(kType, viewId, controlId, std::move(tag)), m_value(std::move(value)),
          m_valid(valid) {}
    bool IsValid() override { return m_valid; }

protected:
    Value m_value;

private:
    bool m_valid;
};

class CTextDataSetEvent
    : public CEventFor<CControlEvent, CTextDataSetEvent, &IUIEventCallback::OnTextDataSet> {
public:
    using CEventFor::CEventFor;
    virtual std::wstring GetNewText() = 0;
    // The verdict of the sending control's validator.
    virtual bool IsValid() = 0;
};

class CTextDataSetEventImpl final
    : public CCheckedSetEventImpl<CTextDataSetEvent, eTextDataSet, std::wstring> {
public:
    using CCheckedSetEventImpl::CCheckedSetEventImpl;
    std::wstring GetNewText() override { return m_value; }
};

class CGenericSetEvent : public CEventFor<CControlEvent, CGenericSetEvent, &IUIEventCallback::OnGenericSet> {
public:
    using CEventFor::CEventFor;
    virtual std::wstring GetValue() = 0;
    virtual bool IsValid() = 0;
};

class CGenericSetEventImpl final : public CCheckedSetEventImpl<CGenericSetEvent, eGenericSet, std::wstring> {
public:
    using CCheckedSetEventImpl::CCheckedSetEventImpl;
    std::wstring GetValue() override { return m_value; }
};

class CBitEnumSetEvent : public CEventFor<CControlEvent, CBitEnumSetEvent, &IUIEventCallback::OnBitEnumSet> {
public:
    using CEventFor::CEventFor;
    // The whole bit field: bit 31 is a bit like the others.
    virtual ULONG GetValue() = 0;
    virtual bool IsValid() = 0;
};

class CBitEnumSetEventImpl final : public CCheckedSetEventImpl<CBitEnumSetEvent, eBitEnumSet, ULONG> {
public:
    using CCheckedSetEventImpl::CCheckedSetEventImpl;
    ULONG GetValue() override { return m_value; }
};

// --- combo-box set (7) and option set (13) ---

class CComboBoxSetEvent
    : public CEventFor<CControlEvent, CComboBoxSetEvent, &IUIEventCallback::OnComboBoxSet> {
public:
    using CEventFor::CEventFor;
    virtual CChoice GetChoice() = 0;
    virtual LONG GetSelectedIndex() = 0;
};

class CComboBoxSetEventImpl final : public CControlEventImpl<CComboBoxSetEvent> {
public:
    CComboBoxSetEventImpl(LONG viewId, LONG controlId, std::wstring tag, const CChoice& choice, LONG index)
        : CControlEventImpl(eComboBoxSet, viewId, controlId, std::move(tag)), m_choice(choice),
          m_index(index) {}
    CChoice GetChoice() override { return m_choice; }
    LONG GetSelectedIndex() override { return m_index; }

private:
    CChoice m_choice;
    LONG m_index;
};

class COptionSetEvent : public CEventFor<CControlEvent, COptionSetEvent, &IUIEventCallback::OnOptionSet> {
public:
    using CEventFor::CEventFor;
    virtual CChoice GetChoice() = 0;
};

class COptionSetEventImpl final : public CControlEventImpl<COptionSetEvent> {
public:
    COptionSetEventImpl(LONG viewId, LONG controlId, std::wstring tag, const CChoice& choice)
        : CControlEventImpl(eOptionSet, viewId, controlId, std::move(tag)), m_choice(choice) {}
    CChoice GetChoice() override { return m_choice; }

private:
    CChoice m_choice;
};

// --- the get events (1, 6, 8, 12) ---

class CTextDataGetEvent : public CGetEvent {
public:
    using CGetEvent::CGetEvent;
    virtual std::wstring GetText() = 0;
    virtual void SetText(std::wstring text) = 0;
    virtual std::wstring GetSecondText() = 0;
    virtual void SetSecondText(std::wstring text) = 0;
};

class CTextDataGetEventImpl final : public CGetEventImpl<CTextDataGetEvent> {
public:
    CTextDataGetEventImpl(LONG viewId, LONG controlId, std::wstring tag)
        : CGetEventImpl(eTextDataGet, viewId, controlId, std::move(tag)) {}
    std::wstring GetText() override { return m_text; }
    void SetText(std::wstring text) override { m_text = std::move(text); }
    std::wstring GetSecondText() override { return m_secondText; }
    void SetSecondText(std::wstring text) override { m_secondText = std::move(text); }

private:
    std::wstring m_text;
    std::wstring m_secondText;
};

class CComboBoxGetEvent : public CGetEvent {
public:
    using CGetEvent::CGetEvent;
    virtual CChoiceCollection& GetChoiceCollection() = 0;
    // Copies the collection in and marks the choices given.
    virtual void SetChoiceCollection(const CChoiceCollection& choices) = 0;
    virtual std::wstring GetText() = 0;
    virtual void SetText(std::wstring text) = 0;
    bool AreChoicesGiven() const { return m_choicesGiven; }

protected:
    bool m_choicesGiven = false;
};

class CComboBoxGetEventImpl final : public CGetEventImpl<CComboBoxGetEvent> {
public:
    CComboBoxGetEventImpl(LONG viewId, LONG controlId, std::wstring tag)
        : CGetEventImpl(eComboBoxGet, viewId, controlId, std::move(tag)) {}
    CChoiceCollection& GetChoiceCollection() override { return m_choices; }
    void SetChoiceCollection(const CChoiceCollection& choices) override {
        m_choices.Copy(choices);
        m_choicesGiven = true;
    }
    std::wstring GetText() override { return m_text; }
    void SetText(std::wstring text) override { m_text = std::move(text); }

private:
    CChoiceCollection m_choices;
    std::wstring m_text;
};

class CBitEnumGetEvent : public CGetEvent {
public:
    using CGetEvent::CGetEvent;
    virtual LONG GetValue() = 0;
    virtual void SetValue(LONG value) = 0;
};

class CBitEnumGetEventImpl final : public CGetEventImpl<CBitEnumGetEvent> {
public:
    CBitEnumGetEventImpl(LONG viewId, LONG controlId, std::wstring tag)
        : CGetEventImpl(eBitEnumGet, viewId, controlId, std::move(tag)) {}
    LONG GetValue() override { return m_value; }
    void SetValue(LONG value) override { m_value = value; }

private:
    LONG m_value = 0;
};

class COptionGetEvent : public CGetEvent {
public:
    using CGetEvent::CGetEvent;
    virtual CChoiceCollection& GetChoiceCollection() = 0;
};

class COptionGetEventImpl final : public CGetEventImpl<COptionGetEvent> {
public:
    COptionGetEventImpl(LONG viewId, LONG controlId, std::wstring tag, const CChoiceCollection& choices)
        : CGetEventImpl(eOptionGet, viewId, controlId, std::move(tag)), m_choices(choices) {}
    CChoiceCollection& GetChoiceCollection() override { return m_choices; }

private:
    CChoiceCollection m_choices;
};
