/*
 * Checks how a device's bus address is read from a parameter document, stored as text, read back
 * and handed out. Parse takes the document form and ReadFromXML the text that WriteToXML made; the
 * two accept different address ranges. Both must be all-or-nothing: a refused input leaves the
 * earlier address and the dirty flag alone. To prove this, tests first set a marker address, clear
 * the flag, and look at both after the failure. The rest covers equality, cloning, the choice of
 * class by protocol and the master/slave form.
 */
#include "framework/topology/BusInformationFactory.h"

#include "HART/SlaveAddressInfo.h"
#include "Profibus/MasterSlaveBusInfo.h"
#include "fixtures/NumberCases.h"
#include "framework/foundation/BaseException.h"
#include "platform/fdt/FdtProtocols.h"

#include <gtest/gtest.h>

namespace {

// The argument is pasted in as markup, so special characters in it must already be escaped. An
// empty argument gives a valid document whose device has no bus information.
std::wstring ParameterDocument(const std::wstring& busInformation) {
    return L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
           L"<DtmDevice fdt:tag='t'>" +
           busInformation + L"</DtmDevice></FDT>";
}

// Code 0 with empty details means that nothing was thrown. Exceptions not derived from
// CBaseException are not caught and fail the test.
std::pair<int, std::wstring> FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const CBaseException& error) {
        return {error.GetCode(), error.GetDetails()};
    }
    return {0, L""};
}

TEST(SlaveAddressInfoTest, RoundTripsHostileValuesThroughItsOwnText) {
    const std::wstring hostile = L"a'b\"c<d>&e";
    CSlaveAddressInfo original;
    // The value sits in double quotes, so its apostrophe may stand as it is while the quote, the
    // less-than sign and the ampersand are written as entities.
    original.Parse(ParameterDocument(L"<BusInformation><SlaveAddress slaveAddress='7' fdt:readAccess=\"" +
                                     std::wstring(L"a'b&quot;c&lt;d>&amp;e") +
                                     L"\" fdt:writeAccess='1'/></BusInformation>"));
    // This confirms the starting value first; without it, a value damaged by Parse could still
    // survive the round trip and hide the error.
    ASSERT_EQ(original.GetReadAccess(), hostile);

    CSlaveAddressInfo copy;
    copy.ReadFromXML(original.WriteToXML());
    EXPECT_EQ(copy.GetSlaveAddressText(), L"7");
    EXPECT_EQ(copy.GetReadAccess(), hostile);
    EXPECT_EQ(copy.GetWriteAccess(), L"1");
    // Reading stored text leaves the object clean, because it then matches what is stored. Parse,
    // by contrast, marks it dirty.
    EXPECT_FALSE(copy.IsDirty());

    const XmlNode node = original.GetClonedNode();
    ASSERT_TRUE(node);
    EXPECT_EQ(node.BaseName(), L"BusInformation");
    EXPECT_EQ(node.FirstChild().GetAttribute(L"fdt:readAccess"), hostile);
}

// The text a data set stores is the document form's, whatever the values,
// and reads back to the same values; each of its prefixes is refused and
// changes nothing.
TEST(SlaveAddressInfoTest, StoredTextIsTheDocumentFormAndEveryPrefixIsRefused) {
    // Covers both ends of the byte range, each access value missing in turn, and values with
    // blanks or characters that need escaping.
    const struct {
        std::uint8_t address;
        const wchar_t* readAccess;
        const wchar_t* writeAccess;
    } cases[] = {
        {0, L"", L""},        {255, L"1", L""}, {7, L"", L"0"},
        {12, L"rw", L"true"}, {3, L"a b", L""}, {4, L"", L"x&y\"z"},
    };
    for (const auto& c : cases) {
        CSlaveAddressInfo info;
        info.SetSlaveAddress(c.address);
        info.SetAccess(c.readAccess, c.writeAccess);
        const std::wstring text = info.WriteToXML();
        XmlDocument document;
        document.LoadXml(text);
        // Loading the text and serializing it again must give the same characters, so quoting,
        // escaping and attribute order in WriteToXML have to agree with the XML serializer.
        EXPECT_EQ(document.DocumentElement().Xml(), text);

        CSlaveAddressInfo copy;
        copy.ReadFromXML(text);
        EXPECT_EQ(copy.GetSlaveAddressText(), std::to_wstring(c.address)) << text;
        EXPECT_EQ(copy.GetReadAccess(), c.readAccess) << text;
        EXPECT_EQ(copy.GetWriteAccess(), c.writeAccess) << text;

        // Length 0 is the empty text, and the last round lacks just the closing bracket.
        for (std::size_t length = 0; length < text.size(); ++length) {
            CSlaveAddressInfo kept;
            // 9 is not among the addresses of the table, so a partly applied read would show up as
            // a different number.
            kept.SetSlaveAddress(9);
            kept.ResetDirty();
            EXPECT_NE(FailureOf([&] { kept.ReadFromXML(text.substr(0, length)); }).first, 0)
                << text.substr(0, length);
            EXPECT_EQ(kept.GetSlaveAddressText(), L"9");
            EXPECT_FALSE(kept.IsDirty());
        }
    }
}

// Text that starts like the stored form but differs is read as a document:
// escapes are resolved, and a bad address is refused.
TEST(SlaveAddressInfoTest, ReadsNearlyStoredTextAsADocument) {
    // Ends right after the opening quote of slaveAddress, so each table entry starts with the
    // address itself.
    const std::wstring head = L"<BusInformation xmlns=\"x-schema:DTMParameterSchema.xml\" "
                              L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><SlaveAddress slaveAddress=\"";
    // The accepted entries differ from the stored form in an entity, the quote style, a character
    // reference (&#54; is the digit 6) or a blank between tags. The refused ones have a bad number
    // or a second root element, and must leave the 9 in place.
    const struct {
        std::wstring rest;
        int code;
        const wchar_t* address;
        const wchar_t* readAccess;
    } cases[] = {
        {L"5\" fdt:readAccess=\"a&amp;b\"/></BusInformation>", 0, L"5", L"a&b"},
        {L"5\" fdt:readAccess='1'/></BusInformation>", 0, L"5", L"1"},
        {L"&#54;\"/></BusInformation>", 0, L"6", L""},
        {L"5\"/> </BusInformation>", 0, L"5", L""},
        {L"5a\"/></BusInformation>", 550, L"9", L""},
        {L"-1\"/></BusInformation>", 550, L"9", L""},
        {L"5\"/></BusInformation><x/>", 5, L"9", L""},
    };
    for (const auto& c : cases) {
        CSlaveAddressInfo info;
        info.SetSlaveAddress(9);
        const int code = FailureOf([&] { info.ReadFromXML(head + c.rest); }).first;
        // Compares just whether the read failed, not with which code, so a nonzero code in the
        // table serves as a mark for refusal.
        EXPECT_EQ(code == 0, c.code == 0) << c.rest << " " << code;
        EXPECT_EQ(info.GetSlaveAddressText(), c.address) << c.rest;
        EXPECT_EQ(info.GetReadAccess(), c.readAccess) << c.rest;
    }
}

// A stored text must name an address, though a parameter document need not.
TEST(SlaveAddressInfoTest, AStoredTextWithoutAnAddressIsRefused) {
    // In turn: no address element, a misspelled one, and an address element without its parent.
    // The odd letter U+0173 has the low byte 0x73, which is s, so a comparison that cut characters
    // down to bytes would wrongly take the name for SlaveAddress.
    const std::wstring texts[] = {
        L"<BusInformation xmlns=\"x-schema:DTMParameterSchema.xml\"/>",
        L"<BusInformation xmlns=\"x-schema:DTMParameterSchema.xml\"><SlaveAddre\u0173s slaveAddress=\"0\"/>"
        L"</BusInformation>",
        L"<SlaveAddress slaveAddress=\"0\"/>",
    };
    for (const std::wstring& text : texts) {
        CSlaveAddressInfo kept;
        kept.SetSlaveAddress(9);
        kept.ResetDirty();
        EXPECT_EQ(FailureOf([&] { kept.ReadFromXML(text); }).first, ErrorCode::kXmlElementNotFound) << text;
        EXPECT_EQ(kept.GetSlaveAddressText(), L"9");
        EXPECT_FALSE(kept.IsDirty());
        CSlaveAddressInfo parsed;
        // Parse accepts the very same texts, since a document may leave the address out.
        EXPECT_EQ(FailureOf([&] { parsed.Parse(text); }).first, 0) << text;
    }
}

TEST(SlaveAddressInfoTest, WritesAccessFlagsOnlyWhenSetAndAfterTheAddress) {
    CSlaveAddressInfo info;
    info.SetSlaveAddress(3);
    // With no access values set, the address is the sole attribute; empty flags are left out and
    // not written as empty attributes.
    EXPECT_EQ(info.GetClonedNode().FirstChild().Attributes().Length(), 1u);
    info.SetAccess(L"", L"1");
    const XmlNodeList attributes = info.GetClonedNode().FirstChild().Attributes();
    // The read access is still empty and therefore missing, so the write access follows the
    // address directly. The count is asserted before the items are indexed.
    ASSERT_EQ(attributes.Length(), 2u);
    EXPECT_EQ(attributes.Item(0).Name(), L"slaveAddress");
    EXPECT_EQ(attributes.Item(1).Name(), L"fdt:writeAccess");
}

// The reason names the field, its value and what a polling address is.
std::wstring Reason(const std::wstring& fault, const std::wstring& value) {
    return fault + L": slaveAddress=\"" + value +
           L"\"; a HART polling address is a whole number from 0 to 63";
}

TEST(SlaveAddressInfoTest, AddressChecks) {
    // Each row holds the outcome of Parse and then of GetSlaveAddress; the second pair counts only
    // if Parse succeeds. 63 and 64 mark the upper limit. The row with forty sevens shows that a
    // long value is cut to twenty characters plus dots in the message.
    const struct {
        std::wstring element;
        int parseCode;
        std::wstring parseDetails;
        int getCode;
        std::wstring getDetails;
    } cases[] = {
        {L"", 0, L"", 550, Reason(L"Input is empty", L"")},
        {L"<BusInformation><SlaveAddress/></BusInformation>", 558, L"", 0, L""},
        {L"<BusInformation><SlaveAddress slaveAddress='-1'/></BusInformation>", 550,
         Reason(L"Input format is not valid", L"-1"), 0, L""},
        {L"<BusInformation><SlaveAddress slaveAddress='3a'/></BusInformation>", 550,
         Reason(L"Input format is not valid", L"3a"), 0, L""},
        {L"<BusInformation><SlaveAddress slaveAddress='64'/></BusInformation>", 550,
         Reason(L"Value is out of range", L"64"), 0, L""},
        {L"<BusInformation><SlaveAddress slaveAddress='255'/></BusInformation>", 550,
         Reason(L"Value is out of range", L"255"), 0, L""},
        {L"<BusInformation><SlaveAddress slaveAddress='300'/></BusInformation>", 550,
         Reason(L"Value is out of range", L"300"), 0, L""},
        {L"<BusInformation><SlaveAddress slaveAddress='" + std::wstring(40, L'7') + L"'/></BusInformation>",
         550, Reason(L"Value is out of range", std::wstring(20, L'7') + L"..."), 0, L""},
        {L"<BusInformation><SlaveAddress slaveAddress='63'/></BusInformation>", 0, L"", 0, L""},
        {L"<BusInformation><SlaveAddress slaveAddress='0'/></BusInformation>", 0, L"", 0, L""},
    };
    for (const auto& c : cases) {
        CSlaveAddressInfo info;
        // The first row, without bus information, parses successfully yet the getter then reports
        // an empty input: a successful Parse drops the earlier address and does not keep this 9.
        info.SetSlaveAddress(9);
        info.ResetDirty();
        const auto parsed = FailureOf([&] { info.Parse(ParameterDocument(c.element)); });
        EXPECT_EQ(parsed.first, c.parseCode) << c.element;
        if (c.parseCode != 0) {
            // A failed parse leaves the object as it was.
            EXPECT_EQ(info.GetSlaveAddressText(), L"9") << c.element;
            EXPECT_FALSE(info.IsDirty());
            // Empty details in the table mean that the text is not checked, as for the element
            // without an address.
            if (!c.parseDetails.empty()) {
                EXPECT_EQ(parsed.second, c.parseDetails);
            }
            continue;
        }
        // A successful Parse marks the object as changed, even when the document brought no
        // address.
        EXPECT_TRUE(info.IsDirty());
        const auto read = FailureOf([&] { info.GetSlaveAddress(); });
        EXPECT_EQ(read.first, c.getCode) << c.element;
        EXPECT_EQ(read.second, c.getDetails) << c.element;
    }
    CSlaveAddressInfo info;
    info.Parse(ParameterDocument(L"<BusInformation><SlaveAddress slaveAddress='63'/></BusInformation>"));
    EXPECT_EQ(info.GetSlaveAddress(), 63);
}

// Data sets of earlier versions hold addresses up to 255: they load and save
// back as stored, but no such address is handed out for a connection.
TEST(SlaveAddressInfoTest, AStoredAddressBeyondThePollingRangeLoadsButIsNeverUsed) {
    for (const std::uint8_t address : {64, 200, 255}) {
        CSlaveAddressInfo earlier;
        // The setter takes any byte and leaves the polling limit to be checked later, which makes
        // it possible to build such a stored text here.
        earlier.SetSlaveAddress(address);
        const std::wstring stored = earlier.WriteToXML();
        const std::wstring value = std::to_wstring(address);

        CSlaveAddressInfo loaded;
        EXPECT_EQ(FailureOf([&] { loaded.ReadFromXML(stored); }).first, 0) << stored;
        EXPECT_EQ(loaded.GetSlaveAddressText(), value);
        EXPECT_FALSE(loaded.IsDirty());
        EXPECT_EQ(loaded.WriteToXML(), stored);
        // The range check sits in the getter: the loaded text stays readable and can be saved
        // again, but asking for the number fails and names the value.
        EXPECT_EQ(FailureOf([&] { loaded.GetSlaveAddress(); }),
                  std::make_pair(550, Reason(L"Value is out of range", value)));
        // The same text in a document is refused.
        CSlaveAddressInfo parsed;
        // Parse applies the limit of 63 at once, so only the stored-text path lets these values
        // in.
        EXPECT_EQ(FailureOf([&] { parsed.Parse(stored); }).first, 550) << stored;
    }
}

// No version stored an address beyond a byte, and no document to the frame
// could carry one: such a data set is damaged, and its address is refused.
TEST(SlaveAddressInfoTest, AStoredAddressBeyondAByteIsRefused) {
    CSlaveAddressInfo earlier;
    earlier.SetSlaveAddress(255);
    const std::wstring stored = earlier.WriteToXML();
    // 256 is the first value beyond a byte and would become 0 if cut to eight bits. The last two
    // are the largest 32-bit number and the one after it, which would wrap to 0 in 32 bits.
    for (const std::wstring value : {L"256", L"300", L"4294967295", L"4294967296"}) {
        std::wstring text = stored;
        // The five characters replaced are the three digits and their quotes. Searching with the
        // quotes keeps the match to a whole attribute value.
        text.replace(text.find(L"\"255\""), 5, L"\"" + value + L"\"");
        CSlaveAddressInfo kept;
        kept.SetSlaveAddress(9);
        kept.ResetDirty();

        const auto failure = FailureOf([&] { kept.ReadFromXML(text); });

        EXPECT_EQ(failure.first, 550) << text;
        // The message states the storage range of 0 to 255, not the polling range of 0 to 63 that
        // Parse reports.
        EXPECT_NE(failure.second.find(L"a stored address is a whole number from 0 to 255"),
                  std::wstring::npos)
            << failure.second;
        EXPECT_EQ(kept.GetSlaveAddressText(), L"9");
        EXPECT_FALSE(kept.IsDirty());
    }
}

// The address the frame supplies is read by the number rule of documents: a
// sign after blanks never wraps around to another device's address, and
// white space around the number is skipped.
TEST(SlaveAddressInfoTest, ReadsTheAddressByTheNumberRule) {
    for (const test::NumberCase& c : test::DocumentNumberCases()) {
        // The shared table covers several number types; an address is read as an unsigned byte, so
        // the other rows do not apply.
        if (c.type != NumberType::UInt8)
            continue;
        std::wstring text;
        // Each character is written as a numeric reference, a tab as &#9; for example. A literal
        // tab or line break in an attribute would be normalized to a blank by the XML parser, and
        // a quote would end the value.
        for (const wchar_t* character = c.text; *character; ++character)
            text += L"&#" + std::to_wstring(unsigned(*character)) + L";";
        CSlaveAddressInfo info;
        const auto parsed = FailureOf([&] {
            info.Parse(ParameterDocument(L"<BusInformation><SlaveAddress slaveAddress='" + text +
                                         L"'/></BusInformation>"));
        });
        const std::string shown = testing::PrintToString(std::wstring(c.text));
        // The order of the tests matters. A number that fits a byte, such as 200, has no fault in
        // the table but exceeds the polling limit, so the range test has to come before the one
        // for no fault. A null pointer means that the parse must succeed.
        const wchar_t* fault = c.fault == NumberFault::Empty                   ? L"Input is empty"
                               : c.fault == NumberFault::Range || c.value > 63 ? L"Value is out of range"
                               : c.fault == NumberFault::None                  ? nullptr
                                                                               : L"Input format is not valid";
        if (fault) {
            EXPECT_EQ(parsed.first, 550) << shown;
            // The reason must begin with the fault, while the valid range may stand anywhere after
            // it.
            EXPECT_EQ(parsed.second.rfind(fault, 0), 0u) << shown;
            EXPECT_NE(parsed.second.find(L"from 0 to 63"), std::wstring::npos) << shown;
            continue;
        }
        ASSERT_EQ(parsed.first, 0) << shown;
        EXPECT_EQ(info.GetSlaveAddress(), c.value) << shown;
    }
}

TEST(SlaveAddressInfoTest, SettingTheSameAddressChangesNothing) {
    CSlaveAddressInfo info;
    // A new object has no address, which is not the same as address 0: setting 0 for the first
    // time is a change and marks the object dirty. Setting it again after the reset is not.
    info.SetSlaveAddress(0);
    EXPECT_EQ(info.GetSlaveAddressText(), L"0");
    EXPECT_TRUE(info.IsDirty());
    info.ResetDirty();
    info.SetSlaveAddress(0);
    EXPECT_FALSE(info.IsDirty());
    info.SetSlaveAddress(5);
    EXPECT_TRUE(info.IsDirty());
}

TEST(BusInformationTest, EqualityComparesAddressesAsText) {
    const auto slave = [](const wchar_t* address, const wchar_t* access) {
        auto info = std::make_unique<CSlaveAddressInfo>();
        info->Parse(ParameterDocument(std::wstring(L"<BusInformation><SlaveAddress slaveAddress='") +
                                      address + L"' fdt:readAccess='" + access + L"'/></BusInformation>"));
        return info;
    };
    // The access values differ here, yet the objects are equal: just the address is compared.
    EXPECT_TRUE(slave(L"3", L"0")->IsEqual(*slave(L"3", L"1")));
    // 3 and 03 are the same number but different text, so they count as unequal.
    EXPECT_FALSE(slave(L"3", L"0")->IsEqual(*slave(L"03", L"0")));
    CMasterSlaveBusInfo master;
    // Objects of different classes are unequal whichever side is asked, so the comparison stays
    // symmetric.
    EXPECT_FALSE(slave(L"3", L"0")->IsEqual(master));
    EXPECT_FALSE(master.IsEqual(*slave(L"3", L"0")));
    const auto clone = slave(L"4", L"1")->Clone();
    EXPECT_TRUE(clone->IsEqual(*slave(L"4", L"0")));
    // The source was freshly parsed and therefore dirty, and its clone reports changes as well.
    EXPECT_TRUE(clone->IsDirty());
}

TEST(BusInformationTest, FactoryPicksTheFormByProtocol) {
    EXPECT_TRUE(dynamic_cast<CSlaveAddressInfo*>(
        CreateBusInformation(L"036d1498-387b-11d4-86e1-00e0987270b9").get()));
    EXPECT_TRUE(dynamic_cast<CMasterSlaveBusInfo*>(CreateBusInformation(kFdtProfibusProtocolId).get()));
    // An empty or unknown protocol id gives a null pointer and no exception, so callers have to
    // test the result. The id in the next check is one digit short.
    EXPECT_FALSE(CreateBusInformation(L""));
    EXPECT_FALSE(CreateBusInformation(L"036D1498-387B-11D4-86E1-00E0987270B"));
}

TEST(MasterSlaveBusInfoTest, ReadsAndWritesTheStationAddress) {
    CMasterSlaveBusInfo info;
    // The configuration part is written with entities and must come back as plain characters after
    // the trip through WriteToXML and ReadFromXML.
    info.Parse(ParameterDocument(L"<BusInformation><MasterSlaveBus busAddress='12' "
                                 L"busMasterConfigurationPart='&lt;x&amp;y&apos;' fdt:writeAccess='1'/>"
                                 L"</BusInformation>"));
    CMasterSlaveBusInfo copy;
    copy.ReadFromXML(info.WriteToXML());
    EXPECT_EQ(copy.GetBusAddress(), L"12");
    EXPECT_EQ(copy.GetBusMasterConfigurationPart(), L"<x&y'");
    EXPECT_TRUE(copy.IsEqual(info));

    // The bus information is present but holds the slave form's element, which this class refuses.
    // The address 12 read before must survive.
    EXPECT_EQ(FailureOf([&] {
                  copy.Parse(ParameterDocument(
                      L"<BusInformation><SlaveAddress slaveAddress='1'/></BusInformation>"));
              }).first,
              558);
    EXPECT_EQ(copy.GetBusAddress(), L"12");
    // Markup that breaks off inside a tag is reported with a different code than a well-formed
    // document lacking the element.
    EXPECT_EQ(FailureOf([&] { copy.Parse(L"<BusInformation"); }).first, 526);
}

} // namespace
