#pragma once
// Internal to the XML layer: the one-time set-up of libxml2 and the text
// conversions at its boundary (UTF-8 there, wide text inside the system).
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <string>
#include <string_view>
#include <utility>

// Initialises libxml2 once per process and makes sure that it can never load
// an external entity, a DTD or anything from the network.
void EnsureXmlLibrary();
// While it lives, this thread's libxml2 messages go to the route of
// XmlLibraryMessages.h; then the handlers the thread had before return. Held
// only around the layer's own calls: libxml2 keeps its handlers per thread
// and process-wide, and must never keep one that points into a library the
// frame may unload.
class XmlLibraryMessageScope {
public:
    XmlLibraryMessageScope();
    ~XmlLibraryMessageScope();
    XmlLibraryMessageScope(const XmlLibraryMessageScope&) = delete;
    XmlLibraryMessageScope& operator=(const XmlLibraryMessageScope&) = delete;

private:
    xmlGenericErrorFunc m_generic;
    void* m_genericContext;
    xmlStructuredErrorFunc m_structured;
    void* m_structuredContext;
};

std::string ToXmlText(std::wstring_view text);
std::wstring FromXmlText(const xmlChar* text);
inline const xmlChar* XmlChars(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// Splits "p:local" into prefix and local name; a name without prefix gives
// an empty prefix.
std::pair<std::wstring, std::wstring> SplitQualifiedName(std::wstring_view name);

// Raises ComError(E_INVALIDARG) unless the name is a valid XML name (with an
// optional prefix when qualified).
void ValidateXmlName(std::wstring_view name, bool qualified);
// Raises ComError(E_INVALIDARG) when the text holds a character that XML
// cannot carry: a setter refuses it rather than cut or replace it.
void ValidateXmlText(std::wstring_view text);
// Raises ComError(E_INVALIDARG) for a binding that no document may declare:
// the prefix "xmlns", "xml" to another namespace, or the namespaces of "xml"
// and "xmlns" to another prefix.
void ValidateNamespaceBinding(std::wstring_view prefix, std::wstring_view namespaceUri);

inline constexpr std::wstring_view kXmlNamespaceUri = L"http://www.w3.org/XML/1998/namespace";
inline constexpr std::wstring_view kXmlnsNamespaceUri = L"http://www.w3.org/2000/xmlns/";

// Owns a string that libxml2 allocated.
class XmlOwnedText {
public:
    explicit XmlOwnedText(xmlChar* text) : m_text(text) {}
    XmlOwnedText(const XmlOwnedText&) = delete;
    XmlOwnedText& operator=(const XmlOwnedText&) = delete;
    ~XmlOwnedText() { xmlFree(m_text); }
    std::wstring Wide() const { return FromXmlText(m_text); }

private:
    xmlChar* m_text;
};
