/*
 * Compiles the node tree of an XDR schema into maps of element and attribute types, and throws at
 * the first declaration it cannot accept. Compile walks the root's children once and hands them to
 * CompileAttributeType or CompileElementType; the latter builds the content model through
 * CompileParticle, which calls itself for nested groups. Children that match no expected XDR name
 * are passed over without an error. References to other types stay names, but their prefixes are
 * turned into namespaces here, where the nodes that carry the prefix bindings are at hand.
 */
#include "platform/xml/XdrSchema.h"

#include "platform/com/ComError.h"
#include "platform/xml/XmlDocument.h"

namespace {
[[noreturn]] void Invalid(const std::wstring& reason) {
    throw ComError(E_FAIL, reason, L"XmlSchemaCache");
}

// An attribute by namespace and local name ("" for no namespace).
std::optional<std::wstring> Attribute(const XmlNode& node, std::wstring_view namespaceUri,
                                      std::wstring_view name) {
    for (const XmlNode& attribute : node.Attributes()) {
        // Namespace declarations are filtered out, so a lookup cannot take xmlns or xmlns:dt for
        // an ordinary attribute.
        if (attribute.BaseName() == name && attribute.NamespaceUri() == namespaceUri &&
            !attribute.Prefix().starts_with(L"xmlns") && attribute.Name() != L"xmlns") {
            return attribute.Text();
        }
    }
    return std::nullopt;
}

std::wstring RequiredName(const XmlNode& node, const wchar_t* what) {
    auto name = Attribute(node, L"", what);
    // An empty name counts as missing, so the type maps never get an empty key.
    if (!name || name->empty())
        Invalid(L"An " + node.BaseName() + L" declaration has no " + what + L" attribute.");
    return *name;
}

bool IsXdr(const XmlNode& node, std::wstring_view name) {
    return node.Type() == XmlNodeType::Element && node.NamespaceUri() == kXdrNamespace &&
           node.BaseName() == name;
}

bool YesNo(const std::optional<std::wstring>& text, bool fallback, const wchar_t* what) {
    if (!text)
        return fallback;
    if (*text == L"yes")
        return true;
    if (*text == L"no")
        return false;
    Invalid(std::wstring(L"The value of '") + what + L"' must be 'yes' or 'no', not '" + *text + L"'.");
}

std::vector<std::wstring> SplitValues(const std::wstring& text) {
    std::vector<std::wstring> values;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(L' ', start);
        const std::size_t stop = end == std::wstring::npos ? text.size() : end;
        // Runs of spaces give no empty values: in "a  b" the second pass has start and stop both
        // at 2 and adds nothing, and the third takes "b". After the last value start is size + 1,
        // which ends the loop.
        if (stop > start)
            values.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return values;
}

// dt:type (and dt:values) on a node; nullopt when there is no dt:type.
std::optional<std::pair<const XdrDataType*, std::vector<std::wstring>>> DataTypeOf(const XmlNode& node) {
    const auto typeName = Attribute(node, kXdrDataTypesNamespace, L"type");
    if (!typeName)
        return std::nullopt;
    const XdrDataType* type = FindXdrDataType(*typeName);
    if (!type)
        Invalid(L"The data type '" + *typeName + L"' is not known.");
    std::vector<std::wstring> values;
    if (const auto valueText = Attribute(node, kXdrDataTypesNamespace, L"values"))
        values = SplitValues(*valueText);
    if (type->name == L"enumeration" && values.empty()) {
        // The message falls back to the node's own name because a datatype child need not have a
        // name attribute.
        Invalid(L"The enumeration type of '" + Attribute(node, L"", L"name").value_or(node.BaseName()) +
                L"' has no dt:values.");
    }
    return std::make_pair(type, std::move(values));
}

void CheckDefault(const XdrAttributeType& type, const std::optional<std::wstring>& value) {
    // No data type means a plain string, which any default fits.
    if (!value || !type.dataType)
        return;
    if (CheckXdrValue(*type.dataType, *value, type.values) != XdrValueCheck::Valid) {
        Invalid(L"The default value '" + *value + L"' of attribute '" + type.name +
                L"' does not fit its type.");
    }
}

XdrAttributeType CompileAttributeType(const XmlNode& node) {
    XdrAttributeType type;
    type.name = RequiredName(node, L"name");
    auto dataType = DataTypeOf(node);
    // A dt:type on the declaration itself wins; otherwise the first datatype child that has one is
    // taken, and the loop stops there.
    for (XmlNode child = node.FirstChild(); child && !dataType; child = child.NextSibling()) {
        if (IsXdr(child, L"datatype"))
            dataType = DataTypeOf(child);
    }
    if (dataType) {
        type.dataType = dataType->first;
        type.values = std::move(dataType->second);
    }
    type.required = YesNo(Attribute(node, L"", L"required"), false, L"required");
    type.defaultValue = Attribute(node, L"", L"default");
    CheckDefault(type, type.defaultValue);
    return type;
}

// Accepts 0 and 1 for minOccurs, 1 and * for maxOccurs; "2" is refused for either, and "*" becomes
// kUnbounded, which is -1. A missing attribute means one occurrence.
int Occurs(const std::optional<std::wstring>& text, bool maximum) {
    if (!text)
        return 1;
    if (*text == L"0" && !maximum)
        return 0;
    if (*text == L"1")
        return 1;
    if (*text == L"*" && maximum)
        return XdrParticle::kUnbounded;
    Invalid(std::wstring(maximum ? L"maxOccurs" : L"minOccurs") + L" cannot be '" + *text + L"'.");
}

XdrOrder OrderOf(const std::optional<std::wstring>& text, XdrOrder fallback) {
    if (!text)
        return fallback;
    if (*text == L"seq")
        return XdrOrder::Seq;
    if (*text == L"one")
        return XdrOrder::One;
    if (*text == L"many")
        return XdrOrder::Many;
    Invalid(L"The order '" + *text + L"' is not known.");
}

XdrContent ContentOf(const std::optional<std::wstring>& text) {
    if (!text || *text == L"mixed")
        return XdrContent::Mixed;
    if (*text == L"empty")
        return XdrContent::Empty;
    if (*text == L"textOnly")
        return XdrContent::TextOnly;
    if (*text == L"eltOnly")
        return XdrContent::EltOnly;
    Invalid(L"The content '" + *text + L"' is not known.");
}
} // namespace

std::shared_ptr<const XdrSchema> XdrSchema::Compile(const XmlDocument& document, std::wstring namespaceUri) {
    const XmlNode root = document.DocumentElement();
    if (!IsXdr(root, L"Schema"))
        Invalid(L"The document is not an XDR schema.");
    auto schema = std::make_shared<XdrSchema>();
    schema->m_namespaceUri = std::move(namespaceUri);
    for (XmlNode child = root.FirstChild(); child; child = child.NextSibling()) {
        if (IsXdr(child, L"AttributeType")) {
            XdrAttributeType type = CompileAttributeType(child);
            // The name is copied first because the type that holds it is moved from in the next
            // statement, and the message for a duplicate still needs it.
            const std::wstring name = type.name;
            if (!schema->m_attributeTypes.emplace(name, std::move(type)).second) {
                Invalid(L"The attribute type '" + name + L"' is declared twice.");
            }
        } else if (IsXdr(child, L"ElementType")) {
            schema->CompileElementType(child);
        }
    }
    return schema;
}

const XdrElementType* XdrSchema::FindElementType(const std::wstring& name) const {
    // The pointer leads into the map, so it stays valid as long as the schema does; XdrValidator
    // keeps such pointers in its own lookup tables.
    const auto found = m_elementTypes.find(name);
    return found == m_elementTypes.end() ? nullptr : &found->second;
}

const XdrAttributeType* XdrSchema::FindAttributeType(const std::wstring& name) const {
    const auto found = m_attributeTypes.find(name);
    return found == m_attributeTypes.end() ? nullptr : &found->second;
}

XdrName XdrSchema::ReferencedName(const XmlNode& node, const std::wstring& reference, bool attribute) const {
    // An unprefixed attribute reference gets the empty namespace, which the validator reads as
    // local to the element type or top-level in the same schema. An unprefixed element reference
    // gets the schema's own namespace, since child elements are matched by namespace and name.
    // With fdt bound to x-schema:f, "fdt:tag" becomes namespace x-schema:f, name tag, prefix fdt.
    const auto colon = reference.find(L':');
    if (colon == std::wstring::npos)
        return {attribute ? std::wstring() : m_namespaceUri, reference, {}};
    const std::wstring prefix = reference.substr(0, colon);
    const auto uri = node.LookupNamespaceUri(prefix);
    if (!uri || uri->empty())
        Invalid(L"The prefix '" + prefix + L"' of '" + reference + L"' is not declared.");
    return {*uri, reference.substr(colon + 1), prefix};
}

void XdrSchema::CompileElementType(const XmlNode& node) {
    XdrElementType type;
    type.name = RequiredName(node, L"name");
    type.content = ContentOf(Attribute(node, L"", L"content"));
    const auto model = Attribute(node, L"", L"model");
    if (model && *model != L"open" && *model != L"closed")
        Invalid(L"The model '" + *model + L"' is not known.");
    type.open = !model || *model == L"open";
    // A data type overrides the content attribute: an element type with content "mixed" and
    // dt:type "i4" ends up as TextOnly.
    if (auto dataType = DataTypeOf(node)) {
        type.dataType = dataType->first;
        type.values = std::move(dataType->second);
        type.content = XdrContent::TextOnly;
    }
    const XdrOrder defaultOrder = type.content == XdrContent::Mixed ? XdrOrder::Many : XdrOrder::Seq;
    type.model.isGroup = true;
    type.model.order = OrderOf(Attribute(node, L"", L"order"), defaultOrder);
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        if (IsXdr(child, L"AttributeType")) {
            XdrAttributeType attributeType = CompileAttributeType(child);
            const std::wstring name = attributeType.name;
            type.localAttributeTypes.emplace(name, std::move(attributeType));
        } else if (IsXdr(child, L"attribute")) {
            XdrAttributeUse use;
            use.type = ReferencedName(child, RequiredName(child, L"type"), true);
            // Left unset when the schema does not write it, so that the validator can tell "no"
            // from absent and fall back to the attribute type's own setting.
            if (const auto required = Attribute(child, L"", L"required"))
                use.required = YesNo(required, false, L"required");
            use.defaultValue = Attribute(child, L"", L"default");
            type.attributes.push_back(std::move(use));
        } else if (IsXdr(child, L"element") || IsXdr(child, L"group")) {
            // The element type's order is the default for its direct groups, and CompileParticle
            // passes each group's order on to the groups inside it.
            type.model.children.push_back(CompileParticle(child, IsXdr(child, L"group"), type.model.order));
        } else if (IsXdr(child, L"datatype")) {
            if (auto dataType = DataTypeOf(child)) {
                type.dataType = dataType->first;
                type.values = std::move(dataType->second);
                type.content = XdrContent::TextOnly;
            }
        }
    }
    // Mixed content has no order to enforce, so a written order is overridden. This has to happen
    // before the content model is built from type.model.
    if (type.content == XdrContent::Mixed)
        type.model.order = XdrOrder::Many;
    type.contentModel = std::make_shared<const XdrContentModel>(type.model);
    // Runs after the walk because a local AttributeType may stand after the attribute that uses
    // it. References with a namespace are skipped, as the schema they name may not have been added
    // yet.
    for (const auto& use : type.attributes) {
        if (!use.type.namespaceUri.empty() || !use.defaultValue)
            continue;
        const auto local = type.localAttributeTypes.find(use.type.name);
        if (local != type.localAttributeTypes.end())
            CheckDefault(local->second, use.defaultValue);
    }
    const std::wstring name = type.name;
    if (!m_elementTypes.emplace(name, std::move(type)).second) {
        Invalid(L"The element type '" + name + L"' is declared twice.");
    }
}

XdrParticle XdrSchema::CompileParticle(const XmlNode& node, bool isGroup, XdrOrder defaultOrder) const {
    XdrParticle particle;
    particle.isGroup = isGroup;
    particle.minOccurs = Occurs(Attribute(node, L"", L"minOccurs"), false);
    particle.maxOccurs = Occurs(Attribute(node, L"", L"maxOccurs"), true);
    // An element reference is a leaf: it must have a type, and an order or children on it are not
    // read.
    if (!isGroup) {
        particle.element = ReferencedName(node, RequiredName(node, L"type"), false);
        return particle;
    }
    particle.order = OrderOf(Attribute(node, L"", L"order"), defaultOrder);
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        if (IsXdr(child, L"element") || IsXdr(child, L"group")) {
            particle.children.push_back(CompileParticle(child, IsXdr(child, L"group"), particle.order));
        }
    }
    return particle;
}
