/*
 * Loads XML from strings and files, optionally checked against a schema cache, and turns parse
 * failures into CBaseException with a readable text. BuildSchemaCache or SetSchemaCache has to
 * supply the cache first; until then a validating load only logs a warning and parses without
 * schemas. The DOM overloads meet in Load, and the handler overloads use them for validation
 * before they stream the elements. IsValid and Validate wrap a load whose document is dropped. The
 * cache, the last error text and the last validated text are shared state under m_lock.
 */
#include "framework/foundation/XMLLoader.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/FilePaths.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/Logger.h"
#include "platform/system/CaseFolding.h"
#include "platform/system/RegularFile.h"
#include "platform/system/TextConversion.h"
#include "platform/xml/XmlInputLimits.h"

#include <algorithm>
#include <filesystem>

namespace {

// The cast prints a negative HRESULT as its bit pattern: E_INVALIDARG gives "80070057". Eight
// digits at most fit the buffer.
std::wstring Hex(HRESULT value) {
    wchar_t text[16];
    std::swprintf(text, std::size(text), L"%x", static_cast<unsigned>(value));
    return text;
}

std::wstring ValidationFailure(const std::wstring& place, const CBaseException& error) {
    return L"XML validation at -->" + place + L"<-- failed!\n" + error.GetDetails();
}

// Case is folded first, so "A.XML" counts as well.
bool IsSchemaFileName(const std::wstring& name) {
    return ToLowerCase(name).ends_with(L".xml");
}

// Depth first; the entries of a folder in name order, so that the schema that
// wins a name clash does not depend on how the file system lists a folder.
// Linked folders are not followed: a link cycle must not recurse forever.
void CollectSchemaFiles(const std::wstring& folder, std::vector<std::wstring>& files) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    // An error ends the listing without throwing: the entries read so far are still used, and a
    // folder that cannot be opened gives none.
    for (fs::directory_iterator it(WideToUtf8(folder), error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& entry : entries) {
        const std::wstring name = Utf8ToWide(entry.path().filename().string());
        // Skips hidden files and, with them, whole hidden folders.
        if (name.starts_with(L'.'))
            continue;
        const std::wstring path = CombinePath(folder, name);
        // is_directory looks through a link, hence the separate is_symlink test. A link to a
        // regular file is still taken below.
        if (entry.is_directory(error) && !entry.is_symlink(error))
            CollectSchemaFiles(path, files);
        else if (entry.is_regular_file(error) && IsSchemaFileName(name))
            files.push_back(path);
    }
}
XmlDocument NewDocument() {
    try {
        return XmlDocument();
    } catch (...) {
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCXMLLoaderImpl_CreateDOMDocument),
                             ErrorCode::kComObjectCreationFailed, L"CLSID_DOMDocument30");
    }
}
} // namespace

// Takes no lock itself although it reads m_schemaCache; Load calls it with m_lock held.
XmlDocument CXMLLoaderImpl::CreateDOMDocument(bool validate) {
    XmlDocument document = NewDocument();
    // External entities and DTDs are never resolved, validating or not: a
    // document's text must not make the component read other files.
    document.SetResolveExternals(false);
    if (CanValidate(validate))
        document.SetSchemas(m_schemaCache);
    else
        document.SetValidateOnParse(false);
    return document;
}

// A wish to validate without a cache is not an error: it is logged and the load goes on
// unvalidated.
bool CXMLLoaderImpl::CanValidate(bool validate) const {
    if (!validate)
        return false;
    if (m_schemaCache)
        return true;
    GetLogger().Log(LogLevel::Warning, L"", ZELMAR_LOCATION(LocationText::kCXMLLoaderImpl_LoadFromString),
                    L"XML validation not possible. Schema cache is not available yet!", L"");
    return false;
}

// When validating, a first pass loads the path into a DOM document that is dropped at once; it
// throws on failure, so the handler sees nothing of an invalid document. The second pass feeds the
// handler from the content already read. The inner call takes m_lock again, so the lock must stay
// re-entrant.
void CXMLLoaderImpl::LoadFromFile(const std::wstring& path, const RegularFileContent& file, bool validate,
                                  XmlElementReader::Handler& handler) {
    CriticalSectionGuard guard(m_lock);
    if (CanValidate(validate))
        LoadFromFile(path, true, GetNullNamespaceManager());
    if (auto error = XmlElementReader::ReadFile(file, path, handler))
        FailLoad(*error, ZELMAR_LOCATION(L"CXMLLoaderImpl::LoadFromFile"));
}

void CXMLLoaderImpl::LoadFromString(const std::wstring& xml, bool validate,
                                    XmlElementReader::Handler& handler) {
    CriticalSectionGuard guard(m_lock);
    // The same two passes as for a file: the schema check first, then the elements to the handler.
    if (CanValidate(validate))
        LoadFromString(xml, true, GetNullNamespaceManager());
    if (auto error = XmlElementReader::ReadText(xml, handler))
        FailLoad(*error, ZELMAR_LOCATION(L"CXMLLoaderImpl::LoadFromString"));
}

XmlDocument CXMLLoaderImpl::LoadFromString(const std::wstring& xml, bool validate,
                                           const INamespaceManager& manager) {
    return Load(L"CXMLLoaderImpl::LoadFromString", validate, manager,
                [&xml](XmlDocument& document) { return document.LoadXml(xml); });
}

XmlDocument CXMLLoaderImpl::LoadFromFile(const std::wstring& path, bool validate,
                                         const INamespaceManager& manager) {
    return Load(L"CXMLLoaderImpl::LoadFromFile", validate, manager,
                [&path](XmlDocument& document) { return document.Load(path); });
}

// The steps shared by the DOM overloads; loadInto does the parsing and returns false on failure.
// The parse error is taken from the same document, and the namespace manager is applied only after
// a successful parse.
template <class LoadInto>
XmlDocument CXMLLoaderImpl::Load(const wchar_t* function, bool validate, const INamespaceManager& manager,
                                 LoadInto loadInto) {
    CriticalSectionGuard guard(m_lock);
    XmlDocument document = CreateDOMDocument(validate);
    if (!loadInto(document))
        FailLoad(document.ParseError(), ZELMAR_LOCATION(function));
    manager.Apply(document);
    return document;
}

// Callers hold m_lock, because the text is kept in m_lastErrorText as well as thrown. A later
// successful load does not clear it, so GetLastErrorText can describe an earlier failure.
void CXMLLoaderImpl::FailLoad(const XmlParseError& error, const std::wstring& location) {
    BuildParseErrorText(error);
    throw CBaseException(location, ErrorCode::kInvalidXmlFormat, m_lastErrorText);
}

void CXMLLoaderImpl::BuildParseErrorText(const XmlParseError& error) {
    m_lastErrorText.clear();
    std::wstring text = L"Error #: " + Hex(error.errorCode);
    text += L"\n Line #: " + std::to_wstring(error.line);
    text += L"\n LinePos #: " + std::to_wstring(error.linePos);
    text += L"\n Position in File #: " + std::to_wstring(error.filePos);
    if (!error.reason.empty())
        text += L"\n Reason in File #: " + error.reason;
    if (!error.srcText.empty())
        text += L"\n Source Text #: " + error.srcText;
    if (!error.url.empty())
        text += L"\n Document URL #: " + error.url;
    m_lastErrorText = std::move(text);
}

// Turns any exception into a value: a default CBaseException without an error means success, so
// callers must test HasError().
CBaseException CXMLLoaderImpl::TryLoad(const std::wstring& xml, bool validate, const std::wstring& location) {
    CBaseException error;
    try {
        LoadFromString(xml, validate, GetNullNamespaceManager());
    } catch (...) {
        error = ConvertCurrentException(location);
    }
    return error;
}

// Reports a failure by a warning and false instead of an exception; place only serves to name the
// document in the log.
bool CXMLLoaderImpl::IsValid(const std::wstring& place, const std::wstring& xml, bool validate) {
    CriticalSectionGuard guard(m_lock);
    const std::wstring location = ZELMAR_LOCATION(LocationText::kCXMLLoaderImpl_IsValid);
    const CBaseException error = TryLoad(xml, validate, location);
    if (!error.HasError())
        return true;
    GetLogger().Log(LogLevel::Warning, L"", location, error.GetText(), ValidationFailure(place, error));
    return false;
}

void CXMLLoaderImpl::Validate(const std::wstring& place, const std::wstring& xml, bool validate) {
    CriticalSectionGuard guard(m_lock);
    const bool schemas = validate && m_schemaCache;
    // Read before the load, so that a cache that changes meanwhile leaves an outdated number with
    // the text and forces a new check next time.
    const std::uint64_t generation = schemas ? m_schemaCache->Generation() : 0;
    // Skips the parse when the same text passed last time against the same schemas. A text checked
    // at generation 5 is parsed again once the cache reports 6.
    if (schemas && m_lastValid && m_lastValid->generation == generation && m_lastValid->text == xml)
        return;
    const std::wstring location = ZELMAR_LOCATION(LocationText::kCXMLLoaderImpl_Validate);
    const CBaseException error = TryLoad(xml, validate, location);
    if (error.HasError())
        throw CBaseException(location, ErrorCode::kInvalidXmlFormat, ValidationFailure(place, error));
    // A run without schemas proves only that the text is well-formed, so it is not remembered.
    if (schemas)
        m_lastValid = ValidText{xml, generation};
}

std::wstring CXMLLoaderImpl::GetLastErrorText() const {
    CriticalSectionGuard guard(m_lock);
    return m_lastErrorText;
}

void CXMLLoaderImpl::ReleaseSchemaCache() {
    CriticalSectionGuard guard(m_lock);
    m_lastErrorText.clear();
    // Drops only the loader's reference; a holder of GetSchemaCache's result keeps the cache
    // alive. m_compiledSchemas stays, so a later BuildSchemaCache can reuse unchanged schemas.
    m_schemaCache.reset();
    m_lastValid.reset();
}

std::shared_ptr<XmlSchemaCache> CXMLLoaderImpl::GetSchemaCache() const {
    CriticalSectionGuard guard(m_lock);
    return m_schemaCache;
}

void CXMLLoaderImpl::SetSchemaCache(std::shared_ptr<XmlSchemaCache> cache) {
    CriticalSectionGuard guard(m_lock);
    m_schemaCache = std::move(cache);
    // Another cache could report the same generation number, so the remembered text must go with
    // the old cache.
    m_lastValid.reset();
}

// Adds to an existing cache instead of replacing it. The result tells whether at least one schema
// was added, so a second call for an unchanged folder returns false although the cache is usable.
bool CXMLLoaderImpl::BuildSchemaCache(const std::wstring& folder) {
    CriticalSectionGuard guard(m_lock);
    m_lastErrorText.clear();
    std::vector<std::wstring> files;
    CollectSchemaFiles(folder, files);
    if (!m_schemaCache) {
        try {
            m_schemaCache = std::make_shared<XmlSchemaCache>();
        } catch (...) {
            return false;
        }
    }
    // Only the schemas of the folder in use stay kept.
    std::erase_if(m_compiledSchemas,
                  [&](const auto& kept) { return !std::ranges::count(files, kept.first); });
    bool added = false;
    // AddSchema stands on the left so that it runs for every file; the other way round, the first
    // success would end the adding.
    for (const auto& path : files)
        added = AddSchema(path) || added;
    return added;
}

bool CXMLLoaderImpl::AddSchema(const std::wstring& path) {
    // Only the file name counts: "/a/b/FDTDataTypesSchema.xml" becomes
    // "x-schema:FDTDataTypesSchema.xml", the form the documents' xmlns values use. Of two files
    // with one name in different folders, the first one found wins.
    const std::wstring namespaceUri = L"x-schema:" + path.substr(path.find_last_of(L'/') + 1);
    if (m_schemaCache->Get(namespaceUri))
        return false;
    try {
        RegularFileContent file = ReadRegularFile(path, XmlInputLimits::kMaxBytes);
        const auto kept = m_compiledSchemas.find(path);
        // A kept schema is reused only if the file's bytes are unchanged, which saves compiling it
        // again.
        if (file.read && kept != m_compiledSchemas.end() && kept->second.bytes == file.bytes) {
            m_schemaCache->Put(namespaceUri, kept->second.schema);
            return true;
        }
        m_schemaCache->Add(namespaceUri, path);
        // Reached only when Add did not throw. Without the bytes there would be nothing to compare
        // next time, so an unread file is not kept.
        if (file.read)
            m_compiledSchemas[path] = {std::move(file.bytes), m_schemaCache->Get(namespaceUri)};
        return true;
    } catch (...) {
        const CBaseException error =
            ConvertCurrentException(ZELMAR_LOCATION(LocationText::kCXMLLoaderImpl_AddSchema));
        // One bad schema is logged and skipped; the remaining files are still added.
        GetLogger().Log(LogLevel::Error, L"", error.GetLocation(), error.GetText(), error.GetDetails());
        GetLogger().LogText(path);
        return false;
    }
}

// Returns quietly if the document uses the namespace; otherwise the missing URI becomes the
// exception's details.
void CXMLLoaderImpl::CheckNamespace(const XmlDocument& document, const std::wstring& namespaceUri) const {
    for (const auto& used : document.Namespaces())
        if (used == namespaceUri)
            return;
    throw CBaseException(ZELMAR_LOCATION(LocationText::kCXMLLoaderImpl_CheckNamespace),
                         ErrorCode::kInvalidXmlFormat, namespaceUri);
}

// One loader for the whole process, created on the first call, so all users share its schema
// cache, lock and last error text.
CXMLLoaderImpl& GetXMLLoader() {
    static CXMLLoaderImpl loader;
    return loader;
}
