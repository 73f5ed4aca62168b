// Drives the XML layer with arbitrary bytes: loading (plain and validating),
// queries, XDR schema compilation, edits through the API and serialisation.
// The input is split at 0xFF bytes into a document, a query (also the script
// of the edits) and a schema. Anything but a ComError or a clean load failure
// is a finding; so is text written by the layer that does not load again
// into the same tree, before and after the edits.
#include "platform/com/ComError.h"
#include "platform/system/TextConversion.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlSchemaCache.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr const wchar_t* kSchema =
    L"<Schema xmlns='urn:schemas-microsoft-com:xml-data' xmlns:dt='urn:schemas-microsoft-com:datatypes'>"
    L"<AttributeType name='deviceStatus' dt:type='ui1' required='yes'/>"
    L"<AttributeType name='kind' dt:type='enumeration' dt:values='a b'/>"
    L"<AttributeType name='v' dt:type='i4' default='3'/>"
    L"<ElementType name='FDT' content='eltOnly' model='closed' order='many'>"
    L"<attribute type='v'/><element type='Status'/><element type='Item' maxOccurs='*'/>"
    L"<group order='one' minOccurs='0'><element type='Item'/><element type='Status'/></group></ElementType>"
    L"<ElementType name='Status' content='empty'><attribute type='deviceStatus'/><attribute type='kind'/>"
    L"</ElementType><ElementType name='Item' dt:type='dateTime'/></Schema>";

constexpr const wchar_t* kQueries[] = {
    L"//Status/@deviceStatus", L"//*", L"//@*", L"/FDT/*[0]", L"//f:Item|//Item", L"//*[@kind='a']/..",
    L".//Item[not(@v)]",
};

std::shared_ptr<XmlSchemaCache> Schemas() {
    static const auto cache = [] {
        auto created = std::make_shared<XmlSchemaCache>();
        created->AddText(L"x-schema:Fuzz.xml", kSchema);
        return created;
    }();
    return cache;
}

void Fail(const char* what, const std::wstring& text) {
    std::fprintf(stderr, "%s\n%s\n", what, WideToUtf8(text).c_str());
    std::abort();
}

void Query(const XmlNode& node, const std::wstring& query) {
    try {
        for (const XmlNode& found : node.SelectNodes(query)) {
            found.Xml();
            found.Text();
            try {
                found.TypedValue();
            } catch (const ComError&) {
            }
        }
    } catch (const ComError&) {
    }
}

// The tree as a reload of its text must give it back: kinds, namespaces and
// names, attribute values (declarations aside: the writer places them),
// comments and instructions, and character data in runs, since neighbouring
// text nodes are written as one and split CDATA sections as several. A text
// run of white space only goes at load outside xml:space='preserve'.
void Shape(const XmlNode& node, bool preserve, std::wstring& out) {
    out += std::to_wstring(static_cast<int>(node.Type())) + L"|" + node.NamespaceUri() + L"|" + node.Name() +
           L"\n";
    for (const XmlNode& attribute : node.Attributes()) {
        if (attribute.Name().starts_with(L"xmlns"))
            continue;
        out +=
            L"@" + attribute.NamespaceUri() + L"|" + attribute.BaseName() + L"=" + attribute.Text() + L"\n";
        if (attribute.Name() == L"xml:space")
            preserve = attribute.Text() == L"preserve";
    }
    XmlNodeType runType = XmlNodeType::None;
    std::wstring run;
    const auto endRun = [&] {
        const bool blank = run.find_first_not_of(L" \t\r\n") == std::wstring::npos;
        if (runType == XmlNodeType::CData || (runType == XmlNodeType::Text && (preserve || !blank)))
            out += std::to_wstring(static_cast<int>(runType)) + L"|" + run + L"\n";
        runType = XmlNodeType::None;
        run.clear();
    };
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        const XmlNodeType type = child.Type();
        if (type != runType)
            endRun();
        if (type == XmlNodeType::Text || type == XmlNodeType::CData) {
            runType = type;
            run += child.Text();
            continue;
        }
        if (type == XmlNodeType::Element) {
            Shape(child, preserve, out);
        } else {
            out +=
                std::to_wstring(static_cast<int>(type)) + L"|" + child.Name() + L"|" + child.Text() + L"\n";
        }
    }
    endRun();
}

std::wstring Shape(const XmlDocument& document) {
    std::wstring out;
    Shape(document.Node(), false, out);
    return out;
}

XmlDocument Reload(const std::wstring& text) {
    XmlDocument again;
    again.SetValidateOnParse(false);
    if (!again.LoadXml(text))
        Fail("written text does not load", text + L"\n" + again.ParseError().reason);
    return again;
}

// What the layer writes must load again into the same tree and, from then on,
// be written the same way; a tree just loaded is written the same way at once.
void CheckRoundTrip(const XmlDocument& document, bool justLoaded) {
    // A document whose root element was removed has no loadable text.
    if (!document.DocumentElement())
        return;
    const std::wstring text = document.Xml();
    const XmlDocument again = Reload(text);
    if (Shape(again) != Shape(document))
        Fail("written text loads into another tree", text + L"\n" + Shape(document) + L"\n" + Shape(again));
    const std::wstring reloadedText = again.Xml();
    if (justLoaded && reloadedText != text)
        Fail("written text changes on reload", text + L"\n" + reloadedText);
    if (Reload(reloadedText).Xml() != reloadedText)
        Fail("written text changes on the second reload", reloadedText);
}

// Rearranges the tree by the characters of the query text: every character
// picks an operation and the nodes it works on.
void Mutate(XmlDocument& document, const std::wstring& script) {
    const XmlNodeList elements = document.SelectNodes(L"//*");
    const XmlNodeList all = document.SelectNodes(L"//node()");
    if (elements.Length() == 0 || all.Length() == 0)
        return;
    for (std::size_t i = 0; i + 2 < script.size() && i < 60; i += 3) {
        const XmlNode target = elements.Item(static_cast<std::size_t>(script[i + 1]) % elements.Length());
        const XmlNode other = all.Item(static_cast<std::size_t>(script[i + 2]) % all.Length());
        try {
            switch (static_cast<unsigned>(script[i]) % 9) {
            case 0:
                target.AppendChild(other);
                break;
            case 1:
                target.InsertBefore(other, target.FirstChild());
                break;
            case 2:
                other.Parent() ? void(other.Parent().RemoveChild(other)) : void();
                break;
            case 3:
                // Deep copies of small subtrees only: repeated copies grow the tree exponentially.
                target.AppendChild(other.CloneNode(other.SelectNodes(L".//node()").Length() < 32));
                break;
            case 4:
                target.SetAttribute(L"a" + std::to_wstring(i), script.substr(i, 3));
                break;
            case 5:
                target.SetText(script.substr(i, 3));
                break;
            case 6:
                target.AppendChild(document.CreateElement(L"N"));
                break;
            case 7:
                target.RemoveAttribute(target.Attributes().Item(0).Name());
                break;
            default:
                other.Parent() ? void(other.Parent().ReplaceChild(target.CloneNode(false), other)) : void();
                break;
            }
        } catch (const ComError&) {
        }
    }
}

void Exercise(XmlDocument& document, const std::wstring& query) {
    document.SetSelectionNamespaces(L"xmlns:f='x-schema:Fuzz.xml' ");
    for (const wchar_t* fixed : kQueries) {
        Query(document.Node(), fixed);
    }
    if (!query.empty()) {
        Query(document.Node(), query);
        if (const XmlNode root = document.DocumentElement())
            Query(root, query);
    }
    CheckRoundTrip(document, true);
    const XmlNodeList before = document.SelectNodes(L"//*");
    Mutate(document, query);
    CheckRoundTrip(document, false);
    // Nodes the edits took out of the tree answer queries too.
    for (std::size_t i = 0; i < before.Length() && i < 4; ++i) {
        Query(before.Item(i), query.empty() ? std::wstring(L".//*") : query);
    }
    if (const XmlNode root = document.DocumentElement()) {
        XmlDocument copy;
        copy.AppendChild(copy.ImportNode(root, true));
        CheckRoundTrip(copy, false);
        root.CloneNode(true).Xml();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && parts.size() < 3) {
            parts.emplace_back();
        } else {
            parts.back() += static_cast<char>(data[i]);
        }
    }
    parts.resize(3);
    const std::wstring text = Utf8ToWide(parts[0]);
    const std::wstring query = Utf8ToWide(parts[1]);

    XmlDocument plain;
    plain.SetValidateOnParse(false);
    if (plain.LoadXml(text))
        Exercise(plain, query);

    XmlDocument validated;
    validated.SetSchemas(Schemas());
    if (validated.LoadXml(text))
        Exercise(validated, query);

    if (!parts[2].empty()) {
        auto cache = std::make_shared<XmlSchemaCache>();
        try {
            cache->AddText(L"x-schema:Fuzz.xml", Utf8ToWide(parts[2]));
            XmlDocument checked;
            checked.SetSchemas(cache);
            if (checked.LoadXml(text))
                Exercise(checked, query);
        } catch (const ComError&) {
        }
    }
    return 0;
}
