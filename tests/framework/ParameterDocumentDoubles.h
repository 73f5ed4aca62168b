#pragma once
// The DTM as its own parameter document sees it: status, hooks, device type,
// persistence and a channel dictionary with real channel objects, for the
// parameter-document tests and benchmark.
#include "framework/DataSetDoubles.h"
#include "framework/dtmdata/DTMParameterDocument.h"
#include "framework/dtmdata/DeviceType.h"
#include "framework/dtmdata/IDTMParameterDocumentOwner.h"
#include "framework/dtmdata/PersistenceManager.h"
#include "framework/topology/Channel.h"
#include "satellite/ChannelDictionary.h"

#include "fixtures/ScriptedStream.h"

#include <string>

namespace test {

// The DTM core's hooks: the tag it keeps and, when set, its bus information.
class ParameterCallbackDouble : public DataSetCallbackDouble {
public:
    std::wstring m_tag = L"PT-101";
    const CBusInformation* m_busInformation = nullptr; // not owned
    int m_fills = 0;

    std::wstring Callback_GetLogContext() override { return m_tag; }
    void Callback_FillParameterDocument(CDTMParameterDocument& document) override {
        ++m_fills;
        if (m_busInformation)
            document.SetBusInformation(*m_busInformation);
    }
};

class ParameterDocumentOwnerDouble : public IDTMParameterDocumentOwner {
public:
    DataSetFrameDouble m_frame; // status and channel owner
    ParameterCallbackDouble m_callback;
    CDeviceType m_deviceType;
    CPersistenceManager m_persistence;
    ComPtr<CChannelDictionary> m_channels = CreateComObject<CChannelDictionary>();

    explicit ParameterDocumentOwnerDouble(const std::wstring& deviceType) {
        m_deviceType.ReadFromXML(deviceType);
        m_persistence.Initialize(&m_frame.m_status, &m_frame, &m_frame, &m_callback, &m_deviceType);
    }

    // A channel of the kind; the id ends its path. Protocol ids become its bus categories.
    ComPtr<CChannel> AddChannel(LONG kind, const std::wstring& id,
                                std::initializer_list<const wchar_t*> protocols) {
        ComPtr<CChannel> channel = CChannel::Create(kind, &m_frame, nullptr, nullptr, 0);
        channel->SetChannelId(Bstr(id).Get());
        for (const wchar_t* protocol : protocols)
            channel->AddSupportedProtocol(Bstr(protocol).Get(), Bstr(L"Bus").Get());
        m_channels->Add(Bstr(id).Get(), static_cast<IFdtChannel*>(channel.Get()));
        return channel;
    }
    // Saves the data set so that nothing counts as changed.
    void SaveDataSet() {
        auto stream = CreateComObject<ScriptedStream>();
        m_persistence.Save(stream.Get(), true);
    }

    IDTMStatus& GetStatus() override { return m_frame.m_status; }
    IDTMBaseCallback& GetCallback() override { return m_callback; }
    ComPtr<IChannelDictionary> GetChannelDictionary() override {
        return ComPtr<IChannelDictionary>(m_channels.Get());
    }
    CPersistenceManager& GetPersistenceManager() override { return m_persistence; }
    CDeviceType& GetDeviceType() override { return m_deviceType; }
};

} // namespace test
