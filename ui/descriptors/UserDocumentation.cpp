/*
 * Keeps a function id and a text and writes them into a small fixed document on request; until Set
 * is called, that document goes out unchanged.
 */
#include "ui/descriptors/UserDocumentation.h"

#include "ui/framework/GlobalUtilities.h"
#include "ui/text/Conversions.h"

namespace {
constexpr wchar_t kDocument[] = L"<UserDocumentation functionId='0'><DocumentationData/></UserDocumentation>";
} // namespace

void CUserDocumentation::Set(LONG functionId, const std::wstring& text) {
    m_functionId = functionId;
    m_text = text;
    m_set = true;
}

std::wstring CUserDocumentation::GetXML() const {
    if (!m_set)
        return kDocument;
    // Parsed afresh on each call, so nothing from an earlier result carries over.
    std::optional<XmlDocument> document = CGlobalUtilities::LoadXMLDocument(kDocument);
    const XmlNode root = document->DocumentElement();
    root.SetAttribute(L"functionId", CConversions::to_string(static_cast<std::int32_t>(m_functionId)));
    root.SelectSingleNode(L"DocumentationData").SetText(m_text);
    return document->Xml();
}
