/*
 * Carries a child DTM's FDT parameter document between the frame and the framework. Reads and
 * writes both go through ChildParameters, which calls LoadDTM, so the first access fetches the
 * child and later ones reuse the held pointer until ReleaseDTM. SetBusInformation builds on both
 * directions: it reads the document, swaps one element, writes the whole text back and reads it
 * once more to compare.
 */
#include "framework/topology/DTMProxy.h"

#include "framework/communication/BusInformation.h"
#include "framework/communication/XmlDocuments.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IContainerServices.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/fdt/IDtmParameter.h"

CDTMProxy::CDTMProxy(IContainerServices& containerServices, std::wstring systemTag)
    : m_systemTag(std::move(systemTag)), m_containerServices(containerServices) {}

CDTMProxy::~CDTMProxy() {
    // An exception that left the destructor would end the process, so a failed release is dropped
    // here.
    try {
        ReleaseDTM();
    } catch (...) {
    }
}

ComPtr<IUnknown> CDTMProxy::LoadDTM() {
    if (!m_child)
        m_child = m_containerServices.GetDTMForSystemTag(m_systemTag);
    if (!m_child)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMProxy_LoadDTM), ErrorCode::kDtmNotInTopology,
                             {});
    return m_child;
}

// Does nothing without a held child, so an explicit call followed by the destructor releases once.
// The pointer is cleared only after the frame's release returns; a later LoadDTM then fetches the
// child anew.
void CDTMProxy::ReleaseDTM() {
    if (!m_child)
        return;
    m_containerServices.ReleaseDTMForSystemTag(m_systemTag);
    m_child = nullptr;
}

ComPtr<IDtmParameter> CDTMProxy::ChildParameters(const wchar_t* function) {
    ComPtr<IDtmParameter> parameters;
    if (FAILED(LoadDTM().As(parameters)) || !parameters)
        throw CBaseException(ZELMAR_LOCATION(function), ErrorCode::kInterfaceNotSupported, L"IDtmParameter");
    return parameters;
}

XmlDocument CDTMProxy::GetParameterDocument() {
    const auto parameters = ChildParameters(L"CDTMProxy::GetBusInformation");
    Bstr path(L"FDT"), text;
    // The text is taken whatever the call answered.
    parameters->GetParameters(path.Get(), text.Put());
    return GetXMLLoader().LoadFromString(text.Str(), false, GetNullNamespaceManager());
}

void CDTMProxy::SetParameterDocument(const std::wstring& document) {
    const auto parameters = ChildParameters(L"CDTMProxy::SetParameterDocument");
    Bstr path(L"FDT"), text(document);
    // Starts as false so that a child which returns success without writing the flag counts as
    // refusing the document.
    VARIANT_BOOL accepted = VARIANT_FALSE;
    if (FAILED(parameters->SetParameters(path.Get(), text.Get(), &accepted)) || accepted != VARIANT_TRUE)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMProxy_SetParameterDocument),
                             ErrorCode::kParameterDocumentNotAccepted, {});
}

namespace {

// Puts the element into the document's DtmDevice before its channel
// references, in place of an existing BusInformation.
void PutBusInformation(const XmlDocument& document, const XmlNode& busInformation) {
    if (const XmlNode existing = document.SelectSingleNode(L"//BusInformation")) {
        existing.Parent().ReplaceChild(busInformation, existing);
        return;
    }
    const XmlNode device = document.SelectSingleNode(L"//DtmDevice");
    if (!device)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMProxy_SetBusInformation),
                             ErrorCode::kXmlElementNotFound, L"//DtmDevice");
    device.InsertBefore(busInformation, CommunicationXml::SelectIfDeclared(
                                            document, L"fdt", L"//DtmDevice/fdt:ChannelReferences"));
}

} // namespace

void CDTMProxy::SetBusInformation(const CBusInformation& busInformation) {
    try {
        const XmlDocument document = GetParameterDocument();
        // Inserts a cloned node, since placing a node in another tree would otherwise take it from
        // the caller's object.
        PutBusInformation(document, busInformation.GetClonedNode());
        SetParameterDocument(document.Xml());
        // Acceptance alone does not prove the child stored the element. The text is read back into
        // a clone, which leaves the caller's object untouched for the comparison: a child that
        // accepts the document but keeps its old bus information fails here.
        const auto kept = busInformation.Clone();
        kept->Parse(GetParameterDocument().Xml());
        if (!kept->IsEqual(busInformation))
            throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMProxy_SetBusInformation),
                                 ErrorCode::kParameterDocumentNotAccepted, {});
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMProxy::SetBusInformation")
}
