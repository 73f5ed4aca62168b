#include "framework/foundation/StringObject.h"

#include "framework/foundation/XMLLoader.h"

void CStringObject::SetValue(const std::wstring& value) {
    if (value == m_value)
        return;
    m_value = value;
    m_dirty = true;
}

void CStringObject::ReadFromXML(const std::wstring& text) {
    m_value = text;
    try {
        const XmlDocument document = GetXMLLoader().LoadFromString(text, false, GetNullNamespaceManager());
        if (const XmlNode element = document.SelectSingleNode(L"//StringObject"))
            m_value = element.Text();
    } catch (...) {
        // Plain text that is not XML is the value itself.
    }
    m_dirty = false;
}
