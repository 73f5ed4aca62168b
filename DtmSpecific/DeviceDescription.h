#pragma once
// CDeviceDescription: this transmitter's description as the device model
// runs it: the parameter dictionary for each data set, the HART command
// table, the upload and download lists, the menu trees of both user
// interfaces and the device-model services (expected identity, process
// channels). The device methods are not described yet: their initializer
// is none.
// Thread: the device model's start-up. Owner: the DTM core; it outlives the
// device model.
#include "DeviceModel/model/IDeviceDescription.h"

class CDeviceDescription : public IDeviceDescription {
public:
    std::unique_ptr<IInitializer> CreateParameterInitializer(IVirtualMemory* dataSet,
                                                             ICommonServices* commonServices,
                                                             IOperations* operations) override;
    std::unique_ptr<IInitializer> CreateCommandInitializer(CCommandAssembler* assembler,
                                                           CCommandSelector* selector) override;
    std::unique_ptr<IInitializer> CreateCommunicationServiceInitializer(IUploadService* upload,
                                                                        IDownloadService* download) override;
    std::unique_ptr<IInitializer> CreateMethodInitializer(CMethodEnvironment* environment) override;
    std::unique_ptr<IInitializer> CreateMenuInitializer(IMenuBuilder* menuBuilder) override;
    std::unique_ptr<IInitializer> CreateDeviceModelServicesInitializer(IDeviceModel* model) override;
};
