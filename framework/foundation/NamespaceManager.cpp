/*
 * Gathers prefix and URI pairs into one string of xmlns declarations and sets it on an XML
 * document, whose XPath queries can then use those prefixes.
 */
#include "framework/foundation/NamespaceManager.h"

namespace {
struct PrefixRow {
    const wchar_t* prefix;
    const wchar_t* uri;
};

// Several prefixes name one namespace: documents of different frames use
// different ones, and queries may use any of them.
constexpr PrefixRow kFdtPrefixes[] = {
    {L"fdt", L"x-schema:FDTDataTypesSchema.xml"},          {L"dtmInfo", L"x-schema:DTMInformationSchema.xml"},
    {L"fdtvers", L"x-schema:DTMInformationSchema.xml"},    {L"dtminfo", L"x-schema:DTMInformationSchema.xml"},
    {L"fdtinfo", L"x-schema:DTMInformationSchema.xml"},    {L"appId", L"x-schema:FDTApplicationIdSchema.xml"},
    {L"fdtappid", L"x-schema:FDTApplicationIdSchema.xml"}, {L"func", L"x-schema:DTMFunctionsSchema.xml"},
    {L"ops", L"x-schema:FDTOperationPhaseSchema.xml"},
};
} // namespace

void CNamespaceManager::Apply(XmlDocument& document) const {
    // With nothing added, the document keeps whatever selection namespaces it already has.
    if (!m_selectionNamespaces.empty())
        document.SetSelectionNamespaces(m_selectionNamespaces);
}

void CNamespaceManager::AddNamespace(const std::wstring& prefix, const std::wstring& uri) {
    // The closing blank separates declarations, so calls can simply append:
    // xmlns:fdt='x-schema:FDTDataTypesSchema.xml' and then the next. The uri goes in unescaped and
    // must hold no apostrophe.
    m_selectionNamespaces += L"xmlns:" + prefix + L"='" + uri + L"' ";
}

CFdtCommonNamespaceManager::CFdtCommonNamespaceManager() {
    for (const auto& row : kFdtPrefixes)
        m_namespaces.AddNamespace(row.prefix, row.uri);
}

CNullNamespaceManager& GetNullNamespaceManager() {
    static CNullNamespaceManager manager;
    return manager;
}

CFdtCommonNamespaceManager& GetFdtNamespaceManager() {
    // Built on the first call, once even when threads race; later calls return the same object.
    static CFdtCommonNamespaceManager manager;
    return manager;
}
