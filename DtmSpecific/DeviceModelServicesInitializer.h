#pragma once
// CDeviceModelServicesInitializerOf<M, E>: tells the device model's services
// about this transmitter: the identity the identification service expects and
// the parameters the export service offers as HART process channels, which it
// then builds. A service of another kind is left alone without a record; a
// failure is logged and goes no further. M is the device model (its
// GetIdentificationService and GetExportService), E the HART export service
// (AddProcessChannelParameter, BuildProcessChannels).
// Thread: the one that builds the device model. Owner: the device model's
// start-up; the model is borrowed.
#include "DeviceModel/commands/HARTIdentificationService.h"
#include "DeviceModel/parameters/IInitializer.h"
#include "DtmSpecific/GuardedInitialize.h"
#include "DtmSpecific/ServiceTables.h"
#include "framework/foundation/BaseException.h"

template <class TDeviceModel, class TExportService>
class CDeviceModelServicesInitializerOf : public IInitializer {
public:
    explicit CDeviceModelServicesInitializerOf(TDeviceModel* deviceModel) : m_deviceModel(deviceModel) {}

    void Initialize() override {
        RunGuardedInitialize(ZELMAR_LOCATION(L"CDeviceModelServicesInitializer::Initialize"), [this] {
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
