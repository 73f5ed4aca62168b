/*
 * Stateless helpers over the DOM, number formatting, module paths and the registry. Both loaders
 * configure a fresh document, parse into it and turn a failed parse into an empty optional. Node
 * helpers run a query first and act on its first match, so a query without a match changes
 * nothing.
 */
#include "ui/framework/GlobalUtilities.h"

#include "platform/com/ComError.h"
#include "platform/com/Variant.h"
#include "platform/system/Paths.h"
#include "platform/system/RegistryKey.h"

#include <cmath>
#include <cwctype>
#include <limits>

namespace {

// A registry string must fit 255 UTF-16 units with its terminating null.
constexpr std::size_t kRegistryStringLimit = 254;

std::optional<XmlDocument> Loaded(XmlDocument document, bool loaded) {
    if (!loaded)
        return std::nullopt;
    return document;
}

// Both switches act during parsing, so they must be set before either loader fills the document.
XmlDocument NewDocument() {
    XmlDocument document;
    document.SetValidateOnParse(false);
    document.SetResolveExternals(false);
    return document;
}

// SysStringLen gives the stored length, so embedded nulls survive, and a null BSTR reads as empty
// text. Other variant types are converted to text; a failed conversion raises.
std::wstring ValueText(const XmlNode& node) {
    const Variant value = node.NodeValue();
    if (value.vt == VT_BSTR)
        return value.bstrVal ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal)) : std::wstring();
    Variant text;
    ThrowIfFailed(VariantChangeType(&text, &value, 0, VT_BSTR), L"The node has no value");
    return text.bstrVal ? std::wstring(text.bstrVal, SysStringLen(text.bstrVal)) : std::wstring();
}

} // namespace

std::optional<XmlDocument> CGlobalUtilities::LoadXMLDocument(std::wstring_view text) {
    XmlDocument document = NewDocument();
    const bool loaded = document.LoadXml(text);
    return Loaded(document, loaded);
}

std::optional<XmlDocument> CGlobalUtilities::LoadXMLDocumentFromFile(const std::wstring& path) {
    XmlDocument document = NewDocument();
    const bool loaded = document.Load(path);
    return Loaded(document, loaded);
}

std::wstring CGlobalUtilities::GetNodeValue(const XmlNode& node, std::wstring_view query,
                                            const std::wstring& defaultValue) {
    const XmlNode match = node.SelectSingleNode(query);
    // The default stands in only for a missing node: a matched node with an empty value yields
    // empty text.
    return match ? ValueText(match) : defaultValue;
}

bool CGlobalUtilities::SetNodeValue(const XmlNode& node, std::wstring_view query, std::wstring_view value) {
    const XmlNode match = node.SelectSingleNode(query);
    if (!match)
        return false;
    match.SetNodeValue(value);
    return true;
}

bool CGlobalUtilities::SetAttributeValue(const XmlNode& node, std::wstring_view query, std::wstring_view name,
                                         std::wstring_view value) {
    if (!node)
        return false;
    const XmlNode target = query.empty() ? node : node.SelectSingleNode(query);
    if (!target)
        return false;
    const XmlNode attribute = target.SelectSingleNode(L"./@" + std::wstring(name));
    if (attribute) {
        attribute.SetNodeValue(value);
    } else {
        // A DOM attribute has to be created by the document that owns the target before it can be
        // attached.
        const XmlNode created = target.OwnerDocument().CreateAttribute(name);
        created.SetNodeValue(value);
        target.SetAttributeNode(created);
    }
    return true;
}

// The target is emptied before the source is read, so the two must be different nodes. Deep clones
// are appended, which leaves the source's children in place.
void CGlobalUtilities::CopyChildNodes(const XmlNode& target, const XmlNode& source) {
    while (const XmlNode child = target.FirstChild())
        target.RemoveChild(child);
    for (const XmlNode& child : source.ChildNodes())
        target.AppendChild(child.CloneNode(true));
}

// Skips white space, takes one optional sign and stops at the first non-digit: " 12ab" gives 12,
// "-1" gives 4294967295.
ULONG CGlobalUtilities::ToULong(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    constexpr unsigned long long kMax = std::numeric_limits<ULONG>::max();
    unsigned long long value = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - L'0');
        // Clamping at each step keeps the 64-bit accumulator from wrapping however many digits
        // follow.
        if (value > kMax) {
            overflow = true;
            value = kMax;
        }
    }
    // Overflow wins over the sign: "-4294967296" also gives 4294967295.
    if (overflow)
        return static_cast<ULONG>(kMax);
    const auto result = static_cast<ULONG>(value);
    return negative ? static_cast<ULONG>(0u - result) : result;
}

std::wstring CGlobalUtilities::ToString(ULONG value) {
    return std::to_wstring(value);
}

double CGlobalUtilities::Round(double value, LONG decimals) {
    double scaled = value * std::pow(10.0, decimals + 1);
    scaled += scaled >= 0 ? 5 : -5;
    scaled = std::trunc(scaled / 10);
    return scaled / std::pow(10.0, decimals);
}

std::wstring CGlobalUtilities::GetModuleDirectory(const void* addressInModule) {
    const std::wstring folder = ModuleFolder(addressInModule);
    // An empty folder stays empty; adding the slash would turn it into the root path.
    if (folder.empty() || folder.back() == L'/')
        return folder;
    return folder + L"/";
}

std::wstring CGlobalUtilities::ReadRegistryString(HKEY root, std::wstring_view subKey,
                                                  std::wstring_view valueName) {
    RegistryKey key;
    if (key.Open(root, subKey, KEY_READ) != ERROR_SUCCESS)
        return {};
    std::optional<std::wstring> value = key.QueryString(valueName);
    // The limit applies to the whole stored value, before the cut at the first null, so a long
    // value is refused even if its leading text is short.
    if (!value || value->size() > kRegistryStringLimit)
        return {};
    // The value is read up to its first terminating null, as a fixed buffer would.
    return value->substr(0, value->find(L'\0'));
}
