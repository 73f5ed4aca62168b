/*
 * Builds an audit trail event as an XML document and hands out its text. An Init method loads one
 * of two templates and fills in its attributes; GetXML then validates and returns the result. The
 * document is the shared state: a further Init call discards the earlier event, and GetXML throws
 * kClassNotInitialized when no template has been loaded.
 */
#include "framework/foundation/AuditTrailEvent.h"

#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"

namespace {
constexpr const wchar_t* kFunctionEventTemplate =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMAuditTrailSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><AuditTrailEvent>"
    L"<AuditTrailFunctionEvent fdt:display=''/></AuditTrailEvent></FDT>";

constexpr const wchar_t* kVariableEventTemplate =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMAuditTrailSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><AuditTrailEvent>"
    L"<AuditTrailVariableEvent fdt:name=''><ChangedFrom><AuditTrailVariable fdt:display=''/></ChangedFrom>"
    L"<ChangedTo><AuditTrailVariable fdt:display=''/></ChangedTo></AuditTrailVariableEvent>"
    L"</AuditTrailEvent></FDT>";
} // namespace

// The old document is dropped first, so a failed load cannot leave the previous event behind to be
// filled with new values. The failure is only logged here; the RequireDocument call that follows
// in the Init methods turns it into an exception.
void CAuditTrailEvent::LoadTemplate(const wchar_t* xml) {
    m_document.reset();
    try {
        m_document = GetXMLLoader().LoadFromString(xml, false, GetNullNamespaceManager());
    }
    ZELMAR_CATCH_AND_LOG(L"CAuditTrailEvent::LoadTemplate", L"")
}

const XmlDocument& CAuditTrailEvent::RequireDocument(const wchar_t* operation) const {
    if (!m_document)
        throw CBaseException(ZELMAR_LOCATION(operation), ErrorCode::kClassNotInitialized, L"");
    return *m_document;
}

void CAuditTrailEvent::InitFunctionEvent(const std::wstring& display) {
    LoadTemplate(kFunctionEventTemplate);
    const XmlNode root = RequireDocument(L"CAuditTrailEvent::InitFunctionEvent").Node();
    CXMLUtilities::SetAttributeValue(root, L"//AuditTrailFunctionEvent", L"fdt:display", display);
}

// For a change from "10" to "20", the variable under ChangedFrom displays 10 and the one under
// ChangedTo displays 20.
void CAuditTrailEvent::InitVariableEvent(const std::wstring& name, const std::wstring& oldValue,
                                         const std::wstring& newValue) {
    LoadTemplate(kVariableEventTemplate);
    const XmlNode root = RequireDocument(L"CAuditTrailEvent::InitVariableEvent").Node();
    CXMLUtilities::SetAttributeValue(root, L"//AuditTrailVariableEvent", L"fdt:name", name);
    CXMLUtilities::SetAttributeValue(root, L"//ChangedFrom/AuditTrailVariable", L"fdt:display", oldValue);
    CXMLUtilities::SetAttributeValue(root, L"//ChangedTo/AuditTrailVariable", L"fdt:display", newValue);
}

void CAuditTrailEvent::InitVariableEventFromUnknown(const std::wstring& name, const std::wstring& newValue) {
    InitVariableEvent(name, L"", newValue);
    const XmlNode root = RequireDocument(L"CAuditTrailEvent::InitVariableEventFromUnknown").Node();
    // Set after InitVariableEvent, because that call loads a fresh template and would discard the
    // flag. The old value's display stays empty.
    CXMLUtilities::SetAttributeValue(root, L"//ChangedFrom/AuditTrailVariable", L"fdt:statusFlag",
                                     L"invalid");
}

std::wstring CAuditTrailEvent::GetXML() const {
    const std::wstring text = RequireDocument(L"CAuditTrailEvent::GetXML").Xml();
    // Validates the very string that is returned, not the tree it was made from.
    GetXMLLoader().Validate(L"CAuditTrailEvent::GetXML", text, true);
    return text;
}
