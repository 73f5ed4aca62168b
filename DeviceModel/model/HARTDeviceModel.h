#pragma once
// CHARTDeviceModel: the device model of a HART device: the HART
// communication and identification services, the HART upload, the HART
// method environment, the export service with its process channels, and the
// device description's initializers in their fixed order.
// Thread and owner: as CDeviceModelBase.
#include "DeviceModel/model/DeviceModelBase.h"

class CHartAccessSynchron;

class CHARTDeviceModel : public CDeviceModelBase {
public:
    explicit CHARTDeviceModel(IDeviceDescription* description, IUIServiceFactory* uiServices = nullptr);
    ~CHARTDeviceModel() override;

    using CDeviceModelBase::Initialize;
    // Builds the bundle from the DTM base and the HART access object, then
    // starts the model. The accepted device type is not used.
    void Initialize(IDTMBaseAccess* dtmBase, CHartAccessSynchron* hartAccess, std::int32_t uiServiceKind,
                    std::int32_t acceptedDeviceType, const std::wstring& offlineProgId,
                    const std::wstring& onlineProgId);

protected:
    std::unique_ptr<ICommunication> Callback_CreateCommunicationService() override;
    void Callback_CreateMethodLayer() override;
    std::unique_ptr<IIdentificationService> Callback_CreateIdentificationService() override;
    std::unique_ptr<IExportService> Callback_CreateExportService(IDTMBaseAccess* dtmBase) override;
    void CreateUpDownloadServices(CUpDownLoadEnvironment environment) override;
    void Callback_RunInitializers(CDeviceType* deviceType) override;
};
