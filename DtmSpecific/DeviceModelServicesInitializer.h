#pragma once
// CDeviceModelServicesInitializer: tells the device model's services
// about this transmitter: the identity the identification service expects and
// the parameters the export service offers as HART process channels, which it
// then builds. A service of another kind is left alone without a record; a
// failure is logged and goes no further. It is CDeviceModelServicesInitializerOf
// over the HART device model and the HART export service; M needs
// GetIdentificationService and GetExportService, E AddProcessChannelParameter
// and BuildProcessChannels.
// Thread: the one that builds the device model. Owner: the device model's
// start-up; the model is borrowed.
#include "DeviceModel/commands/HARTIdentificationService.h"
#include "DeviceModel/model/HARTDeviceModel.h"
#include "DeviceModel/parameters/IInitializer.h"
#include "DeviceModel/services/HARTExportService.h"
#include "DtmSpecific/GuardedInitialize.h"
#include "DtmSpecific/ServiceTables.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/LocationTexts.h"

template <class TDeviceModel, class TExportService>
class CDeviceModelServicesInitializerOf : public IInitializer {
public:
    explicit CDeviceModelServicesInitializerOf(TDeviceModel* deviceModel) : m_deviceModel(deviceModel) {}

    void Initialize() override {
        RunGuardedInitialize(ZELMAR_LOCATION(LocationText::kCDeviceModelServicesInitializer_Initialize),
                             [this] {
                                 SetIdentity();
                                 BuildProcessChannels();
                             });
    }

private:
    void SetIdentity() {
        if (auto* identification =
                dynamic_cast<CHARTIdentificationService*>(m_deviceModel->GetIdentificationService()))
            identification->SetExpectedIdentity(dtm::kExpectedIdentity.manufacturer,
                                                dtm::kExpectedIdentity.deviceType,
                                                dtm::kExpectedIdentity.deviceRevision);
    }
    void BuildProcessChannels() {
        auto* exportService = dynamic_cast<TExportService*>(m_deviceModel->GetExportService());
        if (exportService == nullptr)
            return;
        for (std::int32_t id : dtm::kProcessChannelParameters)
            exportService->AddProcessChannelParameter(id);
        exportService->BuildProcessChannels();
    }

    TDeviceModel* m_deviceModel; // not owned
};

using CDeviceModelServicesInitializer =
    CDeviceModelServicesInitializerOf<CHARTDeviceModel, CHARTExportService>;
