/*
 * Makes the initializers through which the device model is filled, one factory method per area.
 * Each passes its borrowed pointers on to a new initializer and gives that to the caller, who owns
 * it and runs its Initialize. Two do more than construct: the method factory may first write a
 * setting, and the services factory may answer null.
 */
#include "DtmSpecific/DeviceDescription.h"

#include "DtmSpecific/CommandInitializer.h"
#include "DtmSpecific/CommunicationServiceInitializer.h"
#include "DtmSpecific/DeviceModelServicesInitializer.h"
#include "DtmSpecific/DictionaryCopyInitializer.h"
#include "DtmSpecific/MenuInitializer.h"
#include "DtmSpecific/MethodInitializer.h"
#include "DtmSpecific/ProtectCode.h"

std::unique_ptr<IInitializer> CDeviceDescription::CreateParameterInitializer(IVirtualMemory* dataSet,
                                                                             ICommonServices* commonServices,
                                                                             IOperations* operations) {
    // The standard HART parameters first, then the dictionary, then the
    // evaluation: filled once per process, copied for every data set.
    return std::make_unique<CDictionaryCopyInitializer>(dataSet, commonServices, operations);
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

std::unique_ptr<IInitializer> CDeviceDescription::CreateMethodInitializer(CMethodEnvironment* environment) {
    // Tests whether a proposal was given, not whether it has text: an empty string passed to the
    // constructor is still written. Without a proposal the setting is not touched here.
    if (m_protectCodeProposal)
        SetProtectCodeProposalSetting(*m_protectCodeProposal);
    return std::make_unique<CMethodInitializer>(environment);
}

std::unique_ptr<IInitializer> CDeviceDescription::CreateMenuInitializer(IMenuBuilder* menuBuilder) {
    return std::make_unique<CMenuInitializer>(menuBuilder);
}

std::unique_ptr<IInitializer> CDeviceDescription::CreateDeviceModelServicesInitializer(IDeviceModel* model) {
    auto* hartModel = dynamic_cast<CHARTDeviceModel*>(model);
    // The cast gives null both for a null model and for one of another class, so the caller has to
    // expect a null initializer.
    if (hartModel == nullptr)
        return nullptr;
    return std::make_unique<CDeviceModelServicesInitializer>(hartModel);
}
