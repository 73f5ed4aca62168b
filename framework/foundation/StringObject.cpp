#include "framework/foundation/StringObject.h"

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

std::wstring CStringObject::Decode(const std::wstring& text) {
    // A text without an element is the value itself: parsing it could only fail.
    if (text.find(L'<') == std::wstring::npos)
        return text;
    try {
        const XmlDocument document = GetXMLLoader().LoadFromString(text, false, GetNullNamespaceManager());
        if (const XmlNode element = document.SelectSingleNode(L"//StringObject"))
            return element.Text();
    } catch (...) {
        // Plain text that is not XML is the value itself.
    }
    return text;
}

void CStringObject::ReadFromXML(const std::wstring& text) {
    std::wstring value = Decode(text);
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
    // blanks at its ends: such a value stays as it is.
    const std::wstring element = L"<StringObject>" + EscapeXmlText(value) + L"</StringObject>";
    return Decode(element) == value ? element : value;
}
