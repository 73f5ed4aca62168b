#include "framework/foundation/StringObject.h"

#include "framework/foundation/XMLLoader.h"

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

void CStringObject::ReadFromXML(const std::wstring& text) {
    std::wstring value = text;
    // A text without an element is the value itself: parsing it could only fail.
    if (text.find(L'<') != std::wstring::npos) {
        try {
            const XmlDocument document =
                GetXMLLoader().LoadFromString(text, false, GetNullNamespaceManager());
            if (const XmlNode element = document.SelectSingleNode(L"//StringObject"))
                value = element.Text();
        } catch (...) {
            // Plain text that is not XML is the value itself.
        }
    }
    const std::scoped_lock lock(m_mutex);
    m_value = std::move(value);
    m_dirty = false;
}
