/*
 * Checks a libxml2 document against the XDR schemas of a cache and stops at the first error, which
 * Fail records and Validate returns. ValidateElement starts at the root: it finds the element's
 * declaration, checks attributes, then content, then descends into the child elements. The tree is
 * changed on the way: missing default attributes are added, and typed nodes get their data type in
 * _private. IDs and references to them are gathered during the walk and compared at its end.
 * Validate does not clear them or the error, so use one validator for one document.
 */
#include "platform/xml/XdrValidator.h"

#include "platform/system/TextConversion.h"
#include "platform/xml/XmlSchemaCache.h"

#include <algorithm>
#include <cstring>

namespace {
const char* Chars(const xmlChar* text) {
    return text ? reinterpret_cast<const char*>(text) : "";
}
const char* NamespaceOf(const xmlNode* node) {
    return node->ns ? Chars(node->ns->href) : "";
}

std::wstring QualifiedName(const xmlNode* node) {
    std::wstring name = FromXmlText(node->name);
    return node->ns && node->ns->prefix ? FromXmlText(node->ns->prefix) + L":" + name : name;
}

std::wstring Quoted(const std::wstring& text) {
    return L"'" + text + L"'";
}

std::wstring AttributeText(const xmlNode* attribute) {
    XmlOwnedText value(xmlNodeGetContent(attribute));
    return value.Wide();
}

bool IsBlank(const xmlChar* text) {
    for (; text && *text; ++text) {
        if (!std::strchr(" \t\r\n", *text))
            return false;
    }
    return true;
}

// The text of an element as XmlNode::Text() reads it: every text and CDATA
// descendant.
void CollectText(const xmlNode* node, std::string& out) {
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            out += Chars(child->content);
        } else if (child->type == XML_ELEMENT_NODE) {
            CollectText(child, out);
        }
    }
}

std::vector<std::wstring> Words(std::wstring_view text) {
    std::vector<std::wstring> words;
    std::size_t start = 0;
    while ((start = text.find_first_not_of(L' ', start)) != std::wstring_view::npos) {
        const std::size_t end = std::min(text.find(L' ', start), text.size());
        words.emplace_back(text.substr(start, end - start));
        start = end;
    }
    return words;
}

std::wstring Shown(const XdrName& name) {
    return name.prefix.empty() ? name.name : name.prefix + L":" + name.name;
}
} // namespace

XdrValidator::XdrValidator(const XmlSchemaCache& cache) : m_schemas(cache.Snapshot()) {}

const XdrSchema* XdrValidator::SchemaFor(const std::wstring& namespaceUri) const {
    const auto found = m_schemas.find(namespaceUri);
    return found == m_schemas.end() ? nullptr : found->second.get();
}

const XdrSchema* XdrValidator::SchemaFor(const xmlNs* ns) {
    // Results are remembered per xmlNs pointer, null results included, so the URI is converted
    // once for each declaration. An element without a namespace has a null pointer and thus no
    // schema. The keys mean something only while the document lives.
    const auto [found, added] = m_schemaByNamespace.try_emplace(ns, nullptr);
    if (added && ns)
        found->second = SchemaFor(FromXmlText(ns->href));
    return found->second;
}

bool XdrValidator::Fail(xmlNode* node, std::wstring reason) {
    XmlParseError error;
    error.errorCode = kXmlValidationError;
    error.reason = std::move(reason);
    const long line = node ? xmlGetLineNo(node) : 0;
    error.line = line > 0 ? static_cast<LONG>(line) : 0;
    m_error = std::move(error);
    return false;
}

std::optional<XmlParseError> XdrValidator::Validate(xmlDoc* doc) {
    xmlNode* root = xmlDocGetRootElement(doc);
    if (root && ValidateElement(root)) {
        // References are compared only now because an IDREF may come before the ID it names. They
        // are skipped after an earlier error, which Fail would otherwise overwrite.
        for (const auto& [reference, node] : m_idReferences) {
            if (!m_ids.contains(reference)) {
                Fail(node, L"The IDREF " + Quoted(reference) + L" of " + Quoted(QualifiedName(node->parent)) +
                               L" does not refer to an ID.");
                break;
            }
        }
    }
    return m_error;
}

// Has three outcomes: no schema for the namespace gives an empty declaration, and the element
// itself passes unchecked; a schema that does not declare the name gives nullopt and an error;
// otherwise both the schema and the type are set.
std::optional<XdrValidator::ElementDeclaration> XdrValidator::Declaration(xmlNode* element) {
    const XdrSchema* schema = SchemaFor(element->ns);
    if (!schema)
        return ElementDeclaration{};
    // The schema is part of the key because two schemas may declare the same name. The name is
    // converted and searched for only when the pair is new.
    const auto [found, added] = m_elementTypes.try_emplace({schema, Chars(element->name)}, nullptr);
    if (added)
        found->second = schema->FindElementType(FromXmlText(element->name));
    if (!found->second) {
        Fail(element, L"The element " + Quoted(QualifiedName(element)) + L" is not declared in the schema " +
                          Quoted(schema->NamespaceUri()) + L".");
        return std::nullopt;
    }
    return ElementDeclaration{schema, found->second};
}

bool XdrValidator::ValidateElement(xmlNode* element) {
    const auto declaration = Declaration(element);
    if (!declaration)
        return false;
    if (declaration->type && (!ValidateAttributes(element, *declaration->schema, *declaration->type) ||
                              !ValidateContent(element, *declaration->type))) {
        return false;
    }
    // Children are visited even when the element itself has no schema, since they may belong to a
    // namespace that has one.
    for (xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && !ValidateElement(child))
            return false;
    }
    return true;
}

const XdrAttributeType* XdrValidator::ResolveAttributeType(const XdrSchema& schema,
                                                           const XdrElementType& type,
                                                           const XdrName& name) const {
    if (name.namespaceUri.empty()) {
        const auto local = type.localAttributeTypes.find(name.name);
        if (local != type.localAttributeTypes.end())
            return &local->second;
        return schema.FindAttributeType(name.name);
    }
    const XdrSchema* other = SchemaFor(name.namespaceUri);
    return other ? other->FindAttributeType(name.name) : nullptr;
}

const std::vector<XdrValidator::ResolvedAttribute>*
XdrValidator::ResolveAttributes(xmlNode* element, const XdrSchema& schema, const XdrElementType& type) {
    // Keyed by the address of the type, so references are resolved once per element type, at its
    // first element in the document. By then the schemas they name can have been added in any
    // order.
    if (const auto found = m_attributes.find(&type); found != m_attributes.end())
        return &found->second;
    std::vector<ResolvedAttribute> resolved;
    for (const auto& use : type.attributes) {
        const XdrAttributeType* attributeType = ResolveAttributeType(schema, type, use.type);
        if (!attributeType) {
            Fail(element, L"The attribute type " + Quoted(Shown(use.type)) + L" of element " +
                              Quoted(QualifiedName(element)) + L" is not declared.");
            return nullptr;
        }
        // What the use writes takes precedence over the type: required "no" on the use of a
        // required type gives false, and only an absent value lets the type's setting through. The
        // UTF-8 copies of the names let ValidateAttributes compare them with libxml2's strings
        // without converting each attribute.
        resolved.push_back({use.type, ToXmlText(use.type.namespaceUri), ToXmlText(use.type.name),
                            attributeType, use.required.value_or(attributeType->required),
                            use.defaultValue ? use.defaultValue : attributeType->defaultValue});
    }
    return &m_attributes.emplace(&type, std::move(resolved)).first->second;
}

bool XdrValidator::ValidateAttributes(xmlNode* element, const XdrSchema& schema, const XdrElementType& type) {
    const std::vector<ResolvedAttribute>* declared = ResolveAttributes(element, schema, type);
    if (!declared)
        return false;
    const auto describe = [element](const xmlNode* attribute) {
        return [element, attribute] {
            return L"attribute " + Quoted(QualifiedName(attribute)) + L" of element " +
                   Quoted(QualifiedName(element));
        };
    };
    std::vector<bool> present(declared->size(), false);
    for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        xmlNode* node = reinterpret_cast<xmlNode*>(attribute);
        const char* namespaceUri = NamespaceOf(node);
        const char* name = Chars(attribute->name);
        const auto found =
            std::find_if(declared->begin(), declared->end(), [&](const ResolvedAttribute& candidate) {
                return candidate.localName == name && candidate.namespaceUri == namespaceUri;
            });
        if (found == declared->end()) {
            if (!ValidateUndeclaredAttribute(element, attribute, type))
                return false;
            continue;
        }
        present[static_cast<std::size_t>(found - declared->begin())] = true;
        if (!found->type->dataType && !(found->required && found->defaultValue))
            continue;
        const std::wstring value = AttributeText(node);
        // Required together with a default means a fixed value: with default "1.0", a written
        // "2.0" is an error. The whole text is compared, so added spaces make it differ too.
        if (found->required && found->defaultValue && value != *found->defaultValue) {
            return Fail(element, L"The " + describe(node)() + L" must have the value " +
                                     Quoted(*found->defaultValue) + L".");
        }
        if (!CheckValue(node, found->type->dataType, found->type->values, value, describe(node)))
            return false;
    }
    // Comes after the loop over the written attributes, so defaults appended here are not checked
    // as if the document had contained them.
    for (std::size_t i = 0; i < declared->size(); ++i) {
        const ResolvedAttribute& missing = (*declared)[i];
        if (present[i])
            continue;
        // The default is looked at first, so a missing attribute with a fixed value is added
        // instead of being reported as required.
        if (missing.defaultValue) {
            if (!AddDefault(element, missing))
                return false;
        } else if (missing.required) {
            return Fail(element, L"The required attribute " + Quoted(Shown(missing.name)) +
                                     L" is missing from element " + Quoted(QualifiedName(element)) + L".");
        }
    }
    return true;
}

bool XdrValidator::ValidateUndeclaredAttribute(xmlNode* element, xmlAttr* attribute,
                                               const XdrElementType& type) {
    xmlNode* node = reinterpret_cast<xmlNode*>(attribute);
    // Attributes such as xml:lang and xml:space are allowed even when the model is closed.
    if (xmlStrEqual(attribute->ns ? attribute->ns->href : nullptr, XML_XML_NAMESPACE))
        return true;
    if (!type.open) {
        return Fail(element, L"The attribute " + Quoted(QualifiedName(node)) +
                                 L" is not declared for element " + Quoted(QualifiedName(element)) + L".");
    }
    // In an open model an attribute is checked only when the schema of its own namespace declares
    // it with a data type. One without a prefix has no namespace and passes.
    const XdrSchema* other = attribute->ns ? SchemaFor(attribute->ns) : nullptr;
    const XdrAttributeType* global = other ? other->FindAttributeType(FromXmlText(attribute->name)) : nullptr;
    if (!global || !global->dataType)
        return true;
    return CheckValue(node, global->dataType, global->values, AttributeText(node), [&] {
        return L"attribute " + Quoted(QualifiedName(node)) + L" of element " + Quoted(QualifiedName(element));
    });
}

bool XdrValidator::AddDefault(xmlNode* element, const ResolvedAttribute& attribute) {
    const std::string value = ToXmlText(*attribute.defaultValue);
    xmlNs* ns = nullptr;
    if (!attribute.namespaceUri.empty()) {
        ns = xmlSearchNsByHref(element->doc, element, XmlChars(attribute.namespaceUri));
        // An attribute takes no namespace from a default xmlns declaration, so a match without a
        // prefix is of no use here.
        if (!ns || !ns->prefix) {
            // Declare the schema's own prefix, or a fresh one when it is taken.
            std::string prefix = ToXmlText(attribute.name.prefix.empty() ? L"ns" : attribute.name.prefix);
            // Tries prefixes until one is not in scope, so that no binding from this element or
            // above is hidden. If "fdt" is taken, the next ones are "fdtns0" and "fdtns1"; without
            // a schema prefix they are "ns", "ns0" and "ns1".
            for (int suffix = 0; xmlSearchNs(element->doc, element, XmlChars(prefix)); ++suffix) {
                prefix = ToXmlText(attribute.name.prefix) + "ns" + std::to_string(suffix);
            }
            ns = xmlNewNs(element, XmlChars(attribute.namespaceUri), XmlChars(prefix));
        }
    }
    xmlAttr* added = ns ? xmlNewNsProp(element, ns, XmlChars(attribute.localName), XmlChars(value))
                        : xmlNewProp(element, XmlChars(attribute.localName), XmlChars(value));
    if (!added)
        return Fail(element, L"A default attribute cannot be added.");
    // The same mark that CheckValue leaves on written attributes; null for a plain string.
    added->_private = const_cast<XdrDataType*>(attribute.type->dataType);
    return true;
}

bool XdrValidator::CheckValue(xmlNode* node, const XdrDataType* type, const std::vector<std::wstring>& values,
                              const std::wstring& text, const Describe& what) {
    if (!type)
        return true;
    node->_private = const_cast<XdrDataType*>(type);
    // A view into text, so it must not outlive it. IDs and references use this trimmed form, while
    // the messages about a misfit show the text as written.
    const std::wstring_view value = XdrValueText(*type, text);
    const auto typeName = [type] { return Quoted(std::wstring(type->name)); };
    switch (CheckXdrValue(*type, text, values)) {
    case XdrValueCheck::Valid:
        break;
    case XdrValueCheck::Overflow:
        return Fail(node, L"The value " + Quoted(text) + L" of " + what() +
                              L" is out of the range of the data type " + typeName() + L".");
    case XdrValueCheck::Invalid:
        if (type->name == L"enumeration") {
            return Fail(node, L"The value " + Quoted(text) + L" of " + what() +
                                  L" is not one of the enumeration " + typeName() + L" values.");
        }
        return Fail(node, L"The value " + Quoted(text) + L" of " + what() + L" is not a valid " + typeName() +
                              L" value.");
    }
    if (type->name == L"id") {
        // emplace reports a duplicate by returning false. Since the trimmed value is stored, "a1"
        // and " a1 " count as the same ID.
        if (!m_ids.emplace(value).second)
            return Fail(node, L"The ID " + Quoted(std::wstring(value)) + L" is not unique.");
    } else if (type->name == L"idref" || type->name == L"idrefs") {
        for (auto& reference : Words(value)) {
            m_idReferences.emplace_back(std::move(reference), node);
        }
    }
    return true;
}

bool XdrValidator::ValidateContent(xmlNode* element, const XdrElementType& type) {
    bool hasChildElements = false;
    bool hasText = false;
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            hasChildElements = true;
        } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            // White space alone does not count as text, so line breaks and indentation are
            // accepted in Empty and EltOnly content.
            hasText = hasText || !IsBlank(child->content);
        }
    }
    const auto elementName = [element] { return Quoted(QualifiedName(element)); };
    switch (type.content) {
    case XdrContent::Empty:
        if (hasChildElements || hasText)
            return Fail(element, L"The element " + elementName() + L" must be empty.");
        return true;
    case XdrContent::TextOnly: {
        if (hasChildElements && !type.open)
            return Fail(element, L"The element " + elementName() + L" can contain text only.");
        if (!type.dataType)
            return true;
        std::string text;
        // Text of nested elements is joined in: an open element holding "1" and then a child
        // element with "2" is checked as "12".
        CollectText(element, text);
        return CheckValue(element, type.dataType, type.values, Utf8ToWide(text),
                          [&] { return L"element " + elementName(); });
    }
    case XdrContent::EltOnly:
        if (hasText)
            return Fail(element, L"The element " + elementName() + L" cannot contain text.");
        break;
    case XdrContent::Mixed:
        break;
    }
    const XdrContentModel& model = *type.contentModel;
    // The vector is a member whose storage is used again for each element. That works because this
    // method does not recurse: ValidateElement goes to the children after it has returned.
    m_symbols.clear();
    for (xmlNode* child = element->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const int symbol = model.Symbol(NamespaceOf(child), Chars(child->name));
        // In an open model, undeclared children are left out of the sequence, so they cannot
        // disturb the order of the declared ones.
        if (symbol != XdrContentModel::kUndeclared) {
            m_symbols.push_back(symbol);
        } else if (!type.open) {
            return Fail(child, L"The element " + Quoted(QualifiedName(child)) +
                                   L" is not allowed in element " + elementName() + L".");
        }
    }
    // Mixed content is free in order and number, so for it the loop above is the only check of the
    // children, and it refuses them only in a closed model.
    if (type.content == XdrContent::Mixed || model.Matches(m_symbols))
        return true;
    return Fail(element,
                L"The content of element " + elementName() + L" is incomplete or not in the expected order.");
}
