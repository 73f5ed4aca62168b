#include "platform/xml/XdrValidator.h"

#include "platform/xml/XmlSchemaCache.h"

#include <algorithm>
#include <iterator>

namespace {
std::wstring NamespaceOf(const xmlNode* node) {
    return node->ns ? FromXmlText(node->ns->href) : std::wstring();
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

std::wstring Trimmed(const std::wstring& text) {
    const auto begin = text.find_first_not_of(L" \t\r\n");
    if (begin == std::wstring::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(L" \t\r\n") - begin + 1);
}

std::vector<std::wstring> Words(const std::wstring& text) {
    std::vector<std::wstring> words;
    std::size_t start = 0;
    while ((start = text.find_first_not_of(L' ', start)) != std::wstring::npos) {
        const std::size_t end = std::min(text.find(L' ', start), text.size());
        words.push_back(text.substr(start, end - start));
        start = end;
    }
    return words;
}

void Merge(std::vector<std::size_t>& into, const std::vector<std::size_t>& from) {
    std::vector<std::size_t> merged;
    merged.reserve(into.size() + from.size());
    std::set_union(into.begin(), into.end(), from.begin(), from.end(), std::back_inserter(merged));
    into = std::move(merged);
}

void CollectElementNames(const XdrParticle& particle,
                         std::set<std::pair<std::wstring, std::wstring>>& names) {
    if (!particle.isGroup) {
        names.emplace(particle.element.namespaceUri, particle.element.name);
        return;
    }
    for (const auto& child : particle.children) {
        CollectElementNames(child, names);
    }
}
} // namespace

XdrValidator::XdrValidator(const XmlSchemaCache& cache) : m_schemas(cache.Snapshot()) {}

const XdrSchema* XdrValidator::SchemaFor(const std::wstring& namespaceUri) const {
    const auto found = m_schemas.find(namespaceUri);
    return found == m_schemas.end() ? nullptr : found->second.get();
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

bool XdrValidator::ValidateElement(xmlNode* element) {
    if (const XdrSchema* schema = SchemaFor(NamespaceOf(element))) {
        const std::wstring name = FromXmlText(element->name);
        const XdrElementType* type = schema->FindElementType(name);
        if (!type) {
            return Fail(element, L"The element " + Quoted(QualifiedName(element)) +
                                     L" is not declared in the schema " + Quoted(schema->NamespaceUri()) +
                                     L".");
        }
        if (!ValidateAttributes(element, *schema, *type) || !ValidateContent(element, *type))
            return false;
    }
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

bool XdrValidator::ValidateAttributes(xmlNode* element, const XdrSchema& schema, const XdrElementType& type) {
    const std::wstring elementName = QualifiedName(element);
    std::vector<ResolvedAttribute> declared;
    for (const auto& use : type.attributes) {
        const XdrAttributeType* attributeType = ResolveAttributeType(schema, type, use.type);
        if (!attributeType) {
            const std::wstring shown =
                use.type.prefix.empty() ? use.type.name : use.type.prefix + L":" + use.type.name;
            return Fail(element, L"The attribute type " + Quoted(shown) + L" of element " +
                                     Quoted(elementName) + L" is not declared.");
        }
        declared.push_back({use.type, attributeType, use.required.value_or(attributeType->required),
                            use.defaultValue ? use.defaultValue : attributeType->defaultValue});
    }
    std::vector<bool> present(declared.size(), false);
    for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        xmlNode* node = reinterpret_cast<xmlNode*>(attribute);
        const std::wstring namespaceUri = NamespaceOf(node);
        const std::wstring name = FromXmlText(attribute->name);
        const std::wstring shown = Quoted(QualifiedName(node));
        const auto found =
            std::find_if(declared.begin(), declared.end(), [&](const ResolvedAttribute& candidate) {
                return candidate.name.namespaceUri == namespaceUri && candidate.name.name == name;
            });
        const std::wstring value = AttributeText(node);
        if (found == declared.end()) {
            if (namespaceUri == L"http://www.w3.org/XML/1998/namespace")
                continue;
            if (!type.open) {
                return Fail(element, L"The attribute " + shown + L" is not declared for element " +
                                         Quoted(elementName) + L".");
            }
            const XdrSchema* other = namespaceUri.empty() ? nullptr : SchemaFor(namespaceUri);
            const XdrAttributeType* global = other ? other->FindAttributeType(name) : nullptr;
            if (global && !CheckValue(node, global->dataType, global->values, value,
                                      L"attribute " + shown + L" of element " + Quoted(elementName))) {
                return false;
            }
            continue;
        }
        present[static_cast<std::size_t>(found - declared.begin())] = true;
        if (found->required && found->defaultValue && value != *found->defaultValue) {
            return Fail(element, L"The attribute " + shown + L" of element " + Quoted(elementName) +
                                     L" must have the value " + Quoted(*found->defaultValue) + L".");
        }
        if (!CheckValue(node, found->type->dataType, found->type->values, value,
                        L"attribute " + shown + L" of element " + Quoted(elementName))) {
            return false;
        }
    }
    for (std::size_t i = 0; i < declared.size(); ++i) {
        if (present[i])
            continue;
        if (declared[i].defaultValue) {
            if (!AddDefault(element, declared[i]))
                return false;
        } else if (declared[i].required) {
            const XdrName& name = declared[i].name;
            const std::wstring shown = name.prefix.empty() ? name.name : name.prefix + L":" + name.name;
            return Fail(element, L"The required attribute " + Quoted(shown) + L" is missing from element " +
                                     Quoted(elementName) + L".");
        }
    }
    return true;
}

bool XdrValidator::AddDefault(xmlNode* element, const ResolvedAttribute& attribute) {
    const std::string name = ToXmlText(attribute.name.name);
    const std::string value = ToXmlText(*attribute.defaultValue);
    xmlNs* ns = nullptr;
    if (!attribute.name.namespaceUri.empty()) {
        const std::string uri = ToXmlText(attribute.name.namespaceUri);
        ns = xmlSearchNsByHref(element->doc, element, XmlChars(uri));
        if (!ns || !ns->prefix) {
            // Declare the schema's own prefix, or a fresh one when it is taken.
            std::string prefix = ToXmlText(attribute.name.prefix.empty() ? L"ns" : attribute.name.prefix);
            for (int suffix = 0; xmlSearchNs(element->doc, element, XmlChars(prefix)); ++suffix) {
                prefix = ToXmlText(attribute.name.prefix) + "ns" + std::to_string(suffix);
            }
            ns = xmlNewNs(element, XmlChars(uri), XmlChars(prefix));
        }
    }
    xmlAttr* added = ns ? xmlNewNsProp(element, ns, XmlChars(name), XmlChars(value))
                        : xmlNewProp(element, XmlChars(name), XmlChars(value));
    if (!added)
        return Fail(element, L"A default attribute cannot be added.");
    added->_private = const_cast<XdrDataType*>(attribute.type->dataType);
    return true;
}

bool XdrValidator::CheckValue(xmlNode* node, const XdrDataType* type, const std::vector<std::wstring>& values,
                              const std::wstring& text, const std::wstring& what) {
    if (!type)
        return true;
    node->_private = const_cast<XdrDataType*>(type);
    const std::wstring checked = type->name == L"string" ? text : Trimmed(text);
    switch (CheckXdrValue(*type, checked, values)) {
    case XdrValueCheck::Valid:
        break;
    case XdrValueCheck::Overflow:
        return Fail(node, L"The value " + Quoted(text) + L" of " + what +
                              L" is out of the range of the data type " + Quoted(std::wstring(type->name)) +
                              L".");
    case XdrValueCheck::Invalid:
        if (type->name == L"enumeration") {
            return Fail(node, L"The value " + Quoted(text) + L" of " + what +
                                  L" is not one of the enumeration " + Quoted(std::wstring(type->name)) +
                                  L" values.");
        }
        return Fail(node, L"The value " + Quoted(text) + L" of " + what + L" is not a valid " +
                              Quoted(std::wstring(type->name)) + L" value.");
    }
    if (type->name == L"id") {
        if (!m_ids.insert(checked).second)
            return Fail(node, L"The ID " + Quoted(checked) + L" is not unique.");
    } else if (type->name == L"idref" || type->name == L"idrefs") {
        for (auto& reference : Words(checked)) {
            m_idReferences.emplace_back(std::move(reference), node);
        }
    }
    return true;
}

bool XdrValidator::ValidateContent(xmlNode* element, const XdrElementType& type) {
    const std::wstring elementName = Quoted(QualifiedName(element));
    std::vector<xmlNode*> childElements;
    std::wstring text;
    for (xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            childElements.push_back(child);
        } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            text += FromXmlText(child->content);
        }
    }
    const bool hasText = !Trimmed(text).empty();
    switch (type.content) {
    case XdrContent::Empty:
        if (!childElements.empty() || hasText)
            return Fail(element, L"The element " + elementName + L" must be empty.");
        return true;
    case XdrContent::TextOnly:
        if (!childElements.empty() && !type.open) {
            return Fail(element, L"The element " + elementName + L" can contain text only.");
        }
        return CheckValue(element, type.dataType, type.values, text, L"element " + elementName);
    case XdrContent::EltOnly:
        if (hasText)
            return Fail(element, L"The element " + elementName + L" cannot contain text.");
        break;
    case XdrContent::Mixed:
        break;
    }
    std::set<std::pair<std::wstring, std::wstring>> declared;
    CollectElementNames(type.model, declared);
    std::vector<ChildKey> keys;
    for (xmlNode* child : childElements) {
        ChildKey key{NamespaceOf(child), FromXmlText(child->name)};
        if (declared.contains(key)) {
            keys.push_back(std::move(key));
        } else if (!type.open) {
            return Fail(child, L"The element " + Quoted(QualifiedName(child)) +
                                   L" is not allowed in element " + elementName + L".");
        }
    }
    if (type.content == XdrContent::Mixed)
        return true;
    const Positions ends = Match(type.model, keys, {0});
    if (!std::binary_search(ends.begin(), ends.end(), keys.size())) {
        return Fail(element, L"The content of element " + elementName +
                                 L" is incomplete or not in the expected order.");
    }
    return true;
}

XdrValidator::Positions XdrValidator::Match(const XdrParticle& particle,
                                            const std::vector<ChildKey>& children,
                                            const Positions& starts) const {
    Positions result = particle.minOccurs == 0 ? starts : Positions{};
    Positions seen = starts;
    Positions current = starts;
    for (int count = 1; !current.empty(); ++count) {
        const Positions next = MatchOnce(particle, children, current);
        if (count >= particle.minOccurs)
            Merge(result, next);
        if (particle.maxOccurs != XdrParticle::kUnbounded && count >= particle.maxOccurs)
            break;
        Positions fresh;
        std::set_difference(next.begin(), next.end(), seen.begin(), seen.end(), std::back_inserter(fresh));
        Merge(seen, fresh);
        current = std::move(fresh);
    }
    return result;
}

XdrValidator::Positions XdrValidator::MatchOnce(const XdrParticle& particle,
                                                const std::vector<ChildKey>& children,
                                                const Positions& starts) const {
    if (!particle.isGroup) {
        Positions ends;
        for (std::size_t start : starts) {
            if (start < children.size() && children[start].first == particle.element.namespaceUri &&
                children[start].second == particle.element.name) {
                ends.push_back(start + 1);
            }
        }
        return ends;
    }
    switch (particle.order) {
    case XdrOrder::Seq: {
        Positions current = starts;
        for (const auto& child : particle.children) {
            current = Match(child, children, current);
        }
        return current;
    }
    case XdrOrder::One: {
        Positions ends;
        for (const auto& child : particle.children) {
            Merge(ends, Match(child, children, starts));
        }
        return ends;
    }
    case XdrOrder::Many:
        break;
    }
    // Any of the children, in any order, any number of times.
    Positions reached = starts;
    Positions frontier = starts;
    while (!frontier.empty()) {
        Positions next;
        for (const auto& child : particle.children) {
            Merge(next, Match(child, children, frontier));
        }
        Positions fresh;
        std::set_difference(next.begin(), next.end(), reached.begin(), reached.end(),
                            std::back_inserter(fresh));
        Merge(reached, fresh);
        frontier = std::move(fresh);
    }
    return reached;
}
