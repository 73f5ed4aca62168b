/*
 * Implements a node handle over a libxml2 tree: a document state, a node and, for a namespace
 * declaration, the xmlNs beside the element that carries it. Reading calls first settle the kind
 * through Type and then read the libxml2 fields. Changing calls check everything they can first,
 * then relink nodes by hand and bind prefixes that have gained a meaning. Nodes taken out of the
 * tree are not freed but given to the document state as detached, and are taken off that list when
 * they are linked in again. Changes to the child structure or the declarations also call Touch on
 * the state.
 */
#include "platform/xml/XmlNode.h"

#include "platform/com/ComError.h"
#include "platform/system/TextConversion.h"
#include "platform/xml/XdrDataType.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlDocumentState.h"
#include "platform/xml/XmlQuery.h"
#include "platform/xml/XmlSerializer.h"

#include <libxml/parserInternals.h>

namespace {
constexpr std::wstring_view kXmlnsUri = L"http://www.w3.org/2000/xmlns/";

[[noreturn]] void Fail(HRESULT hr, const wchar_t* description) {
    throw ComError(hr, description, L"XmlNode");
}

std::wstring PrefixOf(const xmlNs* ns) {
    return ns && ns->prefix ? FromXmlText(ns->prefix) : std::wstring();
}

bool IsNamespaceDeclarationName(std::wstring_view name) {
    return name == L"xmlns" || name.starts_with(L"xmlns:");
}
// Expects a name that IsNamespaceDeclarationName accepted: 6 is the length of "xmlns:", so
// "xmlns:a" gives "a" and plain "xmlns" gives the empty prefix of the default namespace.
std::wstring DeclaredPrefix(std::wstring_view name) {
    return name == L"xmlns" ? std::wstring() : std::wstring(name.substr(6));
}

// A node without a namespace gives its stored name as it is, and that may still hold an unbound
// prefix, such as "p:item". Bound and unbound names therefore read the same from outside.
std::wstring QualifiedName(const xmlNode* node) {
    const xmlNs* ns = node->ns;
    std::wstring name = FromXmlText(node->name);
    return ns && ns->prefix ? FromXmlText(ns->prefix) + L":" + name : name;
}

std::wstring AttributeValue(const xmlNode* attribute) {
    XmlOwnedText value(xmlNodeGetContent(attribute));
    return value.Wide();
}

// Replaces an attribute's value by one text node holding the text as it is
// (libxml2's own setter would read entity references in it).
void SetAttributeText(xmlNode* attribute, std::wstring_view value) {
    xmlFreeNodeList(attribute->children);
    // Cleared before the conversion and the allocation below: if one of them fails, the attribute
    // is left empty and does not point to freed nodes.
    attribute->children = attribute->last = nullptr;
    const std::string text = ToXmlText(value);
    xmlNode* child = xmlNewDocText(attribute->doc, XmlChars(text));
    if (!child)
        Fail(E_OUTOFMEMORY, L"out of memory");
    child->parent = attribute;
    attribute->children = attribute->last = child;
}

bool IsTrimmed(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// Joins the text and CDATA below a node in document order and goes down into elements only, so
// <a>x<!--c--><b>y</b></a> gives "xy". The bytes stay UTF-8 here; Text converts them once at the
// end.
void CollectText(const xmlNode* node, std::string& out) {
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            if (child->content)
                out += reinterpret_cast<const char*>(child->content);
        } else if (child->type == XML_ELEMENT_NODE) {
            CollectText(child, out);
        }
    }
}

// The node kinds that child and sibling navigation shows. Others that libxml2 keeps among the
// children, such as a DTD or an entity reference, are stepped over by SkipHidden.
bool IsExposed(const xmlNode* node) {
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return true;
    default:
        return false;
    }
}

xmlNode* SkipHidden(xmlNode* node, bool forward) {
    while (node && !IsExposed(node)) {
        node = forward ? node->next : node->prev;
    }
    return node;
}

// Links a node into a parent's children before a reference (null appends),
// without libxml2's merging of neighbouring text nodes, which would free
// nodes that handles point to.
void LinkChild(xmlNode* parent, xmlNode* node, xmlNode* reference) {
    // The node must already be out of its former place, because its parent and sibling links are
    // overwritten here without mending the old neighbours. A reference must be a child of this
    // parent.
    node->parent = parent;
    if (!reference) {
        // The old last child is read here before parent->last is moved on to the new node.
        node->prev = parent->last;
        node->next = nullptr;
        if (parent->last) {
            parent->last->next = node;
        } else {
            parent->children = node;
        }
        parent->last = node;
        return;
    }
    node->next = reference;
    node->prev = reference->prev;
    if (reference->prev) {
        reference->prev->next = node;
    } else {
        parent->children = node;
    }
    reference->prev = node;
}

void LinkAttribute(xmlNode* element, xmlAttr* attribute, xmlAttr* reference) {
    attribute->parent = element;
    if (!reference) {
        attribute->next = nullptr;
        // An element keeps no pointer to its last attribute, so appending walks the list to its
        // end.
        xmlAttr* last = element->properties;
        while (last && last->next) {
            last = last->next;
        }
        attribute->prev = last;
        if (last) {
            last->next = attribute;
        } else {
            element->properties = attribute;
        }
        return;
    }
    attribute->next = reference;
    attribute->prev = reference->prev;
    if (reference->prev) {
        reference->prev->next = attribute;
    } else {
        element->properties = attribute;
    }
    reference->prev = attribute;
}

// A name written with a prefix but made without a namespace binds to the
// namespace that the prefix has where it now stands.
void BindPrefix(xmlNode* node, xmlNode* scope) {
    // Does nothing for a name that already has a namespace or holds no colon, so it can run again
    // over the same nodes without changing those already bound.
    if (node->ns || !node->name || !xmlStrchr(node->name, ':'))
        return;
    int length = 0;
    // For "p:item" the length becomes 1 and rest points to "item" inside the node's own name.
    const xmlChar* rest = xmlSplitQName3(node->name, &length);
    if (!rest)
        return;
    xmlChar* prefix = xmlStrndup(node->name, length);
    // The search starts at scope and climbs its parents. The scope is passed apart from the node
    // because an attribute may not be linked to its element yet, as in SetAttributeNode.
    xmlNs* ns = xmlSearchNs(node->doc, scope, prefix);
    xmlFree(prefix);
    // A prefix that is not declared here leaves the name whole, so that a later insertion or
    // declaration can still bind it.
    if (!ns || !ns->prefix)
        return;
    // The rest points into the name that xmlNodeSetName is about to replace, so the new name is
    // passed as a copy of its own.
    xmlChar* localName = xmlStrdup(rest);
    xmlNodeSetName(node, localName);
    xmlFree(localName);
    node->ns = ns;
}

// Goes through a whole subtree. Attributes are looked up from the element that carries them, so a
// declaration on that same element counts for them too.
void BindPrefixes(xmlNode* node) {
    if (node->type != XML_ELEMENT_NODE)
        return;
    BindPrefix(node, node);
    for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        BindPrefix(reinterpret_cast<xmlNode*>(attribute), node);
    }
    for (xmlNode* child = node->children; child; child = child->next) {
        BindPrefixes(child);
    }
}

// Looks at the element's own declarations and not at those it inherits. The default declaration is
// the one with a null prefix and is asked for with an empty prefix.
xmlNs* FindDeclaration(const xmlNode* element, std::wstring_view prefix) {
    const std::string text = ToXmlText(prefix);
    for (xmlNs* ns = element->nsDef; ns; ns = ns->next) {
        const bool match = prefix.empty() ? ns->prefix == nullptr
                                          : ns->prefix && text == reinterpret_cast<const char*>(ns->prefix);
        if (match)
            return ns;
    }
    return nullptr;
}

// Compares names as written, prefix included: with two prefixes for one namespace, "a:x" is not
// found as "b:x". The overload below closes that gap.
xmlAttr* FindAttribute(const xmlNode* element, std::wstring_view name) {
    for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        if (QualifiedName(reinterpret_cast<const xmlNode*>(attribute)) == name)
            return attribute;
    }
    return nullptr;
}

// An attribute by namespace and local name.
xmlAttr* FindAttribute(const xmlNode* element, const xmlNs* ns, const xmlChar* localName) {
    for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        if (attribute->ns && xmlStrEqual(attribute->ns->href, ns->href) &&
            xmlStrEqual(attribute->name, localName))
            return attribute;
    }
    return nullptr;
}

// Whether the element's name or one of its attributes uses the prefix for
// another namespace than a declaration on the element would give it.
bool ContradictsNames(const xmlNode* element, std::wstring_view prefix, std::wstring_view namespaceUri) {
    const auto contradicts = [&](const xmlNs* ns) {
        return ns && PrefixOf(ns) == prefix && FromXmlText(ns->href) != namespaceUri;
    };
    // An element without prefix is in the default namespace, also when it is none.
    if (prefix.empty() && !element->ns)
        return !namespaceUri.empty() && !xmlStrchr(element->name, ':');
    // An attribute without a prefix is never in the default namespace, so for the empty prefix the
    // element's own name decides alone.
    if (prefix.empty())
        return contradicts(element->ns);
    if (contradicts(element->ns))
        return true;
    for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        if (contradicts(attribute->ns))
            return true;
    }
    return false;
}

// The node itself counts as well, so InsertBefore refuses both a node put into itself and one put
// below its own descendant.
bool IsAncestorOrSelf(const xmlNode* candidate, const xmlNode* node) {
    for (; node; node = node->parent) {
        if (node == candidate)
            return true;
    }
    return false;
}
} // namespace

void XmlNode::Require() const {
    if (!m_node)
        Fail(E_POINTER, L"empty node");
}

// A declaration handle carries its element in m_node, so the libxml2 type alone would let it pass
// as an element.
void XmlNode::RequireElement() const {
    Require();
    if (m_namespaceDeclaration || m_node->type != XML_ELEMENT_NODE)
        Fail(E_FAIL, L"the node is not an element");
}

XmlNode XmlNode::Wrap(_xmlNode* node) const {
    return node ? XmlNode(m_document, node) : XmlNode();
}

XmlNodeType XmlNode::Type() const {
    if (!m_node)
        return XmlNodeType::None;
    // Tested before the libxml2 type, which for a declaration handle is that of the element
    // carrying it.
    if (m_namespaceDeclaration)
        return XmlNodeType::Attribute;
    switch (m_node->type) {
    case XML_ELEMENT_NODE:
        return XmlNodeType::Element;
    case XML_ATTRIBUTE_NODE:
        return XmlNodeType::Attribute;
    case XML_TEXT_NODE:
        return XmlNodeType::Text;
    case XML_CDATA_SECTION_NODE:
        return XmlNodeType::CData;
    case XML_PI_NODE:
        return XmlNodeType::ProcessingInstruction;
    case XML_COMMENT_NODE:
        return XmlNodeType::Comment;
    case XML_DOCUMENT_NODE:
        return XmlNodeType::Document;
    default:
        return XmlNodeType::None;
    }
}

std::wstring XmlNode::Name() const {
    switch (Type()) {
    case XmlNodeType::Element:
    case XmlNodeType::Attribute:
        if (m_namespaceDeclaration) {
            const std::wstring prefix = PrefixOf(m_namespaceDeclaration);
            return prefix.empty() ? L"xmlns" : L"xmlns:" + prefix;
        }
        return QualifiedName(m_node);
    case XmlNodeType::ProcessingInstruction:
        return FromXmlText(m_node->name);
    case XmlNodeType::Text:
        return L"#text";
    case XmlNodeType::CData:
        return L"#cdata-section";
    case XmlNodeType::Comment:
        return L"#comment";
    case XmlNodeType::Document:
        return L"#document";
    default:
        return {};
    }
}

std::wstring XmlNode::BaseName() const {
    switch (Type()) {
    case XmlNodeType::Element:
    case XmlNodeType::Attribute:
        if (m_namespaceDeclaration) {
            const std::wstring prefix = PrefixOf(m_namespaceDeclaration);
            return prefix.empty() ? L"xmlns" : prefix;
        }
        // An unbound name still holds its prefix in the stored name and is split here: "p:item"
        // gives "item". Prefix does the same for the other half.
        return m_node->ns ? FromXmlText(m_node->name) : SplitQualifiedName(FromXmlText(m_node->name)).second;
    case XmlNodeType::ProcessingInstruction:
        return FromXmlText(m_node->name);
    default:
        return {};
    }
}

std::wstring XmlNode::Prefix() const {
    const XmlNodeType type = Type();
    if (type != XmlNodeType::Element && type != XmlNodeType::Attribute)
        return {};
    // "xmlns:a" has the prefix "xmlns" and the base name "a"; a plain "xmlns" has no prefix, and
    // "xmlns" is its base name.
    if (m_namespaceDeclaration)
        return m_namespaceDeclaration->prefix ? L"xmlns" : L"";
    return m_node->ns ? PrefixOf(m_node->ns) : SplitQualifiedName(FromXmlText(m_node->name)).first;
}

std::wstring XmlNode::NamespaceUri() const {
    const XmlNodeType type = Type();
    if (type != XmlNodeType::Element && type != XmlNodeType::Attribute)
        return {};
    if (m_namespaceDeclaration)
        return std::wstring(kXmlnsUri);
    return m_node->ns ? FromXmlText(m_node->ns->href) : std::wstring();
}

Variant XmlNode::NodeValue() const {
    Variant value;
    switch (Type()) {
    case XmlNodeType::None:
        // An empty handle raises E_POINTER here. A node of a kind that Type does not know passes
        // and gives an empty Variant.
        Require();
        break;
    case XmlNodeType::Element:
    case XmlNodeType::Document:
        // Elements and documents have no value of their own, which VT_NULL tells apart from an
        // empty text.
        value.vt = VT_NULL;
        break;
    case XmlNodeType::Attribute:
        value = Variant(m_namespaceDeclaration ? FromXmlText(m_namespaceDeclaration->href)
                                               : AttributeValue(m_node));
        break;
    default:
        value = Variant(FromXmlText(m_node->content));
        break;
    }
    return value;
}

void XmlNode::SetNodeValue(std::wstring_view value) const {
    Require();
    ValidateXmlText(value);
    switch (Type()) {
    case XmlNodeType::Attribute:
        if (m_namespaceDeclaration) {
            // Writing the namespace that is already there is accepted as no change and returns
            // before Touch; another one is refused, since names in the tree may be bound to this
            // declaration.
            if (FromXmlText(m_namespaceDeclaration->href) != value) {
                Fail(E_FAIL, L"a namespace declaration cannot be changed");
            }
            return;
        }
        SetAttributeText(m_node, value);
        break;
    case XmlNodeType::Text:
    case XmlNodeType::CData:
    case XmlNodeType::Comment:
    case XmlNodeType::ProcessingInstruction: {
        const std::string text = ToXmlText(value);
        xmlNodeSetContent(m_node, XmlChars(text));
        break;
    }
    default:
        Fail(E_FAIL, L"this kind of node has no value");
    }
    m_document->Touch();
}

std::wstring XmlNode::Text() const {
    Require();
    const XmlNodeType type = Type();
    if (type != XmlNodeType::Element && type != XmlNodeType::Document) {
        const Variant value = NodeValue();
        // The BSTR's stored length is used, not a search for the ending zero. A VT_NULL or empty
        // value gives an empty string.
        return value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal))
                                                    : std::wstring();
    }
    std::string collected;
    CollectText(m_node, collected);
    std::wstring text = Utf8ToWide(collected);
    // Cuts white space at both ends and leaves it inside: for "  a b\n" begin stops at 2 and end
    // at 5, which gives "a b". Text that is all white space gives an empty string.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsTrimmed(text[begin])) {
        ++begin;
    }
    while (end > begin && IsTrimmed(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

void XmlNode::SetText(std::wstring_view text) const {
    Require();
    if (Type() == XmlNodeType::Document)
        Fail(E_FAIL, L"the text of a document cannot be set");
    // For an attribute, text, comment or the like, the text is its value, so SetNodeValue does the
    // checks and calls Touch.
    if (Type() != XmlNodeType::Element) {
        SetNodeValue(text);
        return;
    }
    ValidateXmlText(text);
    // The old children are detached and not freed, because handles may still point to them. Each
    // unlinking moves m_node->children on to the next child, which ends the loop.
    while (xmlNode* child = m_node->children) {
        xmlUnlinkNode(child);
        m_document->AddDetached(child);
    }
    // An empty text leaves the element without children instead of with an empty text node.
    if (!text.empty()) {
        const std::string utf8 = ToXmlText(text);
        LinkChild(m_node, xmlNewDocText(m_node->doc, XmlChars(utf8)), nullptr);
    }
    m_document->Touch();
}

Variant XmlNode::TypedValue() const {
    Require();
    // _private holds the node's XdrDataType when it has one. For a declaration handle it would be
    // the element's type, so it is not looked at.
    if (!m_namespaceDeclaration && m_node->_private) {
        return XdrTypedValue(*static_cast<const XdrDataType*>(m_node->_private), Text());
    }
    if (Type() == XmlNodeType::Document)
        return NodeValue();
    return Variant(Text());
}

std::wstring XmlNode::DataType() const {
    if (!m_node || m_namespaceDeclaration || !m_node->_private)
        return {};
    return std::wstring(static_cast<const XdrDataType*>(m_node->_private)->name);
}

XmlDocument XmlNode::OwnerDocument() const {
    Require();
    return XmlDocument(m_document);
}

// An attribute gives no parent although libxml2 links it to its element. A detached node has a
// null parent, which Wrap turns into an empty handle.
XmlNode XmlNode::Parent() const {
    if (!m_node || Type() == XmlNodeType::Attribute || Type() == XmlNodeType::Document)
        return {};
    return Wrap(m_node->parent);
}

XmlNode XmlNode::FirstChild() const {
    // libxml2 keeps an attribute's value as child text nodes; they are not shown. SetAttributeText
    // relies on this when it frees them.
    if (!m_node || m_namespaceDeclaration || m_node->type == XML_ATTRIBUTE_NODE)
        return {};
    return Wrap(SkipHidden(m_node->children, true));
}

XmlNode XmlNode::LastChild() const {
    if (!m_node || m_namespaceDeclaration || m_node->type == XML_ATTRIBUTE_NODE)
        return {};
    return Wrap(SkipHidden(m_node->last, false));
}

XmlNode XmlNode::NextSibling() const {
    // Type reports a declaration as an attribute, so this also keeps such a handle from walking to
    // the siblings of its element.
    if (!m_node || Type() == XmlNodeType::Attribute || Type() == XmlNodeType::Document)
        return {};
    return Wrap(SkipHidden(m_node->next, true));
}

// The handles are gathered at the time of the call; children added or removed later do not change
// the list.
XmlNodeList XmlNode::ChildNodes() const {
    std::vector<XmlNode> nodes;
    for (XmlNode child = FirstChild(); child; child = child.NextSibling()) {
        nodes.push_back(child);
    }
    return XmlNodeList(std::move(nodes));
}

XmlNodeList XmlNode::Attributes() const {
    std::vector<XmlNode> nodes;
    if (Type() != XmlNodeType::Element)
        return XmlNodeList();
    // libxml2 keeps declarations apart from attributes. They are put first here, each as a handle
    // of the element plus its xmlNs.
    for (xmlNs* ns = m_node->nsDef; ns; ns = ns->next) {
        nodes.push_back(XmlNode(m_document, m_node, ns));
    }
    for (xmlAttr* attribute = m_node->properties; attribute; attribute = attribute->next) {
        nodes.push_back(Wrap(reinterpret_cast<xmlNode*>(attribute)));
    }
    return XmlNodeList(std::move(nodes));
}

XmlNode XmlNode::GetAttributeNode(std::wstring_view name) const {
    if (Type() != XmlNodeType::Element)
        return {};
    if (IsNamespaceDeclarationName(name)) {
        xmlNs* ns = FindDeclaration(m_node, DeclaredPrefix(name));
        return ns ? XmlNode(m_document, m_node, ns) : XmlNode();
    }
    return Wrap(reinterpret_cast<xmlNode*>(FindAttribute(m_node, name)));
}

// A missing attribute gives nullopt, while one that is there without a value gives an empty
// string.
std::optional<std::wstring> XmlNode::GetAttribute(std::wstring_view name) const {
    const XmlNode attribute = GetAttributeNode(name);
    if (!attribute)
        return std::nullopt;
    return attribute.Text();
}

// A declaration and a plain attribute take separate paths. An existing declaration is only
// confirmed, not changed; a new one is checked against the names on the element, added and then
// used to bind waiting prefixes. An existing attribute keeps its node and gets a new text, so
// handles to it see the new value.
void XmlNode::SetAttribute(std::wstring_view name, std::wstring_view value) const {
    RequireElement();
    ValidateXmlName(name, true);
    ValidateXmlText(value);
    if (IsNamespaceDeclarationName(name)) {
        const std::wstring prefix = DeclaredPrefix(name);
        if (xmlNs* existing = FindDeclaration(m_node, prefix)) {
            if (FromXmlText(existing->href) != value)
                Fail(E_FAIL, L"a namespace declaration cannot be changed");
            return;
        }
        if (!prefix.empty() && value.empty())
            Fail(E_INVALIDARG, L"a prefix cannot be bound to no namespace");
        ValidateNamespaceBinding(prefix, value);
        // The prefix "xml" is bound in every document without a declaration, and the check above
        // has refused any other namespace for it, so nothing is added.
        if (prefix == L"xml")
            return;
        // The names on this element keep their xmlNs pointers, so a declaration that gives the
        // same prefix another namespace would make the tree and its written form disagree.
        if (ContradictsNames(m_node, prefix, value))
            Fail(E_FAIL, L"the declaration contradicts the namespace of a name on the element");
        const std::string uri = ToXmlText(value);
        const std::string prefixText = ToXmlText(prefix);
        xmlNewNs(m_node, XmlChars(uri), prefix.empty() ? nullptr : XmlChars(prefixText));
        // Names written with this prefix before it was declared bind now.
        BindPrefixes(m_node);
        m_document->Touch();
        return;
    }
    const auto [prefix, local] = SplitQualifiedName(name);
    xmlNs* ns = nullptr;
    if (!prefix.empty()) {
        const std::string prefixText = ToXmlText(prefix);
        ns = xmlSearchNs(m_node->doc, m_node, XmlChars(prefixText));
    }
    // With "p" declared, "p:x" is stored as "x" plus its namespace. Without it the whole "p:x" is
    // stored, and BindPrefix can split it once the prefix is known.
    const std::string nameText = ToXmlText(ns ? std::wstring_view(local) : name);
    // The same attribute may be named with another prefix of its namespace.
    xmlAttr* existing = FindAttribute(m_node, name);
    // With "a" and "b" bound to one namespace, setting "b:x" changes an existing "a:x". Adding it
    // would give the element two attributes of the same namespace and local name, which XML
    // forbids.
    if (!existing && ns)
        existing = FindAttribute(m_node, ns, XmlChars(nameText));
    // A plain attribute changes neither the elements nor the declarations
    // that the document's scan looks at: the scan stays valid.
    if (existing) {
        SetAttributeText(reinterpret_cast<xmlNode*>(existing), value);
        return;
    }
    const std::string text = ToXmlText(value);
    xmlAttr* attribute = ns ? xmlNewNsProp(m_node, ns, XmlChars(nameText), XmlChars(text))
                            : xmlNewProp(m_node, XmlChars(nameText), XmlChars(text));
    if (!attribute)
        Fail(E_OUTOFMEMORY, L"out of memory");
}

void XmlNode::SetAttribute(std::wstring_view name, const VARIANT& value) const {
    Variant text;
    ThrowIfFailed(VariantChangeType(&text, &value, 0, VT_BSTR), L"the value cannot be written as text");
    // The view points into the converted BSTR, which the local Variant keeps until the call is
    // over. A null BSTR counts as an empty text.
    SetAttribute(name, text.bstrVal ? std::wstring_view(text.bstrVal, SysStringLen(text.bstrVal))
                                    : std::wstring_view());
}

// Gives back the attribute that was replaced, or an empty handle. A free attribute of the same
// document is linked in itself, so the caller's handle then stands for the element's attribute. In
// the other cases that are accepted, name and value are copied and the passed node stays where it
// is.
XmlNode XmlNode::SetAttributeNode(const XmlNode& attribute) const {
    RequireElement();
    if (attribute.Type() != XmlNodeType::Attribute)
        Fail(E_INVALIDARG, L"the node is not an attribute");
    const std::wstring name = attribute.Name();
    if (attribute.IsNamespaceDeclaration() || IsNamespaceDeclarationName(name) ||
        attribute.m_document != m_document || attribute.m_node->parent) {
        if (!attribute.IsNamespaceDeclaration() && attribute.m_node->parent &&
            attribute.m_document == m_document) {
            Fail(E_FAIL, L"the attribute belongs to another element");
        }
        // Declarations and attributes of other documents are taken by value.
        XmlNode replaced = GetAttributeNode(name);
        const std::wstring value = attribute.Text();
        // The old attribute is detached before the new value is set; otherwise SetAttribute would
        // write into that very node and the returned handle would show the new value. A
        // declaration stays, and SetAttribute accepts it when its namespace is the same.
        if (replaced && !IsNamespaceDeclarationName(name)) {
            RemoveAttribute(name);
        }
        SetAttribute(name, value);
        return replaced;
    }
    xmlNode* node = attribute.m_node;
    // Bound before the search, because the namespace it may gain decides which existing attribute
    // it replaces.
    BindPrefix(node, m_node);
    xmlAttr* added = reinterpret_cast<xmlAttr*>(node);
    xmlAttr* existing = FindAttribute(m_node, QualifiedName(node));
    if (!existing && node->ns)
        existing = FindAttribute(m_node, node->ns, node->name);
    m_document->RemoveDetached(node);
    // The new attribute goes in front of the one it replaces, which is unlinked further down, so
    // it takes over that place in the order. Without one it goes to the end.
    LinkAttribute(m_node, added, existing);
    m_document->Touch();
    if (!existing)
        return {};
    xmlUnlinkNode(reinterpret_cast<xmlNode*>(existing));
    m_document->AddDetached(reinterpret_cast<xmlNode*>(existing));
    return Wrap(reinterpret_cast<xmlNode*>(existing));
}

void XmlNode::RemoveAttribute(std::wstring_view name) const {
    RequireElement();
    if (IsNamespaceDeclarationName(name)) {
        xmlNs* ns = FindDeclaration(m_node, DeclaredPrefix(name));
        if (!ns)
            return;
        // Nodes may still use the declaration: it stays alive, the writer
        // declares it again where it is needed.
        xmlNs** link = &m_node->nsDef;
        // link points to the pointer that leads to the current entry, so the first declaration and
        // a later one are taken out alike. The loop needs no null test, as FindDeclaration has
        // just found ns in this list.
        while (*link != ns) {
            link = &(*link)->next;
        }
        *link = ns->next;
        ns->next = nullptr;
        m_document->Retire(ns);
        m_document->Touch();
        return;
    }
    // Matched by the name as written; another prefix of the same namespace does not find it, and a
    // missing attribute is no error.
    xmlAttr* attribute = FindAttribute(m_node, name);
    if (!attribute)
        return;
    xmlUnlinkNode(reinterpret_cast<xmlNode*>(attribute));
    m_document->AddDetached(reinterpret_cast<xmlNode*>(attribute));
    m_document->Touch();
}

XmlNode XmlNode::AppendChild(const XmlNode& child) const {
    return InsertBefore(child, XmlNode());
}

// The returned handle is the one to go on with: for a child of another document it is the imported
// copy, not the node that was passed. An empty reference appends. The checks come before the
// unlinking, so a refused child stays where it was.
XmlNode XmlNode::InsertBefore(const XmlNode& child, const XmlNode& reference) const {
    Require();
    child.Require();
    const XmlNodeType parentType = Type();
    const XmlNodeType childType = child.Type();
    if (parentType != XmlNodeType::Element && parentType != XmlNodeType::Document) {
        Fail(E_FAIL, L"this kind of node cannot have children");
    }
    if (childType == XmlNodeType::Attribute || childType == XmlNodeType::Document ||
        childType == XmlNodeType::None) {
        Fail(E_INVALIDARG, L"this kind of node cannot be a child");
    }
    // A declaration handle holds its element, whose parent may well be this node, so the parent
    // test alone would accept it as a reference.
    if (reference && (reference.m_node->parent != m_node || reference.IsNamespaceDeclaration())) {
        Fail(E_INVALIDARG, L"the reference node is not a child of this node");
    }
    if (child.m_document != m_document) {
        return InsertBefore(OwnerDocument().ImportNode(child, true), reference);
    }
    xmlNode* node = child.m_node;
    // Putting a node before itself changes nothing. Going on would unlink the reference that
    // LinkChild needs.
    if (reference.m_node == node)
        return child;
    if (IsAncestorOrSelf(node, m_node))
        Fail(E_FAIL, L"a node cannot be inserted below itself");
    if (parentType == XmlNodeType::Document) {
        if (childType == XmlNodeType::Text || childType == XmlNodeType::CData) {
            Fail(E_FAIL, L"text cannot stand at the top level of a document");
        }
        xmlNode* root = xmlDocGetRootElement(m_node->doc);
        // The present root may itself be moved within the document, for instance to stand behind a
        // comment, so it does not count as a second one.
        if (childType == XmlNodeType::Element && root && root != node) {
            Fail(E_FAIL, L"only one top level element is allowed in a document");
        }
    }
    // A node with a parent is cut out of its old place; one without is on the detached list and
    // must leave it, since the tree holds it from now on.
    if (node->parent) {
        xmlUnlinkNode(node);
    } else {
        m_document->RemoveDetached(node);
    }
    LinkChild(m_node, node, reference.m_node);
    // Done after linking, because the search for a prefix climbs through the new parents.
    BindPrefixes(node);
    m_document->Touch();
    return child;
}

XmlNode XmlNode::RemoveChild(const XmlNode& child) const {
    Require();
    if (!child || child.m_document != m_document || child.IsNamespaceDeclaration() ||
        child.m_node->parent != m_node || child.Type() == XmlNodeType::Attribute) {
        Fail(E_INVALIDARG, L"the node is not a child of this node");
    }
    xmlUnlinkNode(child.m_node);
    // The removed node stays alive on the detached list, so the returned handle can be read or
    // inserted again.
    m_document->AddDetached(child.m_node);
    m_document->Touch();
    return child;
}

XmlNode XmlNode::ReplaceChild(const XmlNode& newChild, const XmlNode& oldChild) const {
    Require();
    if (!oldChild || oldChild.m_document != m_document || oldChild.IsNamespaceDeclaration() ||
        oldChild.m_node->parent != m_node || oldChild.Type() == XmlNodeType::Attribute) {
        Fail(E_INVALIDARG, L"the node to replace is not a child of this node");
    }
    // Needed because InsertBefore would leave the node in place and RemoveChild would then take it
    // out.
    if (newChild == oldChild)
        return oldChild;
    newChild.Require();
    // The old root element may give way to a new one.
    if (Type() == XmlNodeType::Document && oldChild.Type() == XmlNodeType::Element) {
        // InsertBefore refuses a second top level element, so the old root has to go first. If the
        // new node is refused, the old one is put back and the error goes on to the caller.
        RemoveChild(oldChild);
        try {
            AppendChild(newChild);
        } catch (...) {
            AppendChild(oldChild);
            throw;
        }
        return oldChild;
    }
    // Inserting first keeps the place, and a refused new child leaves the old one untouched.
    InsertBefore(newChild, oldChild);
    return RemoveChild(oldChild);
}

XmlNode XmlNode::CloneNode(bool deep) const {
    Require();
    XmlDocument owner = OwnerDocument();
    switch (Type()) {
    case XmlNodeType::Attribute: {
        XmlNode copy = owner.CreateAttribute(Name());
        copy.SetNodeValue(Text());
        return copy;
    }
    case XmlNodeType::Document: {
        XmlDocument copy;
        copy.SetSelectionNamespaces(owner.SelectionNamespaces());
        copy.m_state->hasDeclaration = m_document->hasDeclaration;
        // A shallow copy is a document without children. The deep one goes through FirstChild and
        // NextSibling, so kinds that navigation hides, such as a DTD, are not copied.
        if (deep) {
            for (XmlNode child = FirstChild(); child; child = child.NextSibling()) {
                copy.AppendChild(copy.ImportNode(child, true));
            }
        }
        return copy.Node();
    }
    default:
        return owner.ImportNode(*this, deep);
    }
}

std::wstring XmlNode::Xml() const {
    Require();
    // Comes first because m_node is the carrying element here, and writing that would give the
    // whole element instead of the declaration.
    if (m_namespaceDeclaration)
        return Utf8ToWide(XmlSerializer::NamespaceDeclaration(m_namespaceDeclaration));
    if (m_node->type == XML_DOCUMENT_NODE)
        return OwnerDocument().Xml();
    return Utf8ToWide(XmlSerializer().Node(m_node));
}

XmlNodeList XmlNode::SelectNodes(std::wstring_view query) const {
    Require();
    return XmlQuery(*this, query).Select(false);
}

XmlNode XmlNode::SelectSingleNode(std::wstring_view query) const {
    Require();
    return XmlQuery(*this, query).Select(true).Item(0);
}

std::optional<std::wstring> XmlNode::LookupNamespaceUri(std::wstring_view prefix) const {
    Require();
    if (prefix == L"xml")
        return std::wstring(kXmlNamespaceUri);
    xmlNode* scope = m_node;
    // An attribute starts the search at its element. A document, or an attribute that has no
    // element, uses the root element instead; without a root there is no answer.
    if (scope->type == XML_ATTRIBUTE_NODE)
        scope = scope->parent;
    if (!scope || scope->type == XML_DOCUMENT_NODE)
        scope = xmlDocGetRootElement(m_node->doc);
    if (!scope)
        return std::nullopt;
    const std::string text = ToXmlText(prefix);
    xmlNs* ns = xmlSearchNs(scope->doc, scope, prefix.empty() ? nullptr : XmlChars(text));
    // No default declaration means that unprefixed names are in no namespace, which is a known
    // answer: the empty string. An undeclared prefix has none and gives nullopt.
    if (!ns)
        return prefix.empty() ? std::optional<std::wstring>(std::wstring()) : std::nullopt;
    return FromXmlText(ns->href);
}
