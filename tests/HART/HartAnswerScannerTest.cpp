// The one-pass reading of an answer against the document reading: whatever
// the scan takes must parse, must hold no CommunicationError, and must give
// the fields the queries select from the parsed document.
#include "HART/HartAnswerScanner.h"

#include "framework/communication/CommunicationErrorDocument.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Besides being read directly, this text is the seed for the one-character edits further down, so
// it mixes the constructs worth breaking: a declaration, a default and a prefixed namespace,
// nested elements, self-closing tags and a newline at each end of the root.
constexpr const wchar_t* kPlainAnswer =
    L"<?xml version=\"1.0\"?>\n<FDT xmlns=\"x-schema:FDTHARTCommunicationSchema.xml\" "
    L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><DataExchangeResponse commandNumber=\"0\" "
    L"communicationReference=\"ref\"><fdt:CommunicationData byteArray=\"FE7F05\"/>"
    L"<Status deviceStatus=\"16\"><CommandResponse value=\"0\"/></Status></DataExchangeResponse></FDT>\n";

// Keeps a missing node apart from an empty one: no match gives nullopt, while an attribute such as
// byteArray='' gives an engaged optional holding an empty string. Comparing fields against this
// result therefore also checks presence.
std::optional<std::wstring> Selected(const XmlDocument& document, const wchar_t* query) {
    const XmlNode node = document.SelectSingleNode(query);
    return node ? std::optional(node.Text()) : std::nullopt;
}

// Fails the test when the scan takes the answer and reads it otherwise than the document.
void ExpectScanAgreesWithTheDocument(const std::wstring& answer) {
    // A refusal passes at once, so the check runs in one direction only. Tests that care whether
    // an answer is taken must assert that themselves.
    const auto fields = CHartAnswerScanner::Scan(answer);
    if (!fields)
        return;
    XmlDocument document;
    // Leaves well-formedness as the only ground for a failed load, since the schemas named in the
    // answers play no part here.
    document.SetValidateOnParse(false);
    // A failed ASSERT leaves only this helper, so the calling loops go on to their next answer.
    // The answer is streamed into each message because one loop runs through many of them.
    ASSERT_TRUE(document.LoadXml(answer)) << "taken but not well-formed: " << answer;
    EXPECT_FALSE(IsCommunicationErrorDocument(document)) << answer;
    EXPECT_EQ(fields->byteArray, Selected(document, L"//@byteArray")) << answer;
    EXPECT_EQ(fields->deviceStatus, Selected(document, L"//Status/@deviceStatus")) << answer;
    EXPECT_EQ(fields->communicationStatus,
              static_cast<bool>(document.SelectSingleNode(L"//Status/CommunicationStatus")))
        << answer;
    EXPECT_EQ(fields->commandResponse,
              static_cast<bool>(document.SelectSingleNode(L"//Status/CommandResponse")))
        << answer;
    // The star accepts any child of Status, even another Status: in the table row with nested
    // Status elements, the inner value '3' is selected through the outer one.
    EXPECT_EQ(fields->value, Selected(document, L"//Status/*/@value")) << answer;
}

TEST(HartAnswerScannerTest, TakesThePlainAnswerWithItsFields) {
    const auto fields = CHartAnswerScanner::Scan(kPlainAnswer);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->byteArray, L"FE7F05");
    EXPECT_EQ(fields->deviceStatus, L"16");
    EXPECT_TRUE(fields->commandResponse);
    EXPECT_FALSE(fields->communicationStatus);
    EXPECT_EQ(fields->value, L"0");
    ExpectScanAgreesWithTheDocument(kPlainAnswer);
}

TEST(HartAnswerScannerTest, TakesOnlyWhatTheDocumentReadsAlike) {
    // False means only that the scan declines. Several such rows, like the ones with an entity, a
    // comment, CDATA or a DOCTYPE, are good XML that is left to the document. The surrogate and
    // the NUL are appended as single characters, because a literal cannot name a lone surrogate
    // and conversion from a plain literal would stop at the NUL.
    const struct {
        std::wstring answer;
        bool taken;
    } cases[] = {
        {L"<FDT><Status deviceStatus='1'><CommunicationStatus value='2'/></Status></FDT>", true},
        {L"<?xml version='1.0' encoding='UTF-8' ?><FDT/>", true},
        {L"<?xml version='1.0' encoding='ISO-8859-1'?><FDT a='\u00e9\u4e2d\U0001F600'/>", true},
        {L"<?xml version='1.0' encoding='UTF-16'?><FDT xmlns:p='a:b:c' p:a='1' b='>'/>", true},
        {L"<?xml-stylesheet href='a'?><FDT/>", false},
        {L"<FDT a='\x7f\x85\u2028'/>", false},
        {L"<FDT><Status deviceStatus='1'/><p:Status xmlns:p='urn:a' deviceStatus='2' value='3'/></FDT>",
         true},
        {L"<FDT xmlns='urn:a:b' xmlns:p='urn:c'><p:Status deviceStatus='1'/><Status\n\tdeviceStatus = \"2\" "
         L"/></FDT >\r\n",
         true},
        {L"<FDT><a xmlns:p='urn:x'><p:b p:v='1' v='2'/></a><c byteArray='' /></FDT>", true},
        {L"<FDT xmlns=''><Status deviceStatus='x y'><Status value='3'/></Status></FDT>", true},
        {L"<FDT><fdt:CommunicationError xmlns:fdt='x-schema:FDTDataTypesSchema.xml'/></FDT>", false},
        {L"<FDT xmlns:e='urn:e'><e:CommunicationError/></FDT>", false},
        {L"<FDT><CommunicationError/></FDT>", false},
        {L"<FDT><p:a/></FDT>", false},
        {L"<FDT p:a='1'/>", false},
        {L"<FDT xmlns:p=''/>", false},
        {L"<FDT xmlns:p='urn:a' xmlns:q='urn:a' p:x='1' q:x='2'/>", false},
        {L"<FDT a='1' a='2'/>", false},
        {L"<FDT a='1'b='2'/>", false},
        {L"<FDT a='&amp;'/>", false},
        {L"<FDT a='a\tb'/>", false},
        {L"<FDT a='<'/>", false},
        {L"<FDT>text</FDT>", false},
        {L"<FDT><!-- c --></FDT>", false},
        {L"<FDT><![CDATA[x]]></FDT>", false},
        {L"<!DOCTYPE FDT><FDT/>", false},
        {L"<?xml version='1.1'?><FDT/>", false},
        {L"<?xml version='1.0' standalone='yes'?><FDT/>", false},
        {L" <?xml version='1.0'?><FDT/>", false},
        {L"\ufeff<FDT/>", false},
        {L"<FDT></fdt>", false},
        {L"<FDT/><FDT/>", false},
        {L"<FDT xmlns='http://example.com/a b'/>", false},
        {L"<FDT xmlns:xml='urn:x'/>", false},
        {L"<xmlns:a/>", false},
        {L"<a:b:c/>", false},
        {L"<FDT a='\x01'/>", false},
        {std::wstring(L"<FDT a='") + wchar_t(0xD800) + L"'/>", false},
        {std::wstring(L"<FDT a='") + L'\0' + L"'/>", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        // Pins the decision itself, which the agreement check below does not notice when a row is
        // refused.
        EXPECT_EQ(CHartAnswerScanner::Scan(c.answer).has_value(), c.taken) << c.answer;
        ExpectScanAgreesWithTheDocument(c.answer);
    }
}

// No decision is asserted for the variants, since some stay acceptable: turning deviceStatus 16
// into x6 still leaves well-formed XML. Only a taken answer that the document reads differently
// fails.
TEST(HartAnswerScannerTest, NoPrefixOrChangeOfOneCharacterIsTakenWithoutTheDocumentAgreeing) {
    const std::wstring answer = kPlainAnswer;
    // Mostly markup delimiters, plus a NUL and 0xFFFE, neither of which XML allows as a character.
    // The NUL is added separately so that it does not end the literal.
    const std::wstring replacements = std::wstring(L"<>/='\" \t:xF&?!-") + L'\0' + wchar_t(0xFFFE);
    // The bound is inclusive, so the run covers the empty string as well as the whole answer.
    for (std::size_t length = 0; length <= answer.size(); ++length)
        ExpectScanAgreesWithTheDocument(answer.substr(0, length));
    for (std::size_t position = 0; position < answer.size(); ++position) {
        std::wstring shorter = answer;
        ExpectScanAgreesWithTheDocument(shorter.erase(position, 1));
        for (const wchar_t replacement : replacements) {
            // A fresh copy for each replacement keeps every variant exactly one character away
            // from the plain answer.
            std::wstring changed = answer;
            changed[position] = replacement;
            ExpectScanAgreesWithTheDocument(changed);
        }
    }
}

TEST(HartAnswerScannerTest, DeepOrWideAnswersAreLeftToTheDocument) {
    std::wstring deep;
    for (int i = 0; i < 40; ++i)
        deep += L"<a>";
    for (int i = 0; i < 40; ++i)
        deep += L"</a>";
    std::wstring wide = L"<FDT";
    // The names run from a0 to a39, all distinct, so a refusal cannot come from a repeated
    // attribute.
    for (int i = 0; i < 40; ++i)
        wide += L" a" + std::to_wstring(i) + L"='1'";
    wide += L"/>";
    for (const std::wstring& answer : {deep, wide}) {
        EXPECT_FALSE(CHartAnswerScanner::Scan(answer)) << answer;
        XmlDocument document;
        // Shows that both answers are well-formed, so the refusal above comes from their depth or
        // width and not from their syntax.
        EXPECT_TRUE(document.LoadXml(answer)) << answer;
    }
}

} // namespace
