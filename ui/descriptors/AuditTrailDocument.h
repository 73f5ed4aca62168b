#pragma once
// Builds an FDT audit-trail event document: a function event, a variable
// event (old and new value, each with units, ranges and status) or a
// device-status event. An operation that does not fit the loaded event
// (or with no document) changes nothing.
// Thread: the caller's. Owner: the caller.
#include "platform/system/Types.h"
#include "platform/xml/XmlDocument.h"

#include <optional>
#include <string>

class CAuditTrailDocument {
public:
    enum EventKind : LONG { eFunctionEvent = 0, eVariableEvent = 1, eDeviceStatusEvent = 2 };

    CAuditTrailDocument();
    virtual ~CAuditTrailDocument();
    CAuditTrailDocument(const CAuditTrailDocument&) = delete;
    CAuditTrailDocument& operator=(const CAuditTrailDocument&) = delete;

    // Text that is no XML leaves no document; one without an event element keeps the kind.
    void LoadFromXML(const std::wstring& text);
    // Empty without a document.
    std::wstring GetXML() const;
    LONG GetEventKind() const { return m_kind; }

    void InitFunctionEvent(const std::wstring& display);
    void InitVariableEvent(const std::wstring& name, const std::wstring& oldDisplay, const std::wstring& newDisplay);
    void InitDeviceStatusEvent(LONG status);
    void SetDescriptor(const std::wstring& text);

    // Variable events; `old` chooses the value changed from, else the value changed to.
    void SetVariableDescriptor(const std::wstring& text);
    void SetVariableUnit(bool old, const std::wstring& unit);
    void AddVariableRange(bool old, const std::wstring& lower, const std::wstring& upper);
    void SetVariableStatusFlag(bool old, LONG status);
    void AddVariableStatusInformation(bool old, const std::wstring& text);
    // Device-status events.
    void AddDeviceStatusInformation(const std::wstring& text);

    // "ok", "warning", "error", "invalid" for 0 to 3; empty for any other code.
    static std::wstring StatusFlagText(LONG status);

private:
    void LoadTemplate(EventKind kind);
    bool Is(EventKind kind) const { return m_document && m_kind == kind; }
    XmlNode Find(const wchar_t* name) const;
    XmlNode Variable(bool old) const;
    XmlNode NewElement(const wchar_t* name) const;
    // The child of that name, or a new one placed by `place`.
    template <class Place> XmlNode ChildOrNew(const XmlNode& parent, const wchar_t* name, Place place) const;
    XmlNode AppendEntry(const XmlNode& list, const std::wstring& index, const std::wstring& text) const;

    LONG m_kind = eFunctionEvent;
    std::optional<XmlDocument> m_document;
};
