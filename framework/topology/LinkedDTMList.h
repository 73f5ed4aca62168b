#pragma once
// The DTMs linked below this one in the frame's topology, each with its
// system tag, tag, device-type name and bus information, rebuilt from the
// frame on request. A linked DTM whose child cannot be read is left out.
// Thread: the DTM's apartment. Owner: the DTM framework core owns the list;
// the list owns its linked DTMs; the container services are not owned.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBusInformation;
class IContainerServices;

class CLinkedDTM {
public:
    virtual ~CLinkedDTM() = default;
    // True when the child could be read.
    virtual bool Initialize(const std::wstring& systemTag, std::unique_ptr<CBusInformation> busInformation,
                            IContainerServices& containerServices) = 0;
    // Writes the bus information text into the child, then reads the child again.
    virtual void SetBusInformation(const std::wstring& busInformation) = 0;
    virtual std::wstring GetBusInformation() = 0;
    virtual std::wstring GetTag() = 0;
    virtual std::wstring GetDeviceTypeName() = 0;
};

class CLinkedDTMImpl : public CLinkedDTM {
public:
    bool Initialize(const std::wstring& systemTag, std::unique_ptr<CBusInformation> busInformation,
                    IContainerServices& containerServices) override;
    void SetBusInformation(const std::wstring& busInformation) override;
    std::wstring GetBusInformation() override;
    std::wstring GetTag() override { return m_tag; }
    std::wstring GetDeviceTypeName() override { return m_deviceTypeName; }

private:
    // Reads tag, device-type name and bus information from the child; false
    // (logged) on any failure, keeping what was read before it.
    bool Load();

    IContainerServices* m_containerServices = nullptr; // not owned
    std::wstring m_systemTag;
    std::unique_ptr<CBusInformation> m_busInformation;
    std::wstring m_tag;
    std::wstring m_deviceTypeName;
};

class CLinkedDTMList {
public:
    virtual std::int32_t GetCount() = 0;
    virtual CLinkedDTM& GetAt(std::int32_t index) = 0;
    virtual void Clear() = 0;
    virtual void Refresh(const std::wstring& first, const std::wstring& second,
                         const std::wstring& protocolId) = 0;
    virtual ~CLinkedDTMList() = default;
    virtual void SetContainerServices(IContainerServices* containerServices) = 0;
};

class CLinkedDTMListImpl : public CLinkedDTMList {
public:
    std::int32_t GetCount() override { return static_cast<std::int32_t>(m_linked.size()); }
    // 513 at or beyond the count; a negative index fails as an out-of-range access.
    CLinkedDTM& GetAt(std::int32_t index) override;
    void Clear() override { m_linked.clear(); }
    // 528 without container services; 557 for a protocol without a bus-information form.
    void Refresh(const std::wstring& first, const std::wstring& second,
                 const std::wstring& protocolId) override;
    void SetContainerServices(IContainerServices* containerServices) override {
        m_containerServices = containerServices;
    }

private:
    std::vector<std::unique_ptr<CLinkedDTM>> m_linked;
    IContainerServices* m_containerServices = nullptr; // not owned
};
