/*
 * Supplies the HART parts of a device model on top of CDeviceModelBase. Initialize first puts a
 * bundle of framework pointers and the HART access object in place, then lets the base start the
 * model. The callbacks create services or run initializers, and they find what already exists
 * through the base's getters. The communication service has to exist before the method layer,
 * which uses it and in turn gives it the operations.
 */
#include "DeviceModel/model/HARTDeviceModel.h"

#include "DeviceModel/commands/BaseLibraryInterfaces.h"
#include "DeviceModel/commands/HARTCommunicationService.h"
#include "DeviceModel/commands/HARTIdentificationService.h"
#include "DeviceModel/methods/HARTMethodEnvironment.h"
#include "DeviceModel/model/IDTMBaseAccess.h"
#include "DeviceModel/model/IDeviceDescription.h"
#include "DeviceModel/parameters/IInitializer.h"
#include "DeviceModel/services/DownloadService.h"
#include "DeviceModel/services/HARTExportService.h"
#include "DeviceModel/services/HartUploadService.h"
#include "DeviceModel/services/Operations.h"
#include "DeviceModel/services/UpDownLoadEnvironment.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/FilePaths.h"

namespace {
// An address inside this library, for its folder.
void ModuleAnchor() {}
} // namespace

CHARTDeviceModel::CHARTDeviceModel(IDeviceDescription* description, IUIServiceFactory* uiServices)
    : CDeviceModelBase(description, uiServices) {}

CHARTDeviceModel::~CHARTDeviceModel() = default;

void CHARTDeviceModel::Initialize(IDTMBaseAccess* dtmBase, CHartAccessSynchron* hartAccess,
                                  std::int32_t uiServiceKind, std::int32_t, const std::wstring& offlineProgId,
                                  const std::wstring& onlineProgId) {
    // The address of a function compiled into this library leads to this library's folder, not to
    // that of the host process.
    const std::wstring folder = GetModuleFolder(reinterpret_cast<const void*>(&ModuleAnchor));
    // Without a DTM base a bundle is still created. It then holds only the folder and the HART
    // access object, and its framework pointers are null, so code that dereferences GetBundle()
    // has an object to work on.
    if (dtmBase != nullptr)
        SetBundle(std::make_unique<CHartBaseLibraryInterfaces>(
            dtmBase->GetNotification(), dtmBase->GetUIManager(), folder, dtmBase->GetDeviceType(),
            dtmBase->GetContainerServices(), dtmBase->GetFunctionManager(), dtmBase->GetDTMStatus(),
            dtmBase->GetPersistenceManager(), hartAccess));
    else
        SetBundle(std::make_unique<CHartBaseLibraryInterfaces>(nullptr, nullptr, folder, nullptr, nullptr, nullptr,
                                                               nullptr, nullptr, hartAccess));
    // The bundle must be set before this call, because the base starts the model here and the
    // callbacks below read GetBundle().
    CDeviceModelBase::Initialize(dtmBase, uiServiceKind, offlineProgId, onlineProgId);
}

std::unique_ptr<ICommunication> CHARTDeviceModel::Callback_CreateCommunicationService() {
    // Dereferenced without a check: the bundle has to be set before this callback runs.
    CBaseLibraryInterfaces& bundle = *GetBundle();
    auto service = std::make_unique<CHARTCommunicationService>(GetParameters(), bundle.m_notification,
                                                               bundle.m_containerServices, bundle.m_uiManager,
                                                               GetCommonServices());
    service->SetBaseLibraryInterfaces(&bundle);
    LogInfo(L"Communication is up and running!");
    return service;
}

std::unique_ptr<IIdentificationService> CHARTDeviceModel::Callback_CreateIdentificationService() {
    // The HART access object is a member of the HART bundle, which GetBundle() returns as its base
    // type. A null bundle or one of another type makes the cast null, and the model then gets no
    // identification service.
    const auto* bundle = dynamic_cast<const CHartBaseLibraryInterfaces*>(GetBundle());
    if (bundle == nullptr)
        return nullptr;
    auto service = std::make_unique<CHARTIdentificationService>(bundle->m_hartAccess);
    LogInfo(L"Identification Service is up and running!");
    return service;
}

// Both services are built from the same environment. The upload is the HART variant, the download
// the general class, and ownership of both passes to the base.
void CHARTDeviceModel::CreateUpDownloadServices(CUpDownLoadEnvironment environment) {
    SetUpDownloadServices(std::make_unique<CHartUploadService>(environment),
                          std::make_unique<CDownloadService>(environment));
}

void CHARTDeviceModel::Callback_CreateMethodLayer() {
    auto environment = std::make_unique<CHARTMethodEnvironment>(GetBundle(), GetParameters(),
                                                                GetCommunicationService(), GetCommonServices(),
                                                                GetIdentificationService());
    // The operations receive a plain pointer to the environment, so the two are handed to the base
    // together.
    auto operations = std::make_unique<COperations>(environment.get());
    // Taken before the move below, which leaves the local unique_ptr null; the method initializer
    // still needs the environment.
    CHARTMethodEnvironment* created = environment.get();
    SetMethodLayer(std::move(environment), std::move(operations));
    // Runs after SetMethodLayer, so the layer is already in place when the description adds its
    // methods. Without a description this step is skipped and the layer still exists.
    if (GetDescription() != nullptr)
        RunInitializer(GetDescription()->CreateMethodInitializer(created));
    // The operations did not exist when the communication service was constructed, so they are
    // connected here. The service must not be null at this point.
    GetCommunicationService()->SetOperations(GetOperations());
    LogInfo(L"Method Layer is up and ready!");
}

std::unique_ptr<IExportService> CHARTDeviceModel::Callback_CreateExportService(IDTMBaseAccess* dtmBase) {
    // Export needs the command interface of the communication service. If the service is absent or
    // does not offer that interface, the result is null and no export service exists.
    auto* commands = dynamic_cast<ICommandBasedCommunication*>(GetCommunicationService());
    if (commands == nullptr)
        return nullptr;
    return std::make_unique<CHARTExportService>(GetParameters(), GetAuditService(), GetCommonServices(),
                                                GetBundle()->m_notification,
                                                dtmBase != nullptr ? dtmBase->GetChannelAdministration() : nullptr,
                                                commands);
}

void CHARTDeviceModel::Callback_RunInitializers(CDeviceType*) {
    try {
        // Without a description nothing in this method runs, the base initializers included.
        if (GetDescription() == nullptr)
            return;
        // The command initializer is set before RunBaseInitializers, and the device-model services
        // come last, when the earlier initializers have been handled. Communication without the
        // command interface skips only this step.
        if (auto* commands = dynamic_cast<ICommandBasedCommunication*>(GetCommunicationService()))
            SetCommandInitializer(GetDescription()->CreateCommandInitializer(commands->GetCommandAssembler(),
                                                                             commands->GetCommandSelector()));
        RunBaseInitializers();
        RunInitializer(GetDescription()->CreateDeviceModelServicesInitializer(this));
    }
    ZELMAR_CATCH_AND_RETHROW(L"CHARTDeviceModel::Callback_RunInitializers")
}
