#include "framework/foundation/StringObject.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/ErrorCodes.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/xml/XmlEscape.h"

void CStringObject::SetValue(const std::wstring& value) {
    const std::scoped_lock lock(m_mutex);
    if (value == m_value)
        return;
    m_value = value;
    m_dirty = true;
}

std::wstring CStringObject::GetValue() const {
    const std::scoped_lock lock(m_mutex);
    return m_value;
}

bool CStringObject::IsDirty() {
    const std::scoped_lock lock(m_mutex);
    return m_dirty;
}

void CStringObject::ResetDirty() {
    const std::scoped_lock lock(m_mutex);
    m_dirty = false;
}

namespace {
// The element's own text with the blanks at its ends, which Text() trims.
std::wstring UntrimmedText(const XmlNode& element) {
    std::wstring text;
    for (XmlNode child = element.FirstChild(); child; child = child.NextSibling()) {
        if (child.Type() == XmlNodeType::Text || child.Type() == XmlNodeType::CData)
            text += child.Text();
    }
    return text;
}
} // namespace

std::wstring CStringObject::Decode(const std::wstring& text) {
    // A text without an element is the value itself: parsing it could only fail.
    if (text.find(L'<') == std::wstring::npos)
        return text;
    try {
        const XmlDocument document = GetXMLLoader().LoadFromString(text, false, GetNullNamespaceManager());
        if (const XmlNode element = document.SelectSingleNode(L"//StringObject")) {
            const bool preserved = element.GetAttribute(L"xml:space") == L"preserve";
            return preserved ? UntrimmedText(element) : element.Text();
        }
    } catch (...) {
        // Plain text that is not XML is the value itself.
    }
    return text;
}

void CStringObject::ReadFromXML(const std::wstring& text) {
    std::wstring value = Decode(text);
    // Only a damaged data set holds such a text: every document the value
    // goes into would refuse it, the frame's parameter document included.
    if (!IsXmlText(value))
        throw CBaseException(ZELMAR_LOCATION(L"CStringObject::ReadFromXML"),
                             ErrorCode::kUnexpectedFileContent,
                             L"The stored text holds a character that XML cannot carry");
    const std::scoped_lock lock(m_mutex);
    m_value = std::move(value);
    m_dirty = false;
}

std::wstring CStringObject::WriteToXML() {
    const std::wstring value = GetValue();
    if (Decode(value) == value)
        return value;
    // A value that would read as a stored element (a tag the frame chose) goes
    // into one, so that it reads back as itself. An element's text loses the
    // blanks at its ends unless it is marked to keep them; the plain element
    // stays the form wherever it does, as the form older versions read alike.
    for (const wchar_t* start : {L"<StringObject>", L"<StringObject xml:space='preserve'>"}) {
        const std::wstring element = start + EscapeXmlText(value) + L"</StringObject>";
        if (Decode(element) == value)
            return element;
    }
    return value;
}
