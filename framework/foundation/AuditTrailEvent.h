#pragma once
// CAuditTrailEvent: one event of the DTM for an FDT 1.2.1 frame's audit
// trail, as a DTMAuditTrailSchema document: a function event naming an action,
// or a variable event naming a changed variable with its old and new value
// texts (an old value not known flagged so). Each Init starts from a fresh
// template; GetXML validates the text.
// Thread: one thread from construction to GetXML. Owner: the service that
// reports the event.
#include "platform/xml/XmlDocument.h"

#include <optional>
#include <string>

class CAuditTrailEvent {
public:
    CAuditTrailEvent() = default;
    virtual ~CAuditTrailEvent() = default;
    CAuditTrailEvent(const CAuditTrailEvent&) = delete;
    CAuditTrailEvent& operator=(const CAuditTrailEvent&) = delete;

    void InitFunctionEvent(const std::wstring& display);
    void InitVariableEvent(const std::wstring& name, const std::wstring& oldValue,
                           const std::wstring& newValue);
    // The same for a variable whose old value is not known: its display stays
    // empty, flagged "invalid" (the status the FDT data types give a value
    // nobody can vouch for).
    void InitVariableEventFromUnknown(const std::wstring& name, const std::wstring& newValue);
    // 528 before an Init; 526 when the document fails validation.
    std::wstring GetXML() const;

private:
    // Replaces the document; a template that does not load leaves none (logged).
    void LoadTemplate(const wchar_t* xml);
    const XmlDocument& RequireDocument(const wchar_t* operation) const;

    std::optional<XmlDocument> m_document;
};
