/*
 * A request passes its text through two members: GetLayout stores the chosen element's XML in
 * m_selectedLayout, and TranslateLayout parses that text again and leaves the result in
 * m_translatedLayout. Since each request translates its own parsed copy, the loaded document keeps
 * its "{key}" values and the next request starts from them again. Initialize must have succeeded
 * before the first GetLayout.
 */
#include "DeviceModel/uiservices/LayoutBuilder.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/Translator.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/com/ComError.h"

void CLayoutBuilder::Initialize(const std::wstring& path) {
    try {
        XmlDocument document = GetXMLLoader().LoadFromFile(path, true, GetNullNamespaceManager());
        if (!document.DocumentElement())
            throw CBaseException(ZELMAR_HERE(),
                                 GetLanguageText(L"ID_ERROR_NOPUILAYOUTFILE") + L" (" + path + L")", L"");
        m_document = std::move(document);
    }
    ZELMAR_CATCH_AND_RETHROW(L"CLayoutBuilder::Initialize")
}

std::wstring CLayoutBuilder::GetLayout(const std::wstring& progId) {
    if (!m_document)
        throw ComError(E_POINTER, L"No layout file loaded");
    const XmlNode layout = FindLayout(progId);
    if (!layout)
        return kEmptyLayout;
    m_selectedLayout = layout.Xml();
    TranslateLayout();
    return m_translatedLayout.empty() ? std::wstring(kEmptyLayout) : m_translatedLayout;
}

XmlNode CLayoutBuilder::FindLayout(const std::wstring& progId) const {
    // The ProgID is compared in code: it never becomes part of a query.
    for (const XmlNode& layout : m_document->SelectNodes(L"//UILayoutDescription")) {
        // The first match in document order wins. A layout without the attribute does not equal
        // even an empty ProgID, so the default is found only by the query below.
        if (layout.GetAttribute(L"progId") == progId)
            return layout;
    }
    // A null node from here, when the file has no default either, makes GetLayout answer
    // kEmptyLayout.
    return m_document->SelectSingleNode(L"//UILayoutDescription[not(@progId)]");
}

void CLayoutBuilder::TranslateLayout() {
    m_translatedLayout.clear();
    if (m_selectedLayout.empty())
        return;
    XmlDocument document = GetXMLLoader().LoadFromString(m_selectedLayout, false, GetNullNamespaceManager());
    CTranslator().TranslateAttributeValues(document.DocumentElement());
    m_translatedLayout = document.DocumentElement().Xml();
}
