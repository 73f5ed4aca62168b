#pragma once
// Decides whether two element trees carry the same attributes, whatever the
// order of elements and attributes, their text and their namespace
// declarations. Each tree becomes a sorted list of "<path>/<attribute>:<value>"
// entries; the trees are equal when the lists are.
// Thread: stateless between calls. Owner: its creator.
#include "platform/xml/XmlNode.h"

#include <string>
#include <vector>

class CXMLComparer {
public:
    virtual ~CXMLComparer() = default;
    // ComError E_POINTER for a missing node.
    bool IsEqual(const XmlNode& first, const XmlNode& second) const;

private:
    static void Flatten(const XmlNode& node, std::vector<std::wstring>& entries, const std::wstring& path);
};
