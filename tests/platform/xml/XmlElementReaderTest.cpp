/*
 * Holds the event-driven element reader to what the loaded document tree shows for the same text.
 * For good texts the tree's elements are lined up in document order and a handler compares each
 * event as it arrives. For bad texts the handler drops the events, and the returned error is
 * compared field by field with the tree's own. Both comparisons run from memory and from a UTF-8
 * file. A last test lets an exception leave a callback and then reads again on the same thread.
 */
#include "platform/xml/XmlElementReader.h"
#include "platform/system/TextConversion.h"
#include "platform/xml/XmlDocument.h"

#include "fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {
// Strips only the four XML white space characters, so other blanks such as a no-break space stay.
// Text made of nothing else returns before the second search, which therefore always finds a
// character.
std::wstring Trimmed(const std::wstring& text) {
    const std::size_t begin = text.find_first_not_of(L" \t\r\n");
    return begin == std::wstring::npos ? L""
                                       : text.substr(begin, text.find_last_not_of(L" \t\r\n") - begin + 1);
}

// Checks the reader's events against the elements of the loaded document,
// in document order: the name, every attribute and the whole text.
class AgainstTree final : public XmlElementReader::Handler {
public:
    explicit AgainstTree(const XmlDocument& document) {
        for (const XmlNode& element : document.SelectNodes(L"//*"))
            m_elements.push_back(element);
    }
    // The running count doubles as the index of the expected element, which works because start
    // events come in document order. A failed ASSERT leaves just this callback, so the read itself
    // goes on.
    void StartElement(const XmlElementReader::Element& element) override {
        ASSERT_LT(m_started, m_elements.size());
        const XmlNode& expected = m_elements[m_started];
        EXPECT_TRUE(element.HasName(WideToUtf8(expected.Name()))) << WideToUtf8(expected.Name());
        // Catches a HasName that compares only the beginning or accepts everything.
        EXPECT_FALSE(element.HasName(WideToUtf8(expected.Name()) + "x"));
        for (const XmlNode& attribute : expected.Attributes()) {
            if (attribute.Name().starts_with(L"xmlns"))
                continue;
            EXPECT_EQ(element.Attribute(WideToUtf8(attribute.Name())), WideToUtf8(attribute.Text()));
        }
        EXPECT_EQ(element.Attribute("absent"), std::nullopt);
        m_open.push_back({m_started++, {}});
    }
    void EndElement() override {
        ASSERT_FALSE(m_open.empty());
        // Copied by value, because the entry is destroyed by the pop right after.
        const auto [index, text] = m_open.back();
        m_open.pop_back();
        // Only the reader's text is trimmed, so the tree's text has to come without outer white
        // space by itself, even for the element marked xml:space='preserve' that holds one blank.
        EXPECT_EQ(Trimmed(Utf8ToWide(text)), m_elements[index].Text())
            << WideToUtf8(m_elements[index].Name());
    }
    // Adds to every open element, since the text of an element includes that of its descendants:
    // when n holds an inner n with 'inner' and then ' tail', the outer one collects 'inner tail'
    // and the inner one 'inner'.
    void Text(std::string_view utf8) override {
        for (auto& open : m_open)
            open.second += utf8;
    }
    // The callbacks can't notice elements that were not reported, so the test compares this count
    // with the tree's.
    std::size_t Started() const { return m_started; }

private:
    std::vector<XmlNode> m_elements;
    // Stack of open elements with the innermost last: index into m_elements and text so far.
    std::vector<std::pair<std::size_t, std::string>> m_open;
    std::size_t m_started = 0;
};

TEST(XmlElementReader, ReportsWhatALoadedDocumentKeeps) {
    const wchar_t* documents[] = {
        (L"<r>\n  <a>  padded text  </a>\n  <b>\t</b>\n  <c xml:space='preserve'> </c>"
         L"<d>one <![CDATA[<two>]]> <e>three</e></d></r>"),
        L"<r xml:space='preserve'><a> <b xml:space='default'> </b> x<!-- c --> </a><c>\n</c></r>",
        L"<p:r xmlns:p='urn:p' xmlns='urn:d'><p:a p:k='1' k='2'>t&amp;&#32;&lt;</p:a><a>&#32;&#10;</a></p:r>",
        L"<?xml version='1.0'?><!DOCTYPE r><r><?pi  ?>a<!---->  <![CDATA[  ]]>b<![CDATA[]]></r>",
        L"<r k='\u00E4 &#9;x'>\u20AC\U0001D11E<n><n>inner</n> tail</n></r>",
    };
    for (const wchar_t* text : documents) {
        SCOPED_TRACE(WideToUtf8(text));
        XmlDocument document;
        ASSERT_TRUE(document.LoadXml(text)) << WideToUtf8(document.ParseError().reason);
        AgainstTree handler(document);
        EXPECT_EQ(XmlElementReader::ReadText(text, handler), std::nullopt);
        EXPECT_EQ(handler.Started(), document.SelectNodes(L"//*").Length());

        TempFolder folder;
        const std::wstring path = folder.Write("document.xml", WideToUtf8(text));
        AgainstTree fromFile(document);
        EXPECT_EQ(XmlElementReader::ReadFile(ReadRegularFile(path, 1 << 20), path, fromFile), std::nullopt);
    }
}

class Ignoring final : public XmlElementReader::Handler {
public:
    void StartElement(const XmlElementReader::Element&) override {}
    void EndElement() override {}
    void Text(std::string_view) override {}
};

void ExpectSameError(const std::optional<XmlParseError>& read, const XmlParseError& loaded) {
    // Guards the dereferences below; it ends this helper only, not the calling test.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->errorCode, loaded.errorCode);
    EXPECT_EQ(read->line, loaded.line);
    EXPECT_EQ(read->linePos, loaded.linePos);
    EXPECT_EQ(read->filePos, loaded.filePos);
    EXPECT_EQ(read->reason, loaded.reason);
    EXPECT_EQ(read->srcText, loaded.srcText);
    EXPECT_EQ(read->url, loaded.url);
}

// Malformed and hostile texts, and every cut of a good one, fail as a
// loaded document fails: the same error, word for word, from text and file.
TEST(XmlElementReader, FailsAsALoadedDocumentFails) {
    std::wstring deep;
    for (int i = 0; i < 300; ++i)
        deep += L"<a>";
    // Well formed with 257 different names, k0 to k256, so the refusal has to come from their
    // number.
    std::wstring manyAttributes = L"<a";
    for (int i = 0; i < 257; ++i)
        manyAttributes += L" k" + std::to_wstring(i) + L"='v'";
    manyAttributes += L"/>";
    // Cuts of the good text below bring the plainly malformed ones.
    std::vector<std::wstring> texts = {
        L"<p:a/>",
        L"<a x='1' x='2'/><b/>",
        L"<a>&undefined;\x01</a>",
        L"<!DOCTYPE a SYSTEM 'a.dtd'><a>&undefined;</a>",
        L"<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>",
        L"<!DOCTYPE a [<!ATTLIST a b CDATA 'x'>]><a/>",
        manyAttributes,
        deep,
        // The parser would end the text at its U+0000 and drop what follows.
        std::wstring(L"<a/>\0<b/>", 9),
        std::wstring(L"<a>x</a>\0", 9),
    };
    const std::wstring good =
        L"<?xml version='1.0'?>\n<T><languages><language lcid='1033' code='en'/></languages>"
        L"<entry key='K'><locale code='en'>a &amp; <![CDATA[b]]></locale></entry><!--c--></T>";
    // Stops one short of the full length, so the good text itself stays out; cut 0 adds the empty
    // text.
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        texts.push_back(good.substr(0, cut));
    TempFolder folder;
    for (const std::wstring& text : texts) {
        SCOPED_TRACE(WideToUtf8(text.substr(0, 120)));
        XmlDocument document;
        ASSERT_FALSE(document.LoadXml(text));
        Ignoring handler;
        ExpectSameError(XmlElementReader::ReadText(text, handler), document.ParseError());

        const std::wstring path = folder.Write("document.xml", WideToUtf8(text));
        ASSERT_FALSE(document.Load(path));
        ExpectSameError(XmlElementReader::ReadFile(ReadRegularFile(path, 1 << 20), path, handler),
                        document.ParseError());
    }
    const std::wstring missing = folder.File("missing.xml");
    XmlDocument document;
    ASSERT_FALSE(document.Load(missing));
    Ignoring handler;
    ExpectSameError(XmlElementReader::ReadFile(ReadRegularFile(missing, 1 << 20), missing, handler),
                    document.ParseError());
}

TEST(XmlElementReader, WhatAHandlerThrowsStopsTheReadAndComesOut) {
    class ThrowsAtSecond final : public XmlElementReader::Handler {
    public:
        void StartElement(const XmlElementReader::Element&) override {
            // The root is the first start and b the second, so the throw comes before any end
            // event; c and d are not reported.
            if (++started == 2)
                throw std::runtime_error("stop");
        }
        void EndElement() override { ++ended; }
        void Text(std::string_view) override {}
        int started = 0;
        int ended = 0;
    };
    ThrowsAtSecond handler;
    EXPECT_THROW(XmlElementReader::ReadText(L"<a><b/><c/><d>text</d></a>", handler), std::runtime_error);
    EXPECT_EQ(handler.started, 2);
    EXPECT_EQ(handler.ended, 0);
    // The thread reads on afterwards.
    Ignoring ignoring;
    EXPECT_EQ(XmlElementReader::ReadText(L"<a/>", ignoring), std::nullopt);
}
} // namespace
