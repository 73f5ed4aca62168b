/*
 * Checks both directions of the HART document exchange. Requests from CHartXMLBuilder are parsed
 * again and queried by XPath through AsFrameReadsIt and Value, so the tests judge what a reader
 * sees and not how the text is spelled. Answers are put together as text by Answer, loaded into
 * CHartXMLExtractor and read back as a status and reply bytes, and CodeOf turns a thrown error
 * into a number to compare. An extractor has to be loaded before it is read, and a fresh builder
 * or extractor is made wherever state from an earlier case could hide a mistake.
 */
#include "HART/HartXMLBuilder.h"
#include "HART/HartXMLExtractor.h"

#include "fixtures/SimulatedFrame.h"
#include "framework/foundation/BaseException.h"
#include "platform/com/ComError.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr const wchar_t* kHartNamespace = L"x-schema:FDTHARTCommunicationSchema.xml";
constexpr const wchar_t* kTypesNamespace = L"x-schema:FDTDataTypesSchema.xml";

// The request as the frame reads it: with the HART schema as default namespace.
XmlDocument AsFrameReadsIt(const std::wstring& text) {
    XmlDocument document;
    // Only well-formedness matters to the parse; the values themselves are judged by the queries
    // that follow.
    document.SetValidateOnParse(false);
    // EXPECT and not ASSERT, because a fatal assertion can only return from a function without a
    // result.
    EXPECT_TRUE(document.LoadXml(text)) << text;
    // An unprefixed element name in XPath means no namespace, so the request's default namespace
    // needs a prefix here before a query can reach its elements.
    document.SetSelectionNamespaces(L"xmlns:h='x-schema:FDTHARTCommunicationSchema.xml' "
                                    L"xmlns:t='x-schema:FDTDataTypesSchema.xml'");
    return document;
}

// A node that is absent gives "<missing>" and not an empty text, so a lost attribute cannot pass
// for one that was written empty.
std::wstring Value(const XmlDocument& document, const wchar_t* query) {
    const XmlNode node = document.SelectSingleNode(query);
    return node ? node.Text() : L"<missing>";
}

TEST(HartXMLBuilderTest, EveryRequestCarriesItsValuesInTheHartNamespace) {
    CHartXMLBuilder builder;
    // Both kinds of quote and the three markup characters: any of them left unescaped would end
    // the attribute early, break the parse or change the value read back.
    const std::wstring hostile = L"a'b\"c<d>&e";
    // Command number 0 has to appear as "0" and not be dropped as an empty value. The query *[0]
    // counts from zero and takes the first child whatever its name.
    const struct {
        std::wstring text;
        const wchar_t* element;
        std::vector<std::pair<const wchar_t*, std::wstring>> values;
    } cases[] = {
        {builder.BuildConnectRequest(hostile, 255, L"sys"),
         L"/h:FDT/h:ConnectRequest",
         {{L"/h:FDT/h:ConnectRequest/@t:tag", hostile},
          {L"/h:FDT/h:ConnectRequest/h:ShortAddress/@shortAddress", L"255"}}},
        {builder.BuildDisconnectRequest(hostile),
         L"/h:FDT/h:DisconnectRequest",
         {{L"/h:FDT/h:DisconnectRequest/@communicationReference", hostile}}},
        {builder.BuildDataExchangeRequest(0, hostile, L"0102"),
         L"/h:FDT/h:DataExchangeRequest",
         {{L"/h:FDT/h:DataExchangeRequest/@commandNumber", L"0"},
          {L"/h:FDT/h:DataExchangeRequest/@communicationReference", hostile},
          {L"/h:FDT/h:DataExchangeRequest/*[0]/@byteArray", L"0102"}}},
        {builder.BuildAbortRequest(hostile),
         L"/h:FDT/h:Abort",
         {{L"/h:FDT/h:Abort/@communicationReference", hostile}}},
    };
    for (const auto& c : cases) {
        const XmlDocument document = AsFrameReadsIt(c.text);
        // Compared as a URI, so the result does not depend on which prefix the builder chose, if
        // any.
        EXPECT_EQ(document.DocumentElement().NamespaceUri(), kHartNamespace);
        EXPECT_TRUE(document.SelectSingleNode(c.element)) << c.text;
        for (const auto& [query, expected] : c.values)
            EXPECT_EQ(Value(document, query), expected) << query << L" in " << c.text;
    }
    // The *[0] query above accepts a child of any name and namespace. This second request pins
    // both down: the bytes sit in a CommunicationData element of the data types namespace, which
    // is the first child of the request.
    const XmlDocument exchange = AsFrameReadsIt(builder.BuildDataExchangeRequest(48, L"r", L"0102"));
    const XmlNode data = exchange.SelectSingleNode(L"//t:CommunicationData");
    // Fatal, since the checks below read from this node.
    ASSERT_TRUE(data);
    EXPECT_EQ(data.NamespaceUri(), kTypesNamespace);
    EXPECT_EQ(data, exchange.SelectSingleNode(L"//h:DataExchangeRequest").FirstChild());
}

// An empty byte string leaves the whole element out; it does not produce one with an empty
// byteArray.
TEST(HartXMLBuilderTest, DataExchangeWithoutRequestBytesHasNoCommunicationData) {
    CHartXMLBuilder builder;
    const XmlDocument document = AsFrameReadsIt(builder.BuildDataExchangeRequest(3, L"r", L""));
    EXPECT_FALSE(document.SelectSingleNode(L"//t:CommunicationData"));
}

TEST(HartXMLBuilderTest, SystemTagOnlyFromSchemaVersion121WithATag) {
    const struct {
        SchemaVersion version;
        std::wstring systemTag;
        bool present;
    } cases[] = {
        {{1, 2, 1, 0}, L"sys", true},  {{1, 3, 0, 0}, L"sys", true}, {{1, 2, 0, 9}, L"sys", false},
        {{0, 0, 0, 0}, L"sys", false}, {{1, 2, 1, 0}, L"", false},
    };
    for (const auto& c : cases) {
        // A builder of its own for each case, so that no schema version carries over from the one
        // before.
        CHartXMLBuilder builder;
        builder.SetSchemaVersion(c.version);
        const XmlDocument document = AsFrameReadsIt(builder.BuildConnectRequest(L"tag", 1, c.systemTag));
        const XmlNode systemTag = document.SelectSingleNode(L"/h:FDT/h:ConnectRequest/@t:systemTag");
        EXPECT_EQ(static_cast<bool>(systemTag), c.present)
            << c.version.major << c.version.minor << c.version.release;
        if (systemTag) {
            EXPECT_EQ(systemTag.Text(), c.systemTag);
        }
    }
}

TEST(SchemaVersionCompareTest, DifferenceOfTheFirstDifferingField) {
    const SchemaVersion version{1, 2, 1, 0};
    EXPECT_EQ(version.Compare(1, 2, 1, 0), 0);
    EXPECT_EQ((SchemaVersion{1, 3, 0, 0}).Compare(1, 2, 9, 9), 1);
    EXPECT_EQ((SchemaVersion{1, 2, 0, 5}).Compare(version), -1);
}

// Both parts are inserted as they are, data before status, so they must be well-formed fragments.
// They may use the fdt prefix because the root declares it. Without a second argument the reply
// bytes are 0A 0B.
std::wstring Answer(const std::wstring& status,
                    const std::wstring& data = L"<fdt:CommunicationData byteArray='0A0B'/>") {
    return L"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
           L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
           L"<DataExchangeResponse commandNumber='1' communicationReference='r'>" +
           data + status + L"</DataExchangeResponse></FDT>";
}

// Gives 0 when nothing was thrown, the code of a CBaseException, or -1 for a ComError, which is
// told apart by its type alone. Any other exception passes through to the test.
int CodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const CBaseException& error) {
        return error.GetCode();
    } catch (const ComError&) {
        return -1;
    }
    return 0;
}

TEST(HartXMLExtractorTest, ReadsStatusKindAndReplyBytes) {
    // The expected triple is device status, kind and value, where kind is 1 for a CommandResponse
    // and 0 for a CommunicationStatus. With both present, as in the third case, the result is of
    // kind 0. Leading zeros do not make a number octal: '007' is 7 and '0255' is 255.
    const struct {
        std::wstring status;
        HARTResponseStatus expected;
    } cases[] = {
        {L"<Status deviceStatus='16'><CommandResponse value='32'/></Status>", {16, 1, 32}},
        {L"<Status deviceStatus='0'><CommunicationStatus value='136'/></Status>", {0, 0, 136}},
        {L"<Status deviceStatus='255'><CommunicationStatus value='2'/><CommandResponse value='0'/></Status>",
         {255, 0, 2}},
        {L"<Status deviceStatus='007'><CommandResponse value='0255'/></Status>", {7, 1, 255}},
    };
    for (const auto& c : cases) {
        CHartXMLExtractor extractor;
        extractor.LoadXML(Answer(c.status));
        EXPECT_EQ(extractor.GetResponseStatus(), c.expected) << c.status;
        EXPECT_EQ(extractor.GetResponseData(), (fixtures::Bytes{0x0A, 0x0B}));
    }
    // An answer without CommunicationData is no error; it has no reply bytes.
    CHartXMLExtractor extractor;
    extractor.LoadXML(Answer(L"<Status deviceStatus='0'><CommandResponse value='0'/></Status>", L""));
    EXPECT_TRUE(extractor.GetResponseData().empty());
}

TEST(HartXMLExtractorTest, ReplyBytesAreTwoHexadecimalDigitsEachAndAnythingElseIsRefused) {
    // Apart from "091", the refused texts have an even length, so counting characters is not
    // enough to catch them. Signs, blanks and "0x" are things that common number parsers accept,
    // and the last entry consists of digits outside ASCII.
    const struct {
        const wchar_t* byteArray;
        std::optional<fixtures::Bytes> bytes; // none: refused with 555
    } cases[] = {
        {L"ab09FF77", fixtures::Bytes{0xAB, 0x09, 0xFF, 0x77}},
        {L"091", std::nullopt},
        {L"09ZZ34", std::nullopt},
        {L"-1FF00", std::nullopt},
        {L" 10203", std::nullopt},
        {L"+1", std::nullopt},
        {L"0x", std::nullopt},
        {L"1 ", std::nullopt},
        {L"\u0660\u0661", std::nullopt},
    };
    const std::wstring status = L"<Status deviceStatus='0'><CommandResponse value='0'/></Status>";
    for (const auto& c : cases) {
        CHartXMLExtractor extractor;
        extractor.LoadXML(
            Answer(status, std::wstring(L"<fdt:CommunicationData byteArray='") + c.byteArray + L"'/>"));
        // The status stays readable: only the bytes are refused.
        EXPECT_EQ(extractor.GetResponseStatus(), (HARTResponseStatus{0, 1, 0})) << c.byteArray;
        if (c.bytes)
            EXPECT_EQ(extractor.GetResponseData(), *c.bytes) << c.byteArray;
        else
            EXPECT_EQ(CodeOf([&] { extractor.GetResponseData(); }), ErrorCode::kInvalidCommunicationData)
                << c.byteArray;
    }
}

TEST(HartXMLExtractorTest, ReadsWhatTheQueriesOfTheAnswerFieldsSelect) {
    // Each read takes the first match in document order of "//@byteArray",
    // "//Status/@deviceStatus" and "//Status/*/@value"; names written with a
    // prefix are other names.
    const struct {
        std::wstring body;
        HARTResponseStatus status;
        std::wstring data;
    } cases[] = {
        {L"<Other byteArray='AA'/><fdt:CommunicationData byteArray='BB'/>"
         L"<Status deviceStatus='1'><CommandResponse value='2'/></Status>",
         {1, 1, 2},
         L"AA"},
        {L"<fdt:CommunicationData fdt:byteArray='CC'/><Status deviceStatus='1'><CommandResponse "
         L"value='2'/></Status>",
         {1, 1, 2},
         L""},
        {L"<Status deviceStatus='3'><CommandResponse/><CommunicationStatus value='5'/></Status>",
         {3, 0, 5},
         L""},
        {L"<Status><CommandResponse value='7'/></Status><Status deviceStatus='4'><CommandResponse "
         L"value='8'/></Status>",
         {4, 1, 7},
         L""},
        {L"<fdt:Status deviceStatus='9'><CommandResponse value='9'/></fdt:Status>"
         L"<Status deviceStatus='6'><Status deviceStatus='5'/><CommandResponse value='1'/></Status>",
         {6, 1, 1},
         L""},
    };
    // The fields are looked up independently, so they can come from different Status elements: in
    // the fourth body the device status 4 is from the second and the value 7 from the first. In
    // the third the kind is 0 although an empty CommandResponse comes first. In the last the outer
    // status 6 precedes the nested 5.
    for (const auto& c : cases) {
        CHartXMLExtractor extractor;
        extractor.LoadXML(Answer(c.body, L""));
        EXPECT_EQ(extractor.GetResponseStatus(), c.status) << c.body;
        EXPECT_EQ(fixtures::ToHex(extractor.GetResponseData()), c.data) << c.body;
        // Comparing with to_wstring works only while the bodies above write their device status
        // without leading zeros.
        EXPECT_EQ(extractor.GetNode(L"//Status/@deviceStatus", true).Text(),
                  std::to_wstring(c.status.deviceStatus))
            << c.body;
    }
}

TEST(HartXMLBuilderTest, ValuesXmlCannotCarryAreWrittenSoThatTheRequestStaysWellFormed) {
    CHartXMLBuilder builder;
    // Tab, line feed and carriage return are legal in XML, but a parser turns them into blanks in
    // an attribute unless they are written as character references. Characters 1 and 0xFFFF are
    // not legal in any spelling, so each is replaced by U+FFFD, one for one.
    const std::wstring tag = std::wstring(L"a\tb\nc\rd") + wchar_t(1) + L"e" + wchar_t(0xFFFF);
    const XmlDocument document = AsFrameReadsIt(builder.BuildConnectRequest(tag, 0, L""));
    EXPECT_EQ(Value(document, L"/h:FDT/h:ConnectRequest/@t:tag"),
              std::wstring(L"a\tb\nc\rd") + L'\xFFFD' + L"e" + L'\xFFFD');
}

TEST(HartXMLExtractorTest, FailuresNameTheirCause) {
    // A missing part gives 545 with the query that found nothing as its details. A part that is
    // present but does not fit a number from 0 to 255, such as '256', '-1' or 'x', ends in a COM
    // error instead.
    const struct {
        std::wstring answer;
        int code; // -1: a COM error
        std::wstring details;
    } cases[] = {
        {Answer(L"<Status deviceStatus='0'/>"), 545, L"//Status/CommandResponse"},
        {Answer(L"<Status><CommandResponse value='0'/></Status>"), 545, L"//Status/@deviceStatus"},
        {Answer(L"<Status deviceStatus='0'><CommandResponse/></Status>"), 545, L"//Status/*/@value"},
        {Answer(L"<Status deviceStatus='256'><CommandResponse value='0'/></Status>"), -1, L""},
        {Answer(L"<Status deviceStatus='0'><CommandResponse value='-1'/></Status>"), -1, L""},
        {Answer(L"<Status deviceStatus='x'><CommandResponse value='0'/></Status>"), -1, L""},
    };
    for (const auto& c : cases) {
        CHartXMLExtractor extractor;
        extractor.LoadXML(c.answer);
        try {
            extractor.GetResponseStatus();
            // Reached only if the read threw nothing; without this line such a case would pass
            // unnoticed.
            ADD_FAILURE() << c.answer;
        } catch (const CBaseException& error) {
            EXPECT_EQ(error.GetCode(), c.code) << c.answer;
            EXPECT_EQ(error.GetDetails(), c.details);
        } catch (const ComError&) {
            EXPECT_EQ(c.code, -1) << c.answer;
        }
    }
}

TEST(HartXMLExtractorTest, ReadingBeforeALoadIs528AndAFailedLoadKeepsThePreviousAnswer) {
    CHartXMLExtractor extractor;
    EXPECT_EQ(CodeOf([&] { extractor.GetResponseStatus(); }), 528);
    EXPECT_EQ(CodeOf([&] { extractor.LoadXML(L"<FDT><unclosed></FDT>"); }), 526);
    extractor.LoadXML(Answer(L"<Status deviceStatus='1'><CommandResponse value='2'/></Status>"));
    // This load fails on an extractor that already holds an answer, so the read after it shows
    // whether the old status {1, 1, 2} survived.
    EXPECT_EQ(CodeOf([&] { extractor.LoadXML(L"not xml"); }), 526);
    EXPECT_EQ(extractor.GetResponseStatus(), (HARTResponseStatus{1, 1, 2}));
}

} // namespace
