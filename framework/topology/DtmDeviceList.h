#pragma once
// CDtmDeviceList: a device list document of "x-schema:DTMDeviceListSchema.xml"
// held as a DOM, with one CDtmDevice per Device element (found with or
// without the schema's namespace). Whoever processes the list changes the
// device nodes; GetXML reflects those changes.
// Thread: the DTM's apartment, for one frame call. Owner: its creator.
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDtmDevice {
public:
    explicit CDtmDevice(XmlNode node) : m_node(std::move(node)) {}
    virtual ~CDtmDevice() = default;
    const XmlNode& GetNode() const { return m_node; }

private:
    XmlNode m_node;
};

class CDtmDeviceList {
public:
    // Loads with validation; a text that does not parse or validate fails
    // (526) and leaves the list empty.
    void LoadXML(const std::wstring& text);
    // 551 for a missing device.
    void AddDtmDevice(std::unique_ptr<CDtmDevice> device);
    // 528 without a document.
    std::wstring GetXML() const;
    void Clear();

    std::size_t GetCount() const { return m_devices.size(); }
    CDtmDevice& GetAt(std::size_t index) const { return *m_devices.at(index); }

private:
    std::optional<XmlDocument> m_document;
    std::vector<std::unique_ptr<CDtmDevice>> m_devices;
};
