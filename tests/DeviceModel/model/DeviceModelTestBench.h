#pragma once
// The DTM base as the device model sees it, over recording doubles, with the
// device access connected through the simulated frame to the simulated
// transmitter.
#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/commands/HartTestDevice.h"
#include "DeviceModel/model/HARTDeviceModel.h"
#include "DeviceModel/model/IDTMBaseAccess.h"
#include "framework/ChannelDoubles.h"
#include "framework/FrameworkDoubles.h"

namespace test {

inline constexpr const wchar_t* kOfflineProgId = L"ZelmarOfflineUI.UICtrl";
inline constexpr const wchar_t* kOnlineProgId = L"ZelmarOnlineUI.UICtrl";

class DTMBaseDouble : public IDTMBaseAccess {
public:
    IDTMNotification* GetNotification() override { return &m_notification; }
    IUIManager* GetUIManager() override { return &m_ui; }
    CDeviceType* GetDeviceType() override { return nullptr; }
    IContainerServices* GetContainerServices() override { return &m_container; }
    CFunctionManager* GetFunctionManager() override { return nullptr; }
    IDTMStatus* GetDTMStatus() override { return &m_link.m_status; }
    IPersistenceManager* GetPersistenceManager() override { return &m_persistence; }
    IChannelAdministration* GetChannelAdministration() override { return &m_channels; }

    // Starts the model as the DTM core does.
    void Start(CHARTDeviceModel& model) {
        model.Initialize(this, &m_link.m_access, CDeviceModelBase::kMenuUIService, 0, kOfflineProgId,
                         kOnlineProgId);
    }

    // Declared first: the frame and the provider outlive the models.
    ConnectedHartAccess m_link;
    RecordingNotification m_notification;
    RecordingUIManager m_ui;
    RecordingContainerServices m_container;
    RecordingPersistenceManager m_persistence;
    ChannelAdministrationDouble m_channels;
};

} // namespace test
