#include "framework/foundation/XMLComparer.h"

#include "platform/com/ComError.h"

#include <algorithm>

bool CXMLComparer::IsEqual(const XmlNode& first, const XmlNode& second) const {
    std::vector<std::wstring> firstEntries, secondEntries;
    Flatten(first, firstEntries, std::wstring());
    Flatten(second, secondEntries, std::wstring());
    std::sort(firstEntries.begin(), firstEntries.end());
    std::sort(secondEntries.begin(), secondEntries.end());
    return firstEntries == secondEntries;
}

// The key of an element's attributes is its path followed directly by its own
// name; its children's paths continue from its path, not from its key. Stored
// comparisons depend on this shape, odd as it is.
void CXMLComparer::Flatten(const XmlNode& node, std::vector<std::wstring>& entries,
                           const std::wstring& path) {
    if (!node)
        throw ComError(E_POINTER);
    const std::wstring key = path + node.Name();
    if (node.Type() == XmlNodeType::Element) {
        for (const XmlNode& attribute : node.Attributes()) {
            const std::wstring name = attribute.Name();
            if (name.find(L"xmlns") != std::wstring::npos)
                continue;
            entries.push_back(key + L"/" + name + L":" + attribute.Text());
        }
    }
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling())
        if (child.Type() == XmlNodeType::Element)
            Flatten(child, entries, path + L"/" + child.Name());
}
