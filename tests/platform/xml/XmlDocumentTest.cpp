#include "platform/xml/XmlDocument.h"
#include "platform/com/ComError.h"

#include "fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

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
    // Internal entities are expanded as the original parser did.
    const XmlDocument internal = Loaded(L"<!DOCTYPE a [<!ENTITY v 'value'>]><a x='&v;'>&v;</a>");
    EXPECT_EQ(internal.Xml(), L"<a x=\"value\">value</a>");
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
    EXPECT_EQ(request.Xml(), L"<Request xmlns=\"urn:d\"><fdt:CommunicationData xmlns:fdt=\"urn:f\" "
                             L"byteArray=\"0102\"/><Last/></Request>");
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
    EXPECT_EQ(request.Xml(), L"<Request xmlns=\"urn:d\"><Last/></Request>");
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
        {L"\u00E4\u20AC\U0001F600", L"\u00E4\u20AC\U0001F600", L"\u00E4\u20AC\U0001F600"},
    };
    for (const auto& c : cases) {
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
