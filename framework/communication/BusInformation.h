#pragma once
// CBusInformation: where a device sits on its bus, as the BusInformation
// element of an FDT parameter document. Read from any XML text that contains
// the element, written back through the DOM (so every value is escaped),
// compared, copied, and saved with the DTM's data set (IPersistence).
// A Parse that fails leaves the object as it was.
// Forms: CSlaveAddressInfo (HART), CMasterSlaveBusInfo (PROFIBUS); the
// factory in BusInformationFactory.h picks one by FDT protocol identifier.
// Thread: no lock; the owner serialises access. Owner: its creator.
#include "framework/foundation/IPersistence.h"
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <string>
#include <vector>

class CBusInformation : public IPersistence {
public:
    ~CBusInformation() override = default;

    // Parse, then not modified.
    void ReadFromXML(const std::wstring& text) override;
    std::wstring WriteToXML() override { return GetXML(); }
    bool IsDirty() override { return m_modified; }
    void ResetDirty() override { m_modified = false; }

    virtual void Parse(const std::wstring& text) = 0;
    virtual std::wstring GetXML() const = 0;
    // False for an object of the other form.
    virtual bool IsEqual(const CBusInformation& other) const = 0;
    virtual std::unique_ptr<CBusInformation> Clone() const = 0;
    // A deep copy of the BusInformation element, to be put into another document.
    virtual XmlNode GetClonedNode() const = 0;

protected:
    using Attributes = std::vector<std::pair<const wchar_t*, std::wstring>>;
    // The element with the child and its attributes in the order given; the
    // access flags follow only when not empty.
    static std::wstring WriteElement(const wchar_t* child, Attributes attributes,
                                     const std::wstring& readAccess, const std::wstring& writeAccess);
    static XmlNode CloneElement(const std::wstring& text, const wchar_t* location);
    // The access flag's text; empty when missing or when the document does
    // not declare the fdt prefix.
    static std::wstring ReadOptional(const XmlDocument& document, const std::wstring& query);
    // Throws 550 with the reader's message unless the text is an unsigned 32-bit decimal.
    static std::uint32_t CheckUnsigned(const std::wstring& text, const wchar_t* location);

    bool m_modified = true;
};
