#pragma once
// CDeviceType: the DTM's description of one device type, an FDT
// fdt:DtmDeviceType element ("fdt" is x-schema:FDTDataTypesSchema.xml) held in
// a DOM document. It reads the element's version information, identifiers,
// icons, bitmaps, documents and data-set formats, answers protocol questions,
// extends the element with children kept in schema order, and is saved with
// the data set as the element's XML text.
//
// A description is empty (default-constructed), owning (it read a text) or
// attached (to an element of another object's document, which its changes
// then change). Copies and Attach share one element, so a change through one
// is seen through all; GetNode is the way to an independent copy. The handles
// keep the document alive as long as a description holds them.
// Every operation that touches the element throws CBaseException 528 while
// the description holds none; that failure always reaches the caller.
//
// Thread: no lock; callers serialise the use of a description and of the
// document it is attached to. Owner: its creator; the DTM status is not owned.
#include "framework/foundation/IPersistence.h"
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class IDTMStatus;

class CDeviceType : public IPersistence {
public:
    // The graphic state that AddDeviceIcon takes for an icon without one.
    static constexpr std::int32_t kNoGraphicState = 3;
    // The kinds of GetDtmDocument and AddDtmDocument.
    static constexpr std::int32_t kDocumentFile = 0;
    static constexpr std::int32_t kDocumentUrl = 1;
    static constexpr std::int32_t kDocumentExe = 2;
    // The communication types of AddBusCategory; 2 stands for both.
    static constexpr std::int32_t kSupported = 0;
    static constexpr std::int32_t kRequired = 1;
    static constexpr std::int32_t kSupportedAndRequired = 2;

    // Empty and modified.
    CDeviceType() = default;
    // Reads the text (a failure leaves the constructor) and counts as modified.
    CDeviceType(const std::wstring& xml, IDTMStatus* status);
    // Copies share the element, the document, the status and the modified flag.
    CDeviceType(const CDeviceType&) = default;
    CDeviceType& operator=(const CDeviceType&) = default;
    ~CDeviceType() override = default;

    // Takes the first fdt:DtmDeviceType anywhere in the text (a bare element or
    // a whole document) into a document of its own, not modified. A text that
    // does not parse or holds no such element throws 526 and keeps the
    // previous element.
    void ReadFromXML(const std::wstring& text) override;
    // The element alone, declaring every prefix it uses.
    std::wstring WriteToXML() override;
    bool IsDirty() override { return m_modified; }
    void ResetDirty() override { m_modified = false; }

    // Shares the element of another document (no check that it belongs to
    // it); not modified.
    virtual void Attach(const XmlDocument& document, const XmlNode& element, IDTMStatus* status);
    // A deep copy of the element that the description does not see.
    virtual XmlNode GetNode() const;
    // The same copy with only the attributes and elements the DTM knows of a
    // device type, and no text inside them: what a document to the frame
    // carries. A stored element keeps the rest (it saves back as read), but a
    // stray attribute, say a damaged name, or a text would make the frame
    // refuse the whole document.
    XmlNode GetKnownNode() const;

    // The version date as stored, or formatted as the short date of the
    // process's locale; a date the VARIANT conversion refuses throws ComError.
    virtual std::wstring GetVerInfo_Date(bool formatted) const;
    virtual std::wstring GetVerInfo_Version() const;
    // 558 when the element has no version name.
    virtual std::wstring GetVerInfo_Name() const;
    virtual std::wstring GetVerInfo_Vendor() const;
    virtual std::wstring GetDeviceTypeInformation() const;
    virtual std::wstring GetSubDeviceType() const;
    virtual void SetSubDeviceType(const std::wstring& subDeviceType);
    // The numbers are strict unsigned 32-bit decimals: a missing, signed,
    // trailing or too large text throws the conversion's standard exception.
    virtual std::uint32_t GetManufacturerId() const;
    virtual std::uint32_t GetDeviceTypeId() const;
    virtual void SetDeviceTypeId(std::uint32_t id);
    // Protocol-list documents (x-schema:DTMProtocolsSchema.xml) of the bus
    // categories with a "supported" entry, or with a "required" entry and
    // those without entry; none throws 536. A bus category without entry
    // gets a "required" one in the element (the modified flag stays), and the
    // required list is validated (526).
    virtual std::wstring ExtractSupportedProtocols() const;
    virtual std::wstring ExtractRequiredProtocols();
    virtual void CopyTo(CDeviceType& target) const;
    // Equal elements, whatever the order of attributes and children; an empty
    // description throws ComError E_POINTER.
    virtual bool IsEqual(const CDeviceType& other) const;
    virtual std::wstring GetDeviceTypeInformationPath() const;
    virtual std::wstring GetDtmDevTypeID() const;
    virtual std::uint32_t GetDtmDevTypeIDVersion() const;
    // The path of the icon or bitmap for the graphic state, "" when there is
    // none. These four log whatever fails after the 528 check and answer ""
    // or false.
    virtual std::wstring GetDeviceIcon(std::int32_t state) const;
    virtual std::wstring GetDeviceBitmap(std::int32_t state) const;
    // The first document of the classification (and of the language, once any
    // document names one); the outputs are written only for a document found,
    // the label also when its kind is unknown (false).
    virtual bool GetDtmDocument(std::int32_t classification, std::uint32_t languageId, std::int32_t& kind,
                                std::wstring& label, std::wstring& path, std::wstring& parameters) const;
    virtual std::wstring GetCurrentDataSetFormat() const;

    // Editing. Each completed change sets the modified flag; the setters of
    // the device-type information, the dtmDevTypeID and its version log their
    // failures instead of throwing.
    // The file's bytes up to the first zero byte, read as UTF-8, become the
    // device-type information; an FDT 1.2.1 frame also gets the path. A file
    // that cannot be opened is logged as 572 and changes nothing.
    virtual void SetDeviceTypeInformationFromFile(const std::wstring& path);
    virtual void SetDeviceTypeInformationFromString(const std::wstring& information);
    virtual void SetDtmDevTypeID(const std::wstring& id);
    virtual void SetDtmDevTypeIDVersion(std::int32_t version);
    virtual void SetVersionInfo(const std::wstring& name, const std::wstring& vendor,
                                const std::wstring& version, const std::wstring& date);
    // State kNoGraphicState updates the icon without state, if there is one.
    virtual void AddDeviceIcon(std::int32_t state, const std::wstring& path);
    virtual void AddDeviceBitmap(std::int32_t state, const std::wstring& path);
    // A kind other than the three throws ComError and changes nothing.
    virtual void AddDtmDocument(std::int32_t classification, std::uint32_t languageId, std::int32_t kind,
                                const std::wstring& label, const std::wstring& path,
                                const std::wstring& parameters);
    virtual void AddBusCategory(const std::wstring& protocolId, const std::wstring& name,
                                std::int32_t communicationType);
    virtual void AddCurrentDataSetFormat(const std::wstring& dataSetId, const std::wstring& description);
    // Without fdt:DataSetFormats only logs an error.
    virtual void AddSupportedDataSetFormat(const std::wstring& dataSetId, std::int32_t levelOfSupport,
                                           const std::wstring& description);

    // Whether a bus category has the protocol id, ignoring letter case.
    bool HasProtocol(const std::wstring& protocolId) const;
    // Whether the description holds an element (it is not empty).
    bool HasDescription() const { return static_cast<bool>(m_element); }

private:
    void RequireElement(const wchar_t* operation) const;
    std::wstring ReadText(const wchar_t* operation, const wchar_t* xpath, bool required) const;
    std::uint32_t ReadNumber(const wchar_t* operation, const wchar_t* xpath) const;
    // The protocol list of the selected bus categories; 536 when there are none.
    static std::wstring ProtocolList(const XmlNodeList& categories, const wchar_t* operation);

    XmlNode NewElement(std::wstring_view localName, const wchar_t* operation) const;
    // Inserts a new child of the element at its place in schema order.
    void InsertInOrder(const XmlNode& child, std::wstring_view localName);
    // The selected container, created at its place when missing.
    XmlNode ContainerOrNew(std::wstring_view localName, const std::wstring& query, const wchar_t* operation);
    void SetOwnAttribute(const wchar_t* name, const std::wstring& value);

    XmlNode m_element;
    // Where new children are created; set whenever m_element is.
    std::optional<XmlDocument> m_document;
    IDTMStatus* m_status = nullptr; // not owned, may be null; asked only for the FDT version
    bool m_modified = true;
};
