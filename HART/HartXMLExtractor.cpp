/*
 * Turns a frame's answer into reply bytes and a reply status. A load first tries the text scan; if
 * that declines, the answer is parsed into a document, and the fields are gathered later by one
 * walk over it. Both ways end in the same cached fields, from which the two reads take their texts
 * and convert them to numbers. A non-empty scanned text marks the first way, and the error checks
 * and the late parse rely on that mark. The reads do not look for a CommunicationError themselves,
 * so a caller that must tell one apart asks for it separately.
 */
#include "HART/HartXMLExtractor.h"

#include "framework/communication/CommunicationErrorDocument.h"
#include "framework/communication/XmlDocuments.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/com/ComError.h"
#include "ui/text/Conversions.h"

#include <algorithm>

namespace {

// The prefixes every answer is read with.
const CNamespaceManager& AnswerNamespaces() {
    // Built once, on first use, and only read afterwards, so all extractors share it.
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

// As the untyped attribute's value converts; plain decimal digits, as every
// answer carries them, read without a variant.
std::uint8_t ToByte(const std::wstring& text) {
    // Three digits at most keep the sum far from overflowing: "042" gives 42. A text such as "300"
    // passes this test but exceeds a byte, so it goes on to the conversion below, which fails with
    // an overflow.
    if (!text.empty() && text.size() <= 3 &&
        std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
        int value = 0;
        for (const wchar_t c : text)
            value = value * 10 + (c - L'0');
        if (value <= 0xFF)
            return static_cast<std::uint8_t>(value);
    }
    // Empty, signed, blank-padded or longer texts are decided here by the system's conversion
    // rules, and a failure becomes an exception.
    const Variant typed(text);
    Variant converted;
    ThrowIfFailed(VariantChangeType(&converted, &typed, 0, VT_UI1), L"HART status is no 8-bit number");
    return converted.bVal;
}

[[noreturn]] void FailReplyBytes(const wchar_t* reason) {
    throw CBaseException(ZELMAR_HERE(), ErrorCode::kInvalidCommunicationData, reason);
}

// The device's bytes: digits only, two per byte, either case; no sign or blank.
std::vector<std::uint8_t> DecodeReplyBytes(const std::wstring& text) {
    // Checked before the loop, which reads text[i + 1] without a bounds test of its own.
    if (text.size() % 2 != 0)
        FailReplyBytes(L"The reply's byteArray holds an odd number of hexadecimal digits");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = CConversions::hex_digit(text[i]);
        const int low = CConversions::hex_digit(text[i + 1]);
        if (high < 0 || low < 0)
            FailReplyBytes(L"The reply's byteArray holds a character that is no hexadecimal digit");
        // The first digit is the high half: "1F" gives 1 * 16 + 15 = 31.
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
        if (auto fields = CHartAnswerScanner::Scan(answer)) {
            // Copied before anything changes: a copy that fails keeps the previous answer.
            std::wstring kept = answer;
            // From here on only a reset and moves follow, so the three members change together.
            // The old document must go, or Document() would hand it out for the new answer.
            m_document.reset();
            m_scannedAnswer = std::move(kept);
            m_fields = std::move(fields);
        } else {
            // A parse that throws leaves before the assignment, so the earlier answer and its
            // fields stay in place.
            m_document = GetXMLLoader().LoadFromString(answer, false, GetNullNamespaceManager());
            // Must be emptied: a leftover text would make IsCommunicationError answer false for a
            // parsed error document.
            m_scannedAnswer.clear();
            // Drops the fields of the previous answer, so that Fields() walks the new document.
            m_fields.reset();
        }
        // The next query must set the prefixes again, as the document it will meet is another one.
        m_namespacesApplied = false;
    }
    ZELMAR_CATCH_AND_RETHROW(L"CHartXMLExtractor::LoadXML")
}

const XmlDocument& CHartXMLExtractor::Document() const {
    // Parses a scanned answer once and keeps the document; later calls return the same one until
    // the next load.
    if (!m_document && !m_scannedAnswer.empty())
        m_document = GetXMLLoader().LoadFromString(m_scannedAnswer, false, GetNullNamespaceManager());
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
    // The scan takes no answer with a CommunicationError element.
    if (!m_scannedAnswer.empty())
        return false;
    return IsCommunicationErrorDocument(Document());
}

std::wstring CHartXMLExtractor::CommunicationErrorName() const {
    if (!m_scannedAnswer.empty())
        return {};
    return CommunicationErrorOf(Document());
}

XmlNode CHartXMLExtractor::GetNode(const std::wstring& query, bool required) const {
    XmlDocument document = Document();
    // The flag is set after Apply returns, so an Apply that throws is tried again at the next
    // query.
    if (!m_namespacesApplied) {
        AnswerNamespaces().Apply(document);
        m_namespacesApplied = true;
    }
    XmlNode node = document.SelectSingleNode(query);
    if (!node && required)
        FailMissing(query.c_str());
    return node;
}

const HartAnswerFields& CHartXMLExtractor::Fields() const {
    if (m_fields)
        return *m_fields;
    XmlNode byteArray, deviceStatus, value;
    HartAnswerFields found;
    // One walk stands in for five queries. Each attribute node is kept from the first element that
    // has it, and later matches are passed over.
    CommunicationXml::ForEachElement(Document(), [&](const XmlNode& element) {
        if (!byteArray)
            byteArray = element.GetAttributeNode(L"byteArray");
        if (!deviceStatus && IsNamed(element, L"Status"))
            deviceStatus = element.GetAttributeNode(L"deviceStatus");
        const XmlNode parent = element.Parent();
        // Only direct children of Status count here. The value may come from a child of any name,
        // not just from the two whose presence is noted.
        if (parent && IsNamed(parent, L"Status")) {
            found.communicationStatus = found.communicationStatus || IsNamed(element, L"CommunicationStatus");
            found.commandResponse = found.commandResponse || IsNamed(element, L"CommandResponse");
            if (!value)
                value = element.GetAttributeNode(L"value");
        }
        return true;
    });
    // Keeps a missing attribute apart from an empty one: the first gives no value, the second an
    // empty text.
    const auto text = [](const XmlNode& node) { return node ? std::optional(node.Text()) : std::nullopt; };
    found.byteArray = text(byteArray);
    found.deviceStatus = text(deviceStatus);
    found.value = text(value);
    // Stored only after the walk has finished; if it throws, nothing is cached and the next call
    // walks again.
    return m_fields.emplace(std::move(found));
}

std::vector<std::uint8_t> CHartXMLExtractor::GetResponseData() const {
    // A missing byteArray becomes an empty text and so an empty vector, without an error.
    return DecodeReplyBytes(Fields().byteArray.value_or(std::wstring()));
}

HARTResponseStatus CHartXMLExtractor::GetResponseStatus() const {
    const HartAnswerFields& fields = Fields();
    if (!fields.deviceStatus)
        FailMissing(L"//Status/@deviceStatus");
    HARTResponseStatus status;
    // Converted before the children are looked at, so an unreadable device status is reported
    // ahead of a missing CommandResponse or value.
    status.deviceStatus = ToByte(*fields.deviceStatus);
    // CommunicationStatus takes precedence when both children are present; CommandResponse is
    // demanded only in its absence.
    if (fields.communicationStatus) {
        status.kind = HARTResponseStatus::kCommunicationStatus;
    } else {
        if (!fields.commandResponse)
            FailMissing(L"//Status/CommandResponse");
        status.kind = HARTResponseStatus::kCommandResponse;
    }
    if (!fields.value)
        FailMissing(L"//Status/*/@value");
    status.value = ToByte(*fields.value);
    return status;
}
