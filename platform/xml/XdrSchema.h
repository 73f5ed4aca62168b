#pragma once
// A compiled XDR (XML-Data Reduced) schema: its element and attribute types
// as data. Built once by XdrSchema::Compile and never changed afterwards, so
// that validating loads on several threads can share it.
//
// References to types of other schemas ("fdt:tag" with the prefix bound to
// "x-schema:...") are kept as names and resolved through the schema cache
// when a document is validated, so schemas may be added in any order.
#include "platform/xml/XdrContentModel.h"
#include "platform/xml/XdrDataType.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class XmlDocument;
class XmlNode;

inline constexpr std::wstring_view kXdrNamespace = L"urn:schemas-microsoft-com:xml-data";
inline constexpr std::wstring_view kXdrDataTypesNamespace = L"urn:schemas-microsoft-com:datatypes";

// A type's name: the namespace of the schema that declares it, and its name.
struct XdrName {
    std::wstring namespaceUri;
    std::wstring name;
    // The prefix the schema wrote, used when a default attribute needs one.
    std::wstring prefix;
    bool operator==(const XdrName& other) const {
        return namespaceUri == other.namespaceUri && name == other.name;
    }
};

struct XdrAttributeType {
    std::wstring name;
    const XdrDataType* dataType = nullptr; // null: string
    std::vector<std::wstring> values;      // for enumeration
    bool required = false;
    std::optional<std::wstring> defaultValue;
};

// An attribute of an element type. An empty namespace names a type declared
// in the element type or at the top of its own schema; such an attribute is
// written without prefix in documents.
struct XdrAttributeUse {
    XdrName type;
    std::optional<bool> required;
    std::optional<std::wstring> defaultValue;
};

enum class XdrContent { Empty, TextOnly, EltOnly, Mixed };
enum class XdrOrder { Seq, One, Many };

// One element reference or group of the content model.
struct XdrParticle {
    static constexpr int kUnbounded = -1;
    bool isGroup = false;
    XdrName element;
    XdrOrder order = XdrOrder::Seq;
    int minOccurs = 1;
    int maxOccurs = 1;
    std::vector<XdrParticle> children;
};

struct XdrElementType {
    std::wstring name;
    XdrContent content = XdrContent::Mixed;
    bool open = true;
    const XdrDataType* dataType = nullptr;
    std::vector<std::wstring> values;
    std::vector<XdrAttributeUse> attributes;
    std::map<std::wstring, XdrAttributeType> localAttributeTypes;
    XdrParticle model;
    // The model compiled for checking children.
    std::shared_ptr<const XdrContentModel> contentModel;
};

class XdrSchema {
public:
    // Raises ComError(E_FAIL) with a readable reason when the document is not
    // a valid XDR schema.
    static std::shared_ptr<const XdrSchema> Compile(const XmlDocument& document, std::wstring namespaceUri);

    const std::wstring& NamespaceUri() const { return m_namespaceUri; }
    const XdrElementType* FindElementType(const std::wstring& name) const;
    const XdrAttributeType* FindAttributeType(const std::wstring& name) const;

private:
    void CompileElementType(const XmlNode& node);
    XdrParticle CompileParticle(const XmlNode& node, bool isGroup, XdrOrder defaultOrder) const;
    XdrName ReferencedName(const XmlNode& node, const std::wstring& reference, bool attribute) const;

    std::wstring m_namespaceUri;
    std::map<std::wstring, XdrElementType> m_elementTypes;
    std::map<std::wstring, XdrAttributeType> m_attributeTypes;
};
