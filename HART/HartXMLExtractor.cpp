#include "HART/HartXMLExtractor.h"

#include "framework/communication/CommunicationErrorDocument.h"
#include "framework/communication/XmlDocuments.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/com/ComError.h"
#include "ui/text/Conversions.h"

namespace {

// The prefixes every answer is read with.
const CNamespaceManager& AnswerNamespaces() {
    static const CNamespaceManager namespaces = [] {
        CNamespaceManager manager;
        for (const auto& [prefix, uri] : {
                 std::pair{L"fdt", L"x-schema:FDTDataTypesSchema.xml"},
                 std::pair{L"fdthart", L"x-schema:FDTHARTCommunicationSchema.xml"},
                 std::pair{L"dtminfo", L"x-schema:DTMInformationSchema.xml"},
                 std::pair{L"dt", L"urn:schemas-microsoft-com:datatypes"},
                 std::pair{L"hartident", L"x-schema:FDTHARTIdentSchema.xml"},
                 std::pair{L"ident", L"x-schema:DTMIdentSchema.xml"},
                 std::pair{L"appId", L"x-schema:FDTApplicationIdSchema.xml"},
             })
            manager.AddNamespace(prefix, uri);
        return manager;
    }();
    return namespaces;
}

std::uint8_t ToByte(const XmlNode& node) {
    const Variant typed = node.TypedValue();
    Variant converted;
    ThrowIfFailed(VariantChangeType(&converted, &typed, 0, VT_UI1), L"HART status is no 8-bit number");
    return converted.bVal;
}

[[noreturn]] void FailReplyBytes(const wchar_t* reason) {
    throw CBaseException(ZELMAR_HERE(), ErrorCode::kInvalidCommunicationData, reason);
}

// The device's bytes: digits only, two per byte, either case; no sign or blank.
std::vector<std::uint8_t> DecodeReplyBytes(const std::wstring& text) {
    if (text.size() % 2 != 0)
        FailReplyBytes(L"The reply's byteArray holds an odd number of hexadecimal digits");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = CConversions::hex_digit(text[i]);
        const int low = CConversions::hex_digit(text[i + 1]);
        if (high < 0 || low < 0)
            FailReplyBytes(L"The reply's byteArray holds a character that is no hexadecimal digit");
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// Names without a prefix match what is written without one, whatever its namespace.
bool IsNamed(const XmlNode& node, const wchar_t* name) {
    return node.Name() == name;
}

} // namespace

void CHartXMLExtractor::LoadXML(const std::wstring& answer) {
    try {
        m_document = GetXMLLoader().LoadFromString(answer, false, GetNullNamespaceManager());
        m_answerNodes.reset();
        m_namespacesApplied = false;
    }
    ZELMAR_CATCH_AND_RETHROW(L"CHartXMLExtractor::LoadXML")
}

const XmlDocument& CHartXMLExtractor::Document() const {
    if (!m_document)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCHartXMLExtractor_GetNode),
                             ErrorCode::kClassNotInitialized, {});
    return *m_document;
}

void CHartXMLExtractor::FailMissing(const wchar_t* query) {
    throw CBaseException(ZELMAR_LOCATION(LocationText::kCHartXMLExtractor_GetNode),
                         ErrorCode::kMissingXmlAttribute, query);
}

bool CHartXMLExtractor::IsCommunicationError() const {
    return IsCommunicationErrorDocument(Document());
}

XmlNode CHartXMLExtractor::GetNode(const std::wstring& query, bool required) const {
    XmlDocument document = Document();
    if (!m_namespacesApplied) {
        AnswerNamespaces().Apply(document);
        m_namespacesApplied = true;
    }
    XmlNode node = document.SelectSingleNode(query);
    if (!node && required)
        FailMissing(query.c_str());
    return node;
}

const CHartXMLExtractor::AnswerNodes& CHartXMLExtractor::FindAnswerNodes() const {
    if (m_answerNodes)
        return *m_answerNodes;
    AnswerNodes found;
    CommunicationXml::ForEachElement(Document(), [&](const XmlNode& element) {
        if (!found.byteArray)
            found.byteArray = element.GetAttributeNode(L"byteArray");
        if (!found.deviceStatus && IsNamed(element, L"Status"))
            found.deviceStatus = element.GetAttributeNode(L"deviceStatus");
        const XmlNode parent = element.Parent();
        if (parent && IsNamed(parent, L"Status")) {
            found.communicationStatus = found.communicationStatus || IsNamed(element, L"CommunicationStatus");
            found.commandResponse = found.commandResponse || IsNamed(element, L"CommandResponse");
            if (!found.value)
                found.value = element.GetAttributeNode(L"value");
        }
        return true;
    });
    return m_answerNodes.emplace(std::move(found));
}

std::vector<std::uint8_t> CHartXMLExtractor::GetResponseData() const {
    return DecodeReplyBytes(CommunicationXml::NodeText(FindAnswerNodes().byteArray));
}

HARTResponseStatus CHartXMLExtractor::GetResponseStatus() const {
    const AnswerNodes& nodes = FindAnswerNodes();
    if (!nodes.deviceStatus)
        FailMissing(L"//Status/@deviceStatus");
    HARTResponseStatus status;
    status.deviceStatus = ToByte(nodes.deviceStatus);
    if (nodes.communicationStatus) {
        status.kind = HARTResponseStatus::kCommunicationStatus;
    } else {
        if (!nodes.commandResponse)
            FailMissing(L"//Status/CommandResponse");
        status.kind = HARTResponseStatus::kCommandResponse;
    }
    if (!nodes.value)
        FailMissing(L"//Status/*/@value");
    status.value = ToByte(nodes.value);
    return status;
}
