#pragma once
// Internal to the XML layer: checks a parsed tree against the XDR schemas of
// a schema cache, marks every declared attribute and text-only element with
// its data type (for typed values) and adds missing default attributes.
// Elements of namespaces without a schema are not checked themselves; their
// children are. The work is linear in the size of the tree: child elements
// run through the compiled content model, and what an element type needs is
// looked up once per validation.
#include "platform/xml/XdrSchema.h"
#include "platform/xml/XmlLibrary.h"
#include "platform/xml/XmlParseError.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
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
        // The name as libxml2 holds it, for matching attributes.
        std::string namespaceUri;
        std::string localName;
        const XdrAttributeType* type;
        bool required;
        std::optional<std::wstring> defaultValue;
    };
    // An element's schema and type, found by its namespace and name.
    struct ElementDeclaration {
        const XdrSchema* schema = nullptr;
        const XdrElementType* type = nullptr;
    };
    using Describe = std::function<std::wstring()>;

    bool ValidateElement(xmlNode* element);
    std::optional<ElementDeclaration> Declaration(xmlNode* element);
    bool ValidateAttributes(xmlNode* element, const XdrSchema& schema, const XdrElementType& type);
    const std::vector<ResolvedAttribute>* ResolveAttributes(xmlNode* element, const XdrSchema& schema,
                                                            const XdrElementType& type);
    bool ValidateUndeclaredAttribute(xmlNode* element, xmlAttr* attribute, const XdrElementType& type);
    bool ValidateContent(xmlNode* element, const XdrElementType& type);
    bool CheckValue(xmlNode* node, const XdrDataType* type, const std::vector<std::wstring>& values,
                    const std::wstring& text, const Describe& what);
    bool AddDefault(xmlNode* element, const ResolvedAttribute& attribute);
    const XdrAttributeType* ResolveAttributeType(const XdrSchema& schema, const XdrElementType& type,
                                                 const XdrName& name) const;
    const XdrSchema* SchemaFor(const std::wstring& namespaceUri) const;
    const XdrSchema* SchemaFor(const xmlNs* ns);

    bool Fail(xmlNode* node, std::wstring reason);

    std::map<std::wstring, std::shared_ptr<const XdrSchema>> m_schemas;
    std::unordered_map<const xmlNs*, const XdrSchema*> m_schemaByNamespace;
    std::map<std::pair<const XdrSchema*, std::string>, const XdrElementType*> m_elementTypes;
    std::unordered_map<const XdrElementType*, std::vector<ResolvedAttribute>> m_attributes;
    std::vector<int> m_symbols;
    std::set<std::wstring> m_ids;
    std::vector<std::pair<std::wstring, xmlNode*>> m_idReferences;
    std::optional<XmlParseError> m_error;
};
