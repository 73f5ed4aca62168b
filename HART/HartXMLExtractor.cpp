#include "HART/HartXMLExtractor.h"

#include "framework/ExceptionHandlers.h"
#include "framework/XmlDocuments.h"
#include "platform/com/ComError.h"

namespace {

// The prefixes every answer is read with.
constexpr const wchar_t* kAnswerNamespaces = L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
                                             L"xmlns:fdthart='x-schema:FDTHARTCommunicationSchema.xml' "
                                             L"xmlns:dtminfo='x-schema:DTMInformationSchema.xml' "
                                             L"xmlns:dt='urn:schemas-microsoft-com:datatypes' "
                                             L"xmlns:hartident='x-schema:FDTHARTIdentSchema.xml' "
                                             L"xmlns:ident='x-schema:DTMIdentSchema.xml' "
                                             L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml'";

std::uint8_t ToByte(const XmlNode& node) {
    const Variant typed = node.TypedValue();
    Variant converted;
    ThrowIfFailed(VariantChangeType(&converted, &typed, 0, VT_UI1), L"HART status is no 8-bit number");
    return converted.bVal;
}

} // namespace

void CHartXMLExtractor::LoadXML(const std::wstring& answer) {
    try {
        m_document =
            CommunicationXml::Load(answer, kAnswerNamespaces, ZELMAR_LOCATION(L"CHartXMLExtractor::LoadXML"));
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
