#pragma once
// Internal to the XML layer: checks a parsed tree against the XDR schemas of
// a schema cache, marks every declared attribute and text-only element with
// its data type (for typed values) and adds missing default attributes.
// Elements of namespaces without a schema are not checked themselves; their
// children are.
#include "platform/xml/XdrSchema.h"
#include "platform/xml/XmlLibrary.h"
#include "platform/xml/XmlParseError.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class XmlSchemaCache;

class XdrValidator {
public:
    explicit XdrValidator(const XmlSchemaCache& cache);

    // The first violation, or nullopt when the tree is valid.
    std::optional<XmlParseError> Validate(xmlDoc* doc);

private:
    struct ResolvedAttribute {
        XdrName name;
        const XdrAttributeType* type;
        bool required;
        std::optional<std::wstring> defaultValue;
    };
    using ChildKey = std::pair<std::wstring, std::wstring>;
    using Positions = std::vector<std::size_t>;

    bool ValidateElement(xmlNode* element);
    bool ValidateAttributes(xmlNode* element, const XdrSchema& schema, const XdrElementType& type);
    bool ValidateContent(xmlNode* element, const XdrElementType& type);
    bool CheckValue(xmlNode* node, const XdrDataType* type, const std::vector<std::wstring>& values,
                    const std::wstring& text, const std::wstring& what);
    bool AddDefault(xmlNode* element, const ResolvedAttribute& attribute);
    const XdrAttributeType* ResolveAttributeType(const XdrSchema& schema, const XdrElementType& type,
                                                 const XdrName& name) const;
    const XdrSchema* SchemaFor(const std::wstring& namespaceUri) const;

    Positions Match(const XdrParticle& particle, const std::vector<ChildKey>& children,
                    const Positions& starts) const;
    Positions MatchOnce(const XdrParticle& particle, const std::vector<ChildKey>& children,
                        const Positions& starts) const;

    bool Fail(xmlNode* node, std::wstring reason);

    std::map<std::wstring, std::shared_ptr<const XdrSchema>> m_schemas;
    std::set<std::wstring> m_ids;
    std::vector<std::pair<std::wstring, xmlNode*>> m_idReferences;
    std::optional<XmlParseError> m_error;
};
