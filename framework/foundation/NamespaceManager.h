#pragma once
// Namespace managers: each sets the prefixes that queries on a freshly loaded
// document resolve through (the document's selection namespaces). Every
// declaration is written "xmlns:<prefix>='<uri>' ".
// - CNullNamespaceManager sets nothing: prefixes resolve through the
//   document's own declarations.
// - CNamespaceManager is filled by its owner before use.
// - CFdtCommonNamespaceManager holds the FDT prefixes and never grows.
// Thread: read-only after construction (a CNamespaceManager after its owner
// filled it); then any. Owner: the process for the two shared ones
// (GetNullNamespaceManager, GetFdtNamespaceManager), else their creator.
#include "platform/xml/XmlDocument.h"

#include <string>

class INamespaceManager {
public:
    virtual ~INamespaceManager() = default;
    virtual void Apply(XmlDocument& document) const = 0;
    virtual void AddNamespace(const std::wstring& prefix, const std::wstring& uri) = 0;
};

class CNullNamespaceManager : public INamespaceManager {
public:
    void Apply(XmlDocument&) const override {}
    void AddNamespace(const std::wstring&, const std::wstring&) override {}
};

class CNamespaceManager : public INamespaceManager {
public:
    // Sets the declarations on the document unless there are none. A list
    // that the document refuses leaves it without selection namespaces.
    void Apply(XmlDocument& document) const override;
    void AddNamespace(const std::wstring& prefix, const std::wstring& uri) override;
    const std::wstring& GetSelectionNamespaces() const { return m_selectionNamespaces; }

private:
    std::wstring m_selectionNamespaces;
};

class CFdtCommonNamespaceManager : public INamespaceManager {
public:
    CFdtCommonNamespaceManager();
    void Apply(XmlDocument& document) const override { m_namespaces.Apply(document); }
    // The FDT set is fixed.
    void AddNamespace(const std::wstring&, const std::wstring&) override {}
    const std::wstring& GetSelectionNamespaces() const { return m_namespaces.GetSelectionNamespaces(); }

private:
    CNamespaceManager m_namespaces;
};

CNullNamespaceManager& GetNullNamespaceManager();
CFdtCommonNamespaceManager& GetFdtNamespaceManager();
