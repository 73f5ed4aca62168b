#include "HART/HartXMLExtractor.h"

#include "framework/communication/XmlDocuments.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/com/ComError.h"

namespace {

// The prefixes every answer is read with.
constexpr std::pair<const wchar_t*, const wchar_t*> kAnswerNamespaces[] = {
    {L"fdt", L"x-schema:FDTDataTypesSchema.xml"},
    {L"fdthart", L"x-schema:FDTHARTCommunicationSchema.xml"},
    {L"dtminfo", L"x-schema:DTMInformationSchema.xml"},
    {L"dt", L"urn:schemas-microsoft-com:datatypes"},
    {L"hartident", L"x-schema:FDTHARTIdentSchema.xml"},
    {L"ident", L"x-schema:DTMIdentSchema.xml"},
    {L"appId", L"x-schema:FDTApplicationIdSchema.xml"},
};

std::uint8_t ToByte(const XmlNode& node) {
    const Variant typed = node.TypedValue();
    Variant converted;
    ThrowIfFailed(VariantChangeType(&converted, &typed, 0, VT_UI1), L"HART status is no 8-bit number");
    return converted.bVal;
}

} // namespace

CHartXMLExtractor::CHartXMLExtractor() {
    for (const auto& [prefix, uri] : kAnswerNamespaces)
        m_namespaces.AddNamespace(prefix, uri);
}

void CHartXMLExtractor::LoadXML(const std::wstring& answer) {
    try {
        m_document = GetXMLLoader().LoadFromString(answer, false, m_namespaces);
    }
    ZELMAR_CATCH_AND_RETHROW(L"CHartXMLExtractor::LoadXML")
}

XmlNode CHartXMLExtractor::GetNode(const std::wstring& query, bool required) const {
    if (!m_document)
        throw CBaseException(ZELMAR_LOCATION(L"CHartXMLExtractor::GetNode"), ErrorCode::kClassNotInitialized,
                             {});
    XmlNode node = m_document->SelectSingleNode(query);
    if (!node && required)
        throw CBaseException(ZELMAR_LOCATION(L"CHartXMLExtractor::GetNode"), ErrorCode::kMissingXmlAttribute,
                             query);
    return node;
}

std::wstring CHartXMLExtractor::GetResponseData() const {
    return CommunicationXml::NodeText(GetNode(L"//@byteArray", false));
}

HARTResponseStatus CHartXMLExtractor::GetResponseStatus() const {
    HARTResponseStatus status;
    status.deviceStatus = ToByte(GetNode(L"//Status/@deviceStatus", true));
    if (GetNode(L"//Status/CommunicationStatus", false)) {
        status.kind = HARTResponseStatus::kCommunicationStatus;
    } else {
        GetNode(L"//Status/CommandResponse", true);
        status.kind = HARTResponseStatus::kCommandResponse;
    }
    status.value = ToByte(GetNode(L"//Status/*/@value", true));
    return status;
}
