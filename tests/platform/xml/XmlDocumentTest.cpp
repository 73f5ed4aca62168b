#include "platform/xml/XmlDocument.h"
#include "platform/com/ComError.h"
#include "platform/system/TextConversion.h"
#include "platform/xml/XmlEscape.h"
#include "platform/xml/XmlInputLimits.h"
#include "platform/xml/XmlLibrary.h"
#include "platform/xml/XmlLibraryMessages.h"
#include "platform/xml/XmlSchemaCache.h"

#include "fixtures/TempFolder.h"

#include <gtest/gtest.h>
#include <libxml/globals.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {
// A file in a fresh temporary folder, removed with the object.
class TempFile {
public:
    TempFile(const std::string& name, const std::string& content) : m_path(m_folder.Write(name, content)) {}
    const std::wstring& WidePath() const { return m_path; }

private:
    TempFolder m_folder;
    std::wstring m_path;
};

std::wstring Text(const Variant& value) {
    return value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal) : L"<not text>";
}

XmlDocument Loaded(const wchar_t* text) {
    XmlDocument document;
    EXPECT_TRUE(document.LoadXml(text)) << document.ParseError().reason;
    return document;
}

TEST(XmlDocument, ReportsWhereAMalformedTextFails) {
    XmlDocument document;
    ASSERT_FALSE(document.LoadXml(L"<?xml version='1.0'?>\n<FDT>\n  <Status value='1'>\n</FDT>"));
    const XmlParseError& error = document.ParseError();
    EXPECT_EQ(static_cast<std::uint32_t>(error.errorCode) & 0xFFFFF000u, 0xC00CE000u);
    EXPECT_EQ(error.line, 4);
    EXPECT_GT(error.linePos, 0);
    EXPECT_EQ(error.srcText, L"</FDT>");
    EXPECT_EQ(error.filePos,
              static_cast<LONG>(std::wstring(L"<?xml version='1.0'?>\n<FDT>\n  <Status value='1'>\n").size() +
                                error.linePos - 1));
    EXPECT_NE(error.reason.find(L"Status"), std::wstring::npos) << error.reason;
    EXPECT_TRUE(error.url.empty());
    EXPECT_FALSE(document.DocumentElement());
    EXPECT_EQ(document.Xml(), L"");
}

TEST(XmlDocument, RejectsEveryMalformedTextCleanly) {
    const wchar_t* cases[] = {
        L"",
        L"plain text",
        L"<a>",
        L"<a></b>",
        L"<a/><b/>",
        L"<p:a/>",
        L"<a p:x='1'/>",
        L"<a x='1' x='2'/>",
        L"<a>&undefined;</a>",
        L"<a x='<'/>",
        L"<?xml version='1.0'?>",
        L"<a>\x01</a>",
        L"<!DOCTYPE a [<!ENTITY e '&e;'>]><a>&e;</a>",
    };
    for (const wchar_t* text : cases) {
        XmlDocument document;
        EXPECT_FALSE(document.LoadXml(text)) << text;
        EXPECT_TRUE(FAILED(document.ParseError().errorCode)) << text;
        EXPECT_FALSE(document.ParseError().reason.empty()) << text;
        EXPECT_FALSE(document.DocumentElement()) << text;
    }
}

TEST(XmlDocument, LoadsFilesAndNamesThemInErrors) {
    TempFile good("good.xml", "<?xml version='1.0' encoding='ISO-8859-1'?><a v='\xE4'/>");
    XmlDocument document;
    ASSERT_TRUE(document.Load(good.WidePath())) << document.ParseError().reason;
    EXPECT_EQ(document.DocumentElement().GetAttribute(L"v"), L"\u00E4");

    TempFile bad("bad.xml", "<a>\n<b></a>");
    EXPECT_FALSE(document.Load(bad.WidePath()));
    EXPECT_EQ(document.ParseError().url, bad.WidePath());
    EXPECT_EQ(document.ParseError().line, 2);
    EXPECT_EQ(document.ParseError().srcText, L"<b></a>");

    EXPECT_FALSE(document.Load(good.WidePath() + L".missing"));
    EXPECT_EQ(document.ParseError().errorCode, kXmlFileError);
}

struct UnreadablePath {
    std::wstring path;
    const wchar_t* reason;
};

TEST(XmlDocument, ReadsRegularFilesOnlyAndReportsEveryFailureAsAParseError) {
    TempFolder folder;
    const std::wstring fifo = folder.File("fifo.xml");
    ASSERT_EQ(::mkfifo(WideToUtf8(fifo).c_str(), 0600), 0);
    const std::wstring large = folder.Write("large.xml", "<a/>");
    std::filesystem::resize_file(WideToUtf8(large), XmlInputLimits::kMaxBytes + 1);
    const UnreadablePath cases[] = {
        {Utf8ToWide(folder.Path().string()), L"not name a regular file"},
        {fifo, L"not name a regular file"},
        {L"/dev/zero", L"not name a regular file"},
        {folder.File("missing.xml"), L"does not exist"},
        {large, L"larger than"},
        {std::wstring(L"good.xml\0.txt", 13), L"not valid"},
        {L"", L"not valid"},
    };
    for (const auto& c : cases) {
        XmlDocument document;
        EXPECT_FALSE(document.Load(c.path)) << c.path;
        EXPECT_EQ(document.ParseError().errorCode, kXmlFileError) << c.path;
        EXPECT_NE(document.ParseError().reason.find(c.reason), std::wstring::npos)
            << c.path << ": " << document.ParseError().reason;
        EXPECT_EQ(document.ParseError().url, c.path);
        EXPECT_FALSE(document.DocumentElement());
        // The schema cache reads its files the same way.
        XmlSchemaCache cache;
        try {
            cache.Add(L"x-schema:S.xml", c.path);
            ADD_FAILURE() << "added " << c.path;
        } catch (const ComError& error) {
            EXPECT_NE(error.Description().find(c.reason), std::wstring::npos) << error.what();
        }
        EXPECT_EQ(cache.Length(), 0u);
    }
}

struct EncodedFile {
    std::string bytes;
    bool loads;
};

// The bounds are checked on the raw text, so a file must be in an encoding in
// which the check sees its markup; UTF-7 or EBCDIC could hide it.
TEST(XmlDocument, ReadsFilesInEncodingsThatShowTheirMarkup) {
    const EncodedFile cases[] = {
        {"<?xml version='1.0' encoding='UTF-7'?><a/>", false},
        {"<?xml version='1.0' encoding='IBM037'?><a/>", false},
        {std::string("\x4C\x6F\xA7\x94\x93\x40\xA5\x85\x99\xA2\x89\x96\x95", 13), false},
        {"<?xml version='1.0' encoding='UTF-16'?><a/>", false},
        {"<?xml version='1.0' encoding='windows-1252'?><a v='\x80'/>", true},
        {"<?xml version=\"1.0\" encoding = \"ISO-8859-15\" ?><a/>", true},
        {"\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><a/>", true},
        {std::string("\xFF\xFE<\0a\0/\0>\0", 10), true},
    };
    for (const auto& c : cases) {
        const TempFile file("encoded.xml", c.bytes);
        XmlDocument document;
        EXPECT_EQ(document.Load(file.WidePath()), c.loads) << c.bytes << ": " << document.ParseError().reason;
        if (!c.loads) {
            EXPECT_NE(document.ParseError().reason.find(L"encoding"), std::wstring::npos)
                << c.bytes << ": " << document.ParseError().reason;
        }
    }
}

// UTF-32 code units as the bytes of a file, in the given order.
std::string Utf32Bytes(std::u32string_view units, bool littleEndian) {
    std::string bytes;
    for (const char32_t unit : units)
        for (int k = 0; k < 4; ++k)
            bytes += static_cast<char>(unit >> (8 * (littleEndian ? k : 3 - k)));
    return bytes;
}

// A UTF-32 file, with a byte order mark or without, is refused as an encoding
// the system does not read, and the parser prints nothing on the frame's stderr.
TEST(XmlDocument, RefusesUtf32AsAnEncodingItDoesNotRead) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"little-endian with a mark", Utf32Bytes(U"\uFEFF<a>x</a>", true)},
        {"big-endian with a mark", Utf32Bytes(U"\uFEFF<a>x</a>", false)},
        {"little-endian without a mark", Utf32Bytes(U"<a>x</a>", true)},
        {"big-endian without a mark", Utf32Bytes(U"<a>x</a>", false)},
        {"declared", Utf32Bytes(U"\uFEFF<?xml version='1.0' encoding='UTF-32'?><a/>", true)},
    };
    for (const auto& c : cases) {
        const TempFile file("utf32.xml", c.bytes);
        XmlDocument document;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(document.Load(file.WidePath())) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        EXPECT_EQ(document.ParseError().reason,
                  L"The document is encoded in UTF-32, an encoding the system does not read.")
            << c.name;
        EXPECT_FALSE(document.DocumentElement()) << c.name;
    }
}

// What libxml2 says on its own (here a byte that the declared encoding does
// not define) reaches the installed sink, on every thread, and never stderr;
// after the parse the thread's handlers are its own again.
TEST(XmlDocument, RoutesTheParsersOwnMessagesToTheSink) {
    std::mutex lock;
    std::vector<std::wstring> messages;
    std::optional<XmlMessageRoute> route(std::in_place, [&](std::wstring_view message) {
        std::lock_guard guard(lock);
        messages.emplace_back(message);
    });
    const TempFile file("undefined.xml", "<?xml version='1.0' encoding='windows-1252'?><a v='\x81'/>");
    const auto load = [&] {
        XmlDocument document;
        EXPECT_FALSE(document.Load(file.WidePath()));
    };
    testing::internal::CaptureStderr();
    load();
    const std::size_t first = messages.size();
    std::thread(load).join();
    // Its generic output comes in pieces: they reach the sink as one line.
    const std::size_t before = messages.size();
    {
        const XmlLibraryMessageScope scope;
        xmlGenericError(xmlGenericErrorContext, "%s", "first piece, ");
        xmlGenericError(xmlGenericErrorContext, "%s\n", "second piece");
        xmlGenericError(xmlGenericErrorContext, "%s", "a line left open");
    }
    ASSERT_EQ(messages.size(), before + 2);
    EXPECT_EQ(messages[before], L"first piece, second piece");
    EXPECT_EQ(messages[before + 1], L"a line left open");
    messages.resize(before);
    route.reset();
    const xmlGenericErrorFunc own = xmlGenericError;
    const xmlStructuredErrorFunc ownStructured = xmlStructuredError;
    load();
    EXPECT_EQ(xmlGenericError, own);
    EXPECT_EQ(xmlStructuredError, ownStructured);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_GT(first, 0u);
    EXPECT_NE(messages[0].find(L"0x81"), std::wstring::npos) << messages[0];
    // The other thread's load says the same; with the route gone, nothing is said.
    ASSERT_EQ(messages.size(), 2 * first);
    EXPECT_EQ(std::vector(messages.begin() + std::ptrdiff_t(first), messages.end()),
              std::vector(messages.begin(), messages.begin() + std::ptrdiff_t(first)));
}

// UTF-16 code units as the bytes of a file, in the given order.
std::string Utf16Bytes(std::u16string_view units, bool littleEndian) {
    std::string bytes;
    for (const char16_t unit : units) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

struct CutFile {
    std::string bytes;
    const wchar_t* reason;
};

// Text that the parser would end early, drop a part of unseen or read as
// other characters is refused, from a file in any encoding and from a string.
TEST(XmlDocument, RefusesTextThatWouldBeCutOrReadOtherwise) {
    using namespace std::string_literals;
    const std::u16string loneHigh(1, static_cast<char16_t>(0xD800));
    const CutFile files[] = {
        {Utf16Bytes(u"\uFEFF<a>x</a>\0<b/>"s, true), L"U+0000"},
        {Utf16Bytes(u"\uFEFF<a>x</a>\0"s, false), L"U+0000"},
        {Utf16Bytes(u"\uFEFF<a/>" + loneHigh, true), L"inside a character"},
        {Utf16Bytes(u"\uFEFF<a/>", true) + "x", L"inside a character"},
        {"\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><a>\xC3\xA9</a>", L"encoding"},
    };
    for (const auto& c : files) {
        const TempFile file("cut.xml", c.bytes);
        XmlDocument document;
        EXPECT_FALSE(document.Load(file.WidePath())) << c.bytes;
        EXPECT_NE(document.ParseError().reason.find(c.reason), std::wstring::npos)
            << document.ParseError().reason;
    }
    const std::wstring texts[] = {
        L"<a>\n" + std::wstring(1, static_cast<wchar_t>(0xDC00)) + L"</a>",
        L"<a>\n<b c='" + std::wstring(1, static_cast<wchar_t>(0xD800)) + L"'/></a>",
        L"<a>\n<!--" + std::wstring(1, static_cast<wchar_t>(0x110000)) + L"--></a>",
    };
    for (const std::wstring& text : texts) {
        XmlDocument document;
        EXPECT_FALSE(document.LoadXml(text)) << document.Xml();
        EXPECT_NE(document.ParseError().reason.find(L"no Unicode character"), std::wstring::npos)
            << document.ParseError().reason;
        EXPECT_EQ(document.ParseError().line, 2);
    }
    // Every cut of a UTF-16 file: only whole characters after the root load.
    const std::u16string whole = u"\uFEFF<a>\u00E9\U0001F600</a>\n<!--\U0001F600-->";
    const std::size_t rootEnd = whole.find(u'\n');
    for (const bool littleEndian : {true, false}) {
        const std::string bytes = Utf16Bytes(whole, littleEndian);
        for (std::size_t cut = 1; cut <= bytes.size(); ++cut) {
            const TempFile file("cut.xml", bytes.substr(0, cut));
            XmlDocument document;
            const bool loads = cut == 2 * rootEnd || cut == 2 * (rootEnd + 1) || cut == bytes.size();
            EXPECT_EQ(document.Load(file.WidePath()), loads) << cut << ": " << document.ParseError().reason;
            if (loads) {
                EXPECT_EQ(document.DocumentElement().Text(), L"\u00E9\U0001F600") << cut;
            }
        }
    }
}

TEST(XmlDocument, NeverReadsExternalEntitiesOrDtds) {
    TempFile secret("secret.txt", "SECRET-CONTENT");
    TempFile dtd("defaults.dtd", "<!ATTLIST a injected CDATA 'FROM-DTD'>");
    const std::wstring secretUrl = L"file://" + secret.WidePath();
    const std::wstring dtdUrl = L"file://" + dtd.WidePath();
    const std::wstring cases[] = {
        L"<!DOCTYPE a [<!ENTITY x SYSTEM '" + secretUrl + L"'>]><a>&x;</a>",
        L"<!DOCTYPE a [<!ENTITY x SYSTEM '" + secret.WidePath() + L"'>]><a>&x;</a>",
        L"<!DOCTYPE a [<!ENTITY % p SYSTEM '" + secretUrl + L"'> %p;]><a/>",
        L"<!DOCTYPE a SYSTEM '" + dtdUrl + L"'><a/>",
        L"<!DOCTYPE a [<!ENTITY x SYSTEM 'http://127.0.0.1:9/x'>]><a>&x;</a>",
    };
    for (const auto& text : cases) {
        for (bool resolve : {false, true}) {
            XmlDocument document;
            document.SetResolveExternals(resolve);
            if (!document.LoadXml(text))
                continue;
            EXPECT_EQ(document.Xml().find(L"SECRET"), std::wstring::npos) << text;
            EXPECT_EQ(document.Xml().find(L"FROM-DTD"), std::wstring::npos) << text;
            EXPECT_EQ(document.Xml().find(L"DOCTYPE"), std::wstring::npos) << text;
        }
    }
    // A document type without declarations is no threat and loads.
    const XmlDocument plain = Loaded(L"<!DOCTYPE a SYSTEM 'a.dtd'><a x='1'/>");
    EXPECT_EQ(plain.Xml(), L"<a x=\"1\"/>");
}

// An element with the given number of attributes, namespace declarations when
// the prefix is "xmlns:".
std::wstring WithAttributes(std::size_t count, const std::wstring& prefix) {
    std::wstring text = L"<a";
    for (std::size_t i = 0; i < count; ++i) {
        text += L" " + prefix + L"a" + std::to_wstring(i) + L"='urn:" + std::to_wstring(i) + L"'";
    }
    return text + L"/>";
}

// Namespace declarations spread over nested elements, all in scope at the innermost.
std::wstring NestedDeclarations(std::size_t levels, std::size_t perLevel) {
    std::wstring open;
    std::wstring close;
    for (std::size_t level = 0; level < levels; ++level) {
        open += L"<e";
        for (std::size_t i = 0; i < perLevel; ++i) {
            open += L" xmlns:p" + std::to_wstring(level) + L"x" + std::to_wstring(i) + L"='urn:x'";
        }
        open += L">";
        close = L"</e>" + close;
    }
    return open + L"<leaf/>" + close;
}

struct BoundCase {
    std::wstring text;
    const wchar_t* reason; // null: loads
};

TEST(XmlDocument, RefusesDeclarationsAndDocumentsBeyondItsBounds) {
    // Ten levels of ten references each: 10^10 characters once expanded.
    std::wstring laughs = L"<!DOCTYPE a [<!ENTITY e0 'lol'>";
    for (int level = 1; level <= 10; ++level) {
        laughs += L"<!ENTITY e" + std::to_wstring(level) + L" '";
        for (int i = 0; i < 10; ++i) {
            laughs += L"&e" + std::to_wstring(level - 1) + L";";
        }
        laughs += L"'>";
    }
    laughs += L"]><a v='&e10;'/>";
    std::wstring pairs;
    for (int i = 0; i < 300; ++i) {
        pairs += L" k=v";
    }
    // Small in text, large as a tree.
    std::wstring manyElements = L"<r>";
    for (std::size_t i = 0; i < XmlInputLimits::kMaxMarkup; ++i) {
        manyElements += L"<a/>";
    }
    manyElements += L"</r>";
    const BoundCase cases[] = {
        {laughs, L"Entity declarations"},
        {L"<!DOCTYPE a [<!ENTITY v 'value'>]><a x='&v;'>&v;</a>", L"Entity declarations"},
        {L"<!DOCTYPE a [<!ENTITY % p 'x'>]><a/>", L"Entity declarations"},
        {L"<!DOCTYPE a [<!NOTATION n SYSTEM 'n'><!ENTITY u SYSTEM 'u' NDATA n>]><a/>",
         L"Entity declarations"},
        {L"<!DOCTYPE a [<!ATTLIST a xmlns:p CDATA 'urn:p' b CDATA 'x'>]><a/>",
         L"Attribute-list declarations"},
        {WithAttributes(256, L""), nullptr},
        {WithAttributes(257, L""), L"more than 256 attributes"},
        {WithAttributes(257, L"xmlns:"), L"more than 256 attributes"},
        // Only markup counts: the same "name=value" in comments, CDATA, values and text does not.
        {L"<r><!--" + pairs + L"--><![CDATA[" + pairs + L"]]><?pi " + pairs + L"?><x a='" + pairs + L"'>" +
             pairs + L"</x></r>",
         nullptr},
        {L"<!DOCTYPE a [<!-- ' [ --><!ELEMENT a ANY><?pi ]>?>]>" + WithAttributes(257, L""),
         L"more than 256 attributes"},
        {manyElements, L"tags and attributes"},
        {NestedDeclarations(16, 16), nullptr},
        {NestedDeclarations(16, 16).insert(2, L" xmlns:extra='urn:x'"),
         L"namespace declarations are in scope"},
    };
    for (const auto& c : cases) {
        const std::wstring shown = c.text.substr(0, 80);
        const auto expectVerdict = [&](const XmlDocument& document, bool loaded) {
            EXPECT_EQ(loaded, c.reason == nullptr) << shown;
            if (!c.reason)
                return;
            EXPECT_EQ(static_cast<std::uint32_t>(document.ParseError().errorCode) & 0xFFFFF000u, 0xC00CE000u)
                << shown;
            EXPECT_NE(document.ParseError().reason.find(c.reason), std::wstring::npos)
                << shown << ": " << document.ParseError().reason;
            EXPECT_GT(document.ParseError().line, 0) << shown;
            EXPECT_FALSE(document.DocumentElement());
        };
        XmlDocument document;
        expectVerdict(document, document.LoadXml(c.text));
        // Files are scanned in their own encoding; the largest case need not be written.
        if (c.text.size() > 65536)
            continue;
        const TempFile file(
            "bound.xml",
            Utf16Bytes(u"\uFEFF<?xml version='1.0' encoding='UTF-16'?>" + WideToUtf16(c.text), true));
        expectVerdict(document, document.Load(file.WidePath()));
    }
}

// A single text, value or name longer than the parser takes (10 MB) is
// refused, from a file as from a text and with the same error.
TEST(XmlDocument, RefusesATokenOverTheParsersLimitFromTextAndFileAlike) {
    const std::size_t over = 10'000'000 + 16;
    const std::string documents[] = {"<r>" + std::string(over, 'a') + "</r>",
                                     "<r>" + std::string(over, ' ') + "<x/></r>"};
    for (const std::string& text : documents) {
        const std::string shown = text.substr(0, 12);
        XmlDocument fromText;
        EXPECT_FALSE(fromText.LoadXml(Utf8ToWide(text))) << shown;
        const TempFile file("token.xml", text);
        XmlDocument fromFile;
        EXPECT_FALSE(fromFile.Load(file.WidePath())) << shown;
        EXPECT_EQ(fromFile.ParseError().errorCode, fromText.ParseError().errorCode) << shown;
        EXPECT_EQ(fromFile.ParseError().reason, fromText.ParseError().reason) << shown;
        EXPECT_EQ(fromFile.ParseError().filePos, fromText.ParseError().filePos) << shown;
    }
}

TEST(XmlDocument, DropsWhiteSpaceOnlyTextAndTrimsElementText) {
    const XmlDocument document =
        Loaded(L"<r>\n  <a>  padded text  </a>\n  <b>\t</b>\n  <c xml:space='preserve'> </c>"
               L"<d>one <![CDATA[<two>]]> <e>three</e></d></r>");
    const XmlNode root = document.DocumentElement();
    EXPECT_EQ(root.ChildNodes().Length(), 4u);
    const XmlNode a = root.FirstChild();
    EXPECT_EQ(a.Text(), L"padded text");
    EXPECT_EQ(Text(a.FirstChild().NodeValue()), L"  padded text  ");
    EXPECT_EQ(a.FirstChild().Text(), L"  padded text  ");
    EXPECT_FALSE(a.NextSibling().HasChildNodes());
    EXPECT_EQ(root.SelectSingleNode(L"c").FirstChild().Text(), L" ");
    EXPECT_EQ(root.SelectSingleNode(L"d").Text(), L"one <two>three");
    EXPECT_EQ(root.Text(), L"padded text   one <two>three");
}

struct KindCase {
    const wchar_t* query;
    XmlNodeType type;
    const wchar_t* name;
    const wchar_t* baseName;
    const wchar_t* prefix;
    const wchar_t* namespaceUri;
    const wchar_t* value; // null: VT_NULL
};

TEST(XmlDocument, NamesKindsAndValuesOfNodes) {
    const XmlDocument document =
        Loaded(L"<?xml version='1.0'?><!--c1--><FDT xmlns='urn:d' xmlns:fdt='urn:f' fdt:tag='T' plain='P'>"
               L"<fdt:Item>text</fdt:Item><![CDATA[raw <x>]]><?target some data?></FDT>");
    const KindCase cases[] = {
        {L"/", XmlNodeType::Document, L"#document", L"", L"", L"", nullptr},
        {L"/FDT", XmlNodeType::Element, L"FDT", L"FDT", L"", L"urn:d", nullptr},
        {L"//fdt:Item", XmlNodeType::Element, L"fdt:Item", L"Item", L"fdt", L"urn:f", nullptr},
        {L"/FDT/@fdt:tag", XmlNodeType::Attribute, L"fdt:tag", L"tag", L"fdt", L"urn:f", L"T"},
        {L"/FDT/@plain", XmlNodeType::Attribute, L"plain", L"plain", L"", L"", L"P"},
        {L"//fdt:Item/text()", XmlNodeType::Text, L"#text", L"", L"", L"", L"text"},
        {L"/FDT/text()", XmlNodeType::CData, L"#cdata-section", L"", L"", L"", L"raw <x>"},
        {L"/comment()", XmlNodeType::Comment, L"#comment", L"", L"", L"", L"c1"},
        {L"/FDT/processing-instruction()", XmlNodeType::ProcessingInstruction, L"target", L"target", L"", L"",
         L"some data"},
    };
    for (const auto& c : cases) {
        const XmlNode node = document.SelectSingleNode(c.query);
        ASSERT_TRUE(node) << c.query;
        EXPECT_EQ(node.Type(), c.type) << c.query;
        EXPECT_EQ(node.Name(), c.name) << c.query;
        EXPECT_EQ(node.BaseName(), c.baseName) << c.query;
        EXPECT_EQ(node.Prefix(), c.prefix) << c.query;
        EXPECT_EQ(node.NamespaceUri(), c.namespaceUri) << c.query;
        const Variant value = node.NodeValue();
        if (c.value) {
            EXPECT_EQ(Text(value), c.value) << c.query;
        } else {
            EXPECT_EQ(value.vt, VT_NULL) << c.query;
        }
    }
    const XmlNode declaration = document.DocumentElement().Attributes().Item(1);
    EXPECT_EQ(declaration.Name(), L"xmlns:fdt");
    EXPECT_EQ(declaration.BaseName(), L"fdt");
    EXPECT_EQ(declaration.Prefix(), L"xmlns");
    EXPECT_EQ(Text(declaration.NodeValue()), L"urn:f");
    EXPECT_THROW(document.DocumentElement().SetNodeValue(L"x"), ComError);
    EXPECT_EQ(Text(document.SelectSingleNode(L"//fdt:Item").TypedValue()), L"text");
}

std::wstring AttributeNames(const XmlNode& element) {
    std::wstring names;
    for (const XmlNode& attribute : element.Attributes()) {
        names += attribute.Name() + L"=" + attribute.Text() + L" ";
    }
    return names;
}

TEST(XmlDocument, KeepsAttributesInOrderAndAppendsNewOnes) {
    XmlDocument document = Loaded(L"<a xmlns:fdt='urn:f' z='1' b='2'/>");
    XmlNode a = document.DocumentElement();
    a.SetAttribute(L"b", L"changed");
    a.SetAttribute(L"fdt:tag", L"T");
    a.SetAttribute(L"c", L"3");
    EXPECT_EQ(AttributeNames(a), L"xmlns:fdt=urn:f z=1 b=changed fdt:tag=T c=3 ");
    EXPECT_EQ(a.GetAttributeNode(L"fdt:tag").NamespaceUri(), L"urn:f");
    a.RemoveAttribute(L"z");
    a.RemoveAttribute(L"missing");
    EXPECT_FALSE(a.GetAttribute(L"z"));
    EXPECT_EQ(a.GetAttribute(L"b"), L"changed");

    XmlNode made = document.CreateAttribute(L"fdt:systemTag");
    made.SetNodeValue(L"S");
    EXPECT_FALSE(a.SetAttributeNode(made));
    EXPECT_EQ(made.NamespaceUri(), L"urn:f");
    XmlNode replacement = document.CreateAttribute(L"b");
    replacement.SetNodeValue(L"again");
    EXPECT_EQ(a.SetAttributeNode(replacement).Text(), L"changed");
    EXPECT_EQ(AttributeNames(a), L"xmlns:fdt=urn:f b=again fdt:tag=T c=3 fdt:systemTag=S ");
    EXPECT_EQ(document.Xml(),
              L"<a xmlns:fdt=\"urn:f\" b=\"again\" fdt:tag=\"T\" c=\"3\" fdt:systemTag=\"S\"/>");
    a.SetAttribute(L"n", Variant(static_cast<BYTE>(7)));
    EXPECT_EQ(a.GetAttribute(L"n"), L"7");
    a.RemoveAttribute(L"n");
    EXPECT_THROW(a.SetAttribute(L"bad name", L"x"), ComError);
    EXPECT_THROW(a.SetAttributeNode(replacement), ComError);
}

TEST(XmlDocument, BuildsAndRearrangesTrees) {
    XmlDocument document = Loaded(L"<FDT xmlns='urn:d' xmlns:fdt='urn:f'><Request/></FDT>");
    const XmlNode request = document.SelectSingleNode(L"//Request");
    XmlNode data = document.CreateElement(L"fdt:CommunicationData");
    data.SetAttribute(L"byteArray", L"0102");
    request.AppendChild(document.CreateElement(L"Last"));
    request.InsertBefore(data, request.FirstChild());
    // "Last" was made in no namespace and stays there.
    EXPECT_EQ(request.Xml(), L"<Request xmlns=\"urn:d\"><fdt:CommunicationData xmlns:fdt=\"urn:f\" "
                             L"byteArray=\"0102\"/><Last xmlns=\"\"/></Request>");
    EXPECT_EQ(document.SelectNodes(L"//fdt:CommunicationData").Length(), 1u);

    XmlNode copy = request.CloneNode(true);
    XmlNode shallow = request.CloneNode(false);
    EXPECT_EQ(copy.ChildNodes().Length(), 2u);
    EXPECT_FALSE(shallow.HasChildNodes());
    EXPECT_FALSE(copy.Parent());

    const XmlNode removed = request.RemoveChild(request.LastChild());
    EXPECT_EQ(removed.Name(), L"Last");
    EXPECT_FALSE(removed.Parent());
    request.ReplaceChild(removed, data);
    EXPECT_EQ(request.Xml(), L"<Request xmlns=\"urn:d\"><Last xmlns=\"\"/></Request>");
    EXPECT_EQ(data.GetAttribute(L"byteArray"), L"0102");

    XmlDocument other = Loaded(L"<Other><Child a='1'/></Other>");
    const XmlNode imported = document.ImportNode(other.SelectSingleNode(L"//Child"), true);
    document.DocumentElement().AppendChild(imported);
    document.DocumentElement().AppendChild(other.DocumentElement());
    EXPECT_EQ(other.DocumentElement().Name(), L"Other");
    EXPECT_EQ(document.SelectNodes(L"//Child").Length(), 2u);

    EXPECT_THROW(request.AppendChild(document.DocumentElement()), ComError);
    EXPECT_THROW(request.AppendChild(request), ComError);
    EXPECT_THROW(document.AppendChild(document.CreateElement(L"Second")), ComError);
    EXPECT_THROW(document.AppendChild(document.CreateTextNode(L"t")), ComError);
    EXPECT_THROW(request.AppendChild(document.CreateAttribute(L"a")), ComError);
    EXPECT_THROW(request.RemoveChild(document.DocumentElement()), ComError);
    EXPECT_THROW(document.CreateElement(L"1bad"), ComError);
    EXPECT_THROW(XmlNode().Text(), ComError);
}

TEST(XmlDocument, KeepsNeighbouringTextNodesApart) {
    XmlDocument document = Loaded(L"<a/>");
    const XmlNode a = document.DocumentElement();
    const XmlNode first = a.AppendChild(document.CreateTextNode(L"one"));
    const XmlNode second = a.AppendChild(document.CreateTextNode(L"two"));
    EXPECT_EQ(a.ChildNodes().Length(), 2u);
    EXPECT_EQ(first.Text() + second.Text(), L"onetwo");
    a.SetText(L"replaced");
    EXPECT_EQ(first.Text(), L"one");
    EXPECT_EQ(a.Xml(), L"<a>replaced</a>");
}

TEST(XmlDocument, HandlesOutliveTheirDocumentAndItsReloads) {
    XmlNode kept;
    {
        XmlDocument document = Loaded(L"<a><b/></a>");
        kept = document.SelectSingleNode(L"//b");
        ASSERT_TRUE(document.LoadXml(L"<c/>"));
        EXPECT_EQ(document.DocumentElement().Name(), L"c");
        EXPECT_EQ(kept.Parent().Name(), L"a");
    }
    EXPECT_EQ(kept.Name(), L"b");
    EXPECT_EQ(kept.OwnerDocument().DocumentElement().Name(), L"c");
}

struct EscapeCase {
    const wchar_t* value;
    const wchar_t* attribute;
    const wchar_t* text;
};

TEST(XmlDocument, EscapesEveryValueItWrites) {
    const EscapeCase cases[] = {
        {L"a<b", L"a&lt;b", L"a&lt;b"},
        {L"a&b", L"a&amp;b", L"a&amp;b"},
        {L"a>b", L"a&gt;b", L"a&gt;b"},
        {L"it's", L"it&apos;s", L"it's"},
        {L"say \"x\"", L"say &quot;x&quot;", L"say \"x\""},
        {L"&amp;", L"&amp;amp;", L"&amp;amp;"},
        {L"line\nbreak\ttab", L"line&#10;break&#9;tab", L"line\nbreak\ttab"},
        {L"cr\r", L"cr&#13;", L"cr&#13;"},
        {L"\u00E4\u20AC\U0001F600", L"\u00E4\u20AC\U0001F600", L"\u00E4\u20AC\U0001F600"},
    };
    for (const auto& c : cases) {
        // Text written by hand uses the same escaper.
        EXPECT_EQ(EscapeXmlAttribute(c.value), c.attribute);
        EXPECT_EQ(EscapeXmlText(c.value), c.text);
        XmlDocument document;
        XmlNode root = document.AppendChild(document.CreateElement(L"r"));
        root.SetAttribute(L"v", c.value);
        root.SetText(c.value);
        EXPECT_EQ(document.Xml(), std::wstring(L"<r v=\"") + c.attribute + L"\">" + c.text + L"</r>")
            << c.value;
        XmlDocument reloaded = Loaded(document.Xml().c_str());
        EXPECT_EQ(reloaded.DocumentElement().GetAttribute(L"v"), c.value);
        EXPECT_EQ(Text(reloaded.DocumentElement().FirstChild().NodeValue()), c.value);
    }
    XmlDocument document;
    XmlNode root = document.AppendChild(document.CreateElement(L"r"));
    root.AppendChild(document.CreateComment(L"a--b-"));
    root.AppendChild(document.CreateComment(L"a---b--"));
    root.AppendChild(document.CreateCDataSection(L"x]]>y"));
    root.AppendChild(document.CreateProcessingInstruction(L"pi", L"a?>b"));
    XmlDocument reloaded = Loaded(document.Xml().c_str());
    EXPECT_EQ(reloaded.DocumentElement().Text(), L"x]]>y");
}

// Every node with its kind, name, namespace and value, in document order.
void Flatten(const XmlNode& node, std::wstring& out) {
    out += std::to_wstring(static_cast<int>(node.Type())) + L"|" + node.Name() + L"|" + node.NamespaceUri() +
           L"|";
    const Variant value = node.NodeValue();
    if (value.vt == VT_BSTR)
        out += Text(value);
    out += L"\n";
    for (const XmlNode& attribute : node.Attributes()) {
        Flatten(attribute, out);
    }
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        Flatten(child, out);
    }
}

TEST(XmlDocument, RoundTripsThroughItsText) {
    const wchar_t* cases[] = {
        L"<?xml version='1.0'?><!--lead--><FDT xmlns='urn:d' xmlns:fdt='urn:f' fdt:tag='a&lt;b&amp;c' "
        L"q=\"'\">"
        L"<fdt:X v='&quot;'>t&gt;<![CDATA[c]]><?p d?></fdt:X><Y xmlns=''><Z/></Y></FDT>",
        L"<a xml:space='preserve'>  <b> x </b>  </a>",
        L"<p:a xmlns:p='urn:p'><q:b xmlns:q='urn:p' p:c='1'/></p:a>",
    };
    for (const wchar_t* text : cases) {
        const XmlDocument first = Loaded(text);
        const XmlDocument second = Loaded(first.Xml().c_str());
        std::wstring expected;
        std::wstring actual;
        Flatten(first.Node(), expected);
        Flatten(second.Node(), actual);
        EXPECT_EQ(actual, expected) << text;
        EXPECT_EQ(second.Xml(), first.Xml());
    }
}

TEST(XmlDocument, ListsTheNamespacesItUses) {
    const XmlDocument document =
        Loaded(L"<FDT xmlns='x-schema:A.xml' xmlns:fdt='x-schema:B.xml'><X xmlns:fdt2='x-schema:B.xml'/>"
               L"<Y xmlns:c='x-schema:C.xml'/></FDT>");
    EXPECT_EQ(document.Namespaces(),
              (std::vector<std::wstring>{L"x-schema:A.xml", L"x-schema:B.xml", L"x-schema:C.xml"}));
}

TEST(XmlDocument, ElementsMadeWithANamespaceDeclareIt) {
    XmlDocument document = Loaded(L"<r xmlns:fdt='urn:f'/>");
    XmlNode root = document.DocumentElement();
    root.AppendChild(document.CreateElementNs(L"fdt:A", L"urn:f"));
    root.AppendChild(document.CreateElementNs(L"g:B", L"urn:g"));
    root.AppendChild(document.CreateNode(XmlNodeType::Element, L"C", L"urn:c"));
    EXPECT_EQ(document.Xml(),
              L"<r xmlns:fdt=\"urn:f\"><fdt:A/><g:B xmlns:g=\"urn:g\"/><C xmlns=\"urn:c\"/></r>");
    EXPECT_EQ(root.SelectSingleNode(L"C").NamespaceUri(), L"urn:c");
    EXPECT_THROW(document.CreateElementNs(L"p:x", L""), ComError);
}
} // namespace

namespace {
// The way the system copies an element: a new element of the same name and
// namespace, then every attribute (declarations included) one by one.
XmlNode CopyElement(const XmlNode& source, const std::wstring& name) {
    const XmlDocument document = source.OwnerDocument();
    XmlNode copy = document.CreateNode(XmlNodeType::Element, name, source.NamespaceUri());
    for (const XmlNode& attribute : source.Attributes()) {
        XmlNode made = document.CreateAttribute(attribute.Name());
        made.SetNodeValue(attribute.Text());
        copy.SetAttributeNode(made);
    }
    for (XmlNode child = source.FirstChild(); child; child = child.NextSibling()) {
        if (child.Type() == XmlNodeType::Element)
            copy.AppendChild(CopyElement(child, child.Name()));
    }
    return copy;
}

TEST(XmlDocument, CopiesElementsAttributeByAttribute) {
    XmlDocument document = Loaded(
        L"<FDT xmlns='urn:d' xmlns:appId='urn:a'><StandardFunctions xmlns:x='urn:x' x:k='1' label='old'>"
        L"<appId:ApplicationId applicationId='fdtIdentify'/></StandardFunctions></FDT>");
    const XmlNode source = document.SelectSingleNode(L"//StandardFunctions");
    XmlNode copy = CopyElement(source, L"Functions");
    copy.SetAttribute(L"label", L"fdtIdentify");
    copy.RemoveChild(copy.SelectSingleNode(L"./appId:ApplicationId"));
    document.DocumentElement().ReplaceChild(copy, source);
    EXPECT_EQ(document.Xml(),
              L"<FDT xmlns=\"urn:d\" xmlns:appId=\"urn:a\"><Functions xmlns:x=\"urn:x\" x:k=\"1\" "
              L"label=\"fdtIdentify\"/></FDT>");
    EXPECT_EQ(document.SelectSingleNode(L"//Functions/@x:k").NamespaceUri(), L"urn:x");

    // A prefix declared after the name was written binds when it is declared.
    XmlNode late = document.CreateElement(L"q:Late");
    document.DocumentElement().AppendChild(late);
    late.SetAttribute(L"xmlns:q", L"urn:q");
    EXPECT_EQ(late.NamespaceUri(), L"urn:q");
    const XmlDocument reloaded = Loaded(document.Xml().c_str());
    EXPECT_EQ(reloaded.SelectSingleNode(L"//q:Late").NamespaceUri(), L"urn:q");
}
} // namespace

namespace {
// Every node below the node with its kind, namespace, name and value; attributes
// by namespace and local name (their prefix is the writer's choice), namespace
// declarations left out.
void Shape(const XmlNode& node, std::wstring& out) {
    const bool attribute = node.Type() == XmlNodeType::Attribute;
    out += std::to_wstring(static_cast<int>(node.Type())) + L"|" + node.NamespaceUri() + L"|" +
           (attribute ? node.BaseName() : node.Name()) + L"|";
    const Variant value = node.NodeValue();
    if (value.vt == VT_BSTR)
        out += Text(value);
    out += L"\n";
    for (const XmlNode& child : node.Attributes()) {
        if (!child.Name().starts_with(L"xmlns"))
            Shape(child, out);
    }
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        Shape(child, out);
    }
}

std::wstring Shape(const XmlDocument& document) {
    std::wstring out;
    Shape(document.Node(), out);
    return out;
}

struct EditCase {
    const char* what;
    const wchar_t* source;
    std::function<void(const XmlDocument&)> edit;
    bool writable;
};

const EditCase kEdits[] = {
    {"an element made without namespace below a default namespace", L"<r xmlns='urn:d'><a/></r>",
     [](const XmlDocument& document) {
         document.SelectSingleNode(L"//a").AppendChild(document.CreateElement(L"N"));
     },
     true},
    {"an element moved out of a scope without default namespace",
     L"<r xmlns='urn:d'><y xmlns=''><z/></y></r>",
     [](const XmlDocument& document) {
         document.DocumentElement().AppendChild(document.SelectSingleNode(L"//z"));
     },
     true},
    {"elements without namespace and in the outer one below another default namespace", L"<r xmlns='urn:d'/>",
     [](const XmlDocument& document) {
         const XmlNode a = document.DocumentElement().AppendChild(document.CreateElementNs(L"A", L"urn:a"));
         a.AppendChild(document.CreateElement(L"B"));
         a.AppendChild(document.CreateElementNs(L"C", L"urn:d"));
     },
     true},
    {"an attribute whose prefix the element's own name takes for another namespace",
     L"<r xmlns:p='urn:1'><p:x/><s xmlns:p='urn:2'/></r>",
     [](const XmlDocument& document) {
         const XmlNode x = document.SelectSingleNode(L"//p:x");
         document.SelectSingleNode(L"//s").AppendChild(x);
         x.SetAttribute(L"p:b", L"v");
     },
     true},
    {"a default namespace removed from the element that uses it", L"<r xmlns='urn:d'><a/></r>",
     [](const XmlDocument& document) { document.DocumentElement().RemoveAttribute(L"xmlns"); }, true},
    {"an attribute set again through another prefix of its namespace",
     L"<r xmlns:p='urn:1' xmlns:q='urn:1' p:a='1'/>",
     [](const XmlDocument& document) { document.DocumentElement().SetAttribute(L"q:a", L"2"); }, true},
    {"an attribute of the xml namespace", L"<r/>",
     [](const XmlDocument& document) { document.DocumentElement().SetAttribute(L"xml:lang", L"en"); }, true},
    {"an element whose prefix is declared nowhere", L"<r/>",
     [](const XmlDocument& document) {
         document.DocumentElement().AppendChild(document.CreateElement(L"q:x"));
     },
     false},
    {"an attribute whose prefix is declared nowhere", L"<r/>",
     [](const XmlDocument& document) { document.DocumentElement().SetAttribute(L"q:a", L"1"); }, false},
};

TEST(XmlDocument, WritesEditedTreesAsTextThatLoadsIntoTheSameTree) {
    for (const auto& c : kEdits) {
        const XmlDocument edited = Loaded(c.source);
        c.edit(edited);
        if (!c.writable) {
            EXPECT_THROW(edited.Xml(), ComError) << c.what;
            EXPECT_THROW(edited.DocumentElement().Xml(), ComError) << c.what;
            continue;
        }
        const std::wstring text = edited.Xml();
        XmlDocument reloaded;
        ASSERT_TRUE(reloaded.LoadXml(text)) << c.what << ": " << text << "\n" << reloaded.ParseError().reason;
        EXPECT_EQ(Shape(reloaded), Shape(edited)) << c.what << ": " << text;
        EXPECT_EQ(reloaded.Xml(), text) << c.what;
    }
}

struct RefusedEdit {
    const char* what;
    std::function<void(const XmlDocument&)> edit;
};

// Setters refuse what XML cannot carry; text written by hand gets U+FFFD in its place.
TEST(XmlDocument, SettersRefuseWhatXmlCannotCarry) {
    const std::wstring badCharacters[] = {std::wstring(1, L'\0'),
                                          L"\x01",
                                          L"\x1F",
                                          L"\xFFFE",
                                          L"\xFFFF",
                                          std::wstring(1, static_cast<wchar_t>(0xD800)),
                                          std::wstring(1, static_cast<wchar_t>(0x110000))};
    EXPECT_TRUE(IsXmlText(L"\t\n\r \uD7FF\uE000\uFFFD\U00010000\U0010FFFF"));
    for (const std::wstring& bad : badCharacters) {
        const std::wstring text = L"a" + bad + L"b";
        EXPECT_FALSE(IsXmlText(text));
        EXPECT_EQ(EscapeXmlText(text), L"a\uFFFDb");
        EXPECT_EQ(EscapeXmlAttribute(bad + L"<"), L"\uFFFD&lt;");
        const RefusedEdit edits[] = {
            {"attribute value", [&](const XmlDocument& d) { d.DocumentElement().SetAttribute(L"v", text); }},
            {"attribute name", [&](const XmlDocument& d) { d.DocumentElement().SetAttribute(text, L"v"); }},
            {"element text", [&](const XmlDocument& d) { d.DocumentElement().SetText(text); }},
            {"text value",
             [&](const XmlDocument& d) { d.SelectSingleNode(L"//t/text()").SetNodeValue(text); }},
            {"attribute node value",
             [&](const XmlDocument& d) { d.SelectSingleNode(L"//@v").SetNodeValue(text); }},
            {"comment value",
             [&](const XmlDocument& d) { d.SelectSingleNode(L"//comment()").SetNodeValue(text); }},
            {"text node", [&](const XmlDocument& d) { d.CreateTextNode(text); }},
            {"CDATA section", [&](const XmlDocument& d) { d.CreateCDataSection(text); }},
            {"comment", [&](const XmlDocument& d) { d.CreateComment(text); }},
            {"instruction data", [&](const XmlDocument& d) { d.CreateProcessingInstruction(L"pi", text); }},
            {"element name", [&](const XmlDocument& d) { d.CreateElement(text); }},
            {"namespace", [&](const XmlDocument& d) { d.CreateElementNs(L"x", text); }},
            {"declaration",
             [&](const XmlDocument& d) { d.DocumentElement().SetAttribute(L"xmlns:n", text); }},
        };
        for (const auto& edit : edits) {
            const XmlDocument document = Loaded(L"<r v='1'><t>x</t><!--c--></r>");
            const std::wstring before = document.Xml();
            try {
                edit.edit(document);
                ADD_FAILURE() << edit.what << " took U+" << std::hex << static_cast<unsigned>(bad[0]);
            } catch (const ComError& error) {
                EXPECT_EQ(error.Error(), E_INVALIDARG) << edit.what;
            }
            EXPECT_EQ(document.Xml(), before) << edit.what;
        }
    }
    EXPECT_FALSE(XmlDocument().SetSelectionNamespaces(std::wstring(L"xmlns:a='urn:\0'", 15)));
}

TEST(XmlDocument, RefusesBindingsNoDocumentMayDeclare) {
    const RefusedEdit edits[] = {
        {"xmlns as a prefix",
         [](const XmlDocument& d) { d.DocumentElement().SetAttribute(L"xmlns:xmlns", L"urn:x"); }},
        {"xml to another namespace", [](const XmlDocument& d) { d.CreateElementNs(L"xml:a", L"urn:x"); }},
        {"the xml namespace to another prefix",
         [](const XmlDocument& d) {
             d.DocumentElement().SetAttribute(L"xmlns:p", L"http://www.w3.org/XML/1998/namespace");
         }},
        {"the xmlns namespace",
         [](const XmlDocument& d) { d.CreateElementNs(L"p:a", L"http://www.w3.org/2000/xmlns/"); }},
        {"a target reserved for the declaration",
         [](const XmlDocument& d) { d.CreateProcessingInstruction(L"XmL", L""); }},
        // The element's own name is in no namespace; the declaration would put it in one.
        {"a default namespace over a name without one",
         [](const XmlDocument& d) { d.DocumentElement().SetAttribute(L"xmlns", L"urn:x"); }},
        {"a prefix the element's name uses for another namespace",
         [](const XmlDocument& d) { d.SelectSingleNode(L"//p:c").SetAttribute(L"xmlns:p", L"urn:other"); }},
    };
    for (const auto& edit : edits) {
        const XmlDocument document = Loaded(L"<r><p:c xmlns:q='urn:q' q:a='1' xmlns:p='urn:p'/></r>");
        const std::wstring before = document.Xml();
        EXPECT_THROW(edit.edit(document), ComError) << edit.what;
        EXPECT_EQ(document.Xml(), before) << edit.what;
    }
    // "xml" is bound everywhere.
    const XmlDocument document = Loaded(L"<r/>");
    EXPECT_EQ(document.CreateElementNs(L"xml:a", L"http://www.w3.org/XML/1998/namespace").Name(), L"xml:a");
}
} // namespace
