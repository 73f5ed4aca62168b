#include "DtmSpecific/DeviceDescription.h"

#include "DeviceModel/commands/HARTParameterInitializer.h"
#include "DtmSpecific/CommandInitializer.h"
#include "DtmSpecific/CommunicationServiceInitializer.h"
#include "DtmSpecific/DeviceModelServicesInitializer.h"
#include "DtmSpecific/MenuInitializer.h"
#include "DtmSpecific/ParameterInitializer.h"

std::unique_ptr<IInitializer> CDeviceDescription::CreateParameterInitializer(IVirtualMemory* dataSet,
                                                                             ICommonServices* commonServices,
                                                                             IOperations* operations) {
    // The standard HART parameters first, then the dictionary, then the evaluation.
    return std::make_unique<CHARTParameterInitializerOf<CParameterInitializer>>(dataSet, commonServices,
                                                                                operations);
}

std::unique_ptr<IInitializer> CDeviceDescription::CreateCommandInitializer(CCommandAssembler* assembler,
                                                                           CCommandSelector* selector) {
    return std::make_unique<CCommandInitializer>(assembler, selector);
}

std::unique_ptr<IInitializer>
CDeviceDescription::CreateCommunicationServiceInitializer(IUploadService* upload,
                                                          IDownloadService* download) {
    return std::make_unique<CCommunicationServiceInitializer>(upload, download);
}

std::unique_ptr<IInitializer> CDeviceDescription::CreateMethodInitializer(CMethodEnvironment*) {
    // The device methods join here once they are described.
    return nullptr;
}

std::unique_ptr<IInitializer> CDeviceDescription::CreateMenuInitializer(IMenuBuilder* menuBuilder) {
    return std::make_unique<CMenuInitializer>(menuBuilder);
}

std::unique_ptr<IInitializer> CDeviceDescription::CreateDeviceModelServicesInitializer(IDeviceModel* model) {
    auto* hartModel = dynamic_cast<CHARTDeviceModel*>(model);
    if (hartModel == nullptr)
        return nullptr;
    return std::make_unique<CDeviceModelServicesInitializer>(hartModel);
}
