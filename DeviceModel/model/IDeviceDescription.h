#pragma once
// IDeviceDescription: the initializers of one device description, which fill
// the device model during its start-up: parameters, HART commands, the upload
// and download lists, the device methods and the device-model services
// (expected identity, exported and process-channel parameters). The model
// decides which run, with what and in which order.
// Thread: the device model's start-up. Owner: the device model's owner; it
// outlives the model.
#include <memory>

class CCommandAssembler;
class CCommandSelector;
class CMethodEnvironment;
class ICommonServices;
class IDeviceModel;
class IDownloadService;
class IInitializer;
class IMenuBuilder;
class IOperations;
class IUploadService;
class IVirtualMemory;

class IDeviceDescription {
public:
    virtual ~IDeviceDescription() = default;
    // Fills a data set; with common services the names enter their lookup.
    virtual std::unique_ptr<IInitializer> CreateParameterInitializer(IVirtualMemory* dataSet,
                                                                     ICommonServices* commonServices,
                                                                     IOperations* operations) = 0;
    // True when its parameter initializers fill every data set alike, names
    // aside: the model then fills the online data set and starts the offline
    // one as a copy of it instead of filling it a second time.
    virtual bool FillsDataSetsAlike() const { return false; }
    virtual std::unique_ptr<IInitializer> CreateCommandInitializer(CCommandAssembler* assembler,
                                                                   CCommandSelector* selector) = 0;
    virtual std::unique_ptr<IInitializer>
    CreateCommunicationServiceInitializer(IUploadService* upload, IDownloadService* download) = 0;
    virtual std::unique_ptr<IInitializer> CreateMethodInitializer(CMethodEnvironment* environment) = 0;
    // Runs only when the UI service builds menus.
    virtual std::unique_ptr<IInitializer> CreateMenuInitializer(IMenuBuilder* menuBuilder) = 0;
    virtual std::unique_ptr<IInitializer> CreateDeviceModelServicesInitializer(IDeviceModel* model) = 0;
};
