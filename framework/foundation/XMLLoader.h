#pragma once
// The XML loader: every document the component reads is parsed here. Each
// load makes a new document, optionally validates it against the schema
// cache (FDT schemas registered as "x-schema:" plus their file name), turns a
// failure into CBaseException 526 with a readable parse-error text, and hands
// the document to a namespace manager for the prefixes of later queries.
// No load ever reads an external entity, a DTD or anything from the network.
// The schemas compiled for the cache stay kept, by file, while the file's
// bytes stay the same: a cache built again after its release (when the last
// DTM of the process went) takes them without compiling them again.
// Thread: any. m_lock (re-entrant) serialises loads, the last error text,
// the schema cache pointer and the kept schemas; a returned document belongs
// to the caller.
// Owner: the process for the shared loader (GetXMLLoader); the language
// support and the logger make private ones.
#include "framework/foundation/BaseException.h"
#include "framework/foundation/NamespaceManager.h"
#include "platform/system/CriticalSection.h"
#include "platform/system/RegularFile.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlElementReader.h"
#include "platform/xml/XmlSchemaCache.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CXMLLoader {
public:
    // Parses the text and drops the document; false (with a warning in the
    // log) on any failure. The place names the caller in the log.
    virtual bool IsValid(const std::wstring& place, const std::wstring& xml, bool validate) = 0;
    // As IsValid, but a failure throws 526.
    virtual void Validate(const std::wstring& place, const std::wstring& xml, bool validate) = 0;
    virtual XmlDocument LoadFromFile(const std::wstring& path, bool validate,
                                     const INamespaceManager& manager) = 0;
    virtual XmlDocument LoadFromString(const std::wstring& xml, bool validate,
                                       const INamespaceManager& manager) = 0;
    virtual std::wstring GetLastErrorText() const = 0;
    virtual void ReleaseSchemaCache() = 0;
    virtual std::shared_ptr<XmlSchemaCache> GetSchemaCache() const = 0;
    virtual void SetSchemaCache(std::shared_ptr<XmlSchemaCache> cache) = 0;
    // Creates the cache when missing and adds every schema file below the
    // folder whose namespace it lacks; true when something was added.
    virtual bool BuildSchemaCache(const std::wstring& folder) = 0;
    // Throws 526 unless the document declares the namespace.
    virtual void CheckNamespace(const XmlDocument& document, const std::wstring& namespaceUri) const = 0;
    virtual ~CXMLLoader() = default;
};

class CXMLLoaderImpl : public CXMLLoader {
public:
    bool IsValid(const std::wstring& place, const std::wstring& xml, bool validate) override;
    void Validate(const std::wstring& place, const std::wstring& xml, bool validate) override;
    XmlDocument LoadFromFile(const std::wstring& path, bool validate,
                             const INamespaceManager& manager) override;
    XmlDocument LoadFromString(const std::wstring& xml, bool validate,
                               const INamespaceManager& manager) override;
    // The same loads read into a handler, without a tree, for a large
    // document read once; they fail as the loads above do. The file's
    // content is the one read from the path. Validation needs the tree:
    // asked for with a schema cache, the document is loaded once as a tree.
    void LoadFromFile(const std::wstring& path, const RegularFileContent& file, bool validate,
                      XmlElementReader::Handler& handler);
    void LoadFromString(const std::wstring& xml, bool validate, XmlElementReader::Handler& handler);
    std::wstring GetLastErrorText() const override;
    void ReleaseSchemaCache() override;
    std::shared_ptr<XmlSchemaCache> GetSchemaCache() const override;
    void SetSchemaCache(std::shared_ptr<XmlSchemaCache> cache) override;
    bool BuildSchemaCache(const std::wstring& folder) override;
    void CheckNamespace(const XmlDocument& document, const std::wstring& namespaceUri) const override;

private:
    // Under the lock: a new document for the validation flag, filled by
    // loadInto (false when the text or file does not load, which throws 526
    // under the function's name), with the manager's namespaces applied.
    template <class LoadInto>
    XmlDocument Load(const wchar_t* function, bool validate, const INamespaceManager& manager,
                     LoadInto loadInto);
    XmlDocument CreateDOMDocument(bool validate) ZELMAR_REQUIRES(m_lock);
    // Whether a load asked to validate can; without a schema cache it logs
    // that it checks well-formedness only.
    bool CanValidate(bool validate) const ZELMAR_REQUIRES(m_lock);
    // Fills m_lastErrorText from the parse error and throws 526.
    [[noreturn]] void FailLoad(const XmlParseError& error, const std::wstring& location)
        ZELMAR_REQUIRES(m_lock);
    void BuildParseErrorText(const XmlParseError& error) ZELMAR_REQUIRES(m_lock);
    // The failure of a trial load as the handler chain converts it; no
    // failure gives an exception without error.
    CBaseException TryLoad(const std::wstring& xml, bool validate, const std::wstring& location);
    bool AddSchema(const std::wstring& path) ZELMAR_REQUIRES(m_lock);

    // A schema file as last compiled: its bytes and the schema made of them.
    struct CompiledSchema {
        std::string bytes;
        std::shared_ptr<const XdrSchema> schema;
    };

    std::wstring m_lastErrorText ZELMAR_GUARDED_BY(m_lock);
    std::shared_ptr<XmlSchemaCache> m_schemaCache ZELMAR_GUARDED_BY(m_lock);
    // The last text Validate found valid against the schema cache in this
    // generation: an audit event is validated where it is made and again
    // where it is sent. Forgotten when the cache is replaced or released.
    struct ValidText {
        std::wstring text;
        std::uint64_t generation = 0;
    };
    std::optional<ValidText> m_lastValid ZELMAR_GUARDED_BY(m_lock);
    std::map<std::wstring, CompiledSchema> m_compiledSchemas ZELMAR_GUARDED_BY(m_lock);
    mutable CriticalSection m_lock;
};

// The process-wide loader; never fails.
CXMLLoaderImpl& GetXMLLoader();
