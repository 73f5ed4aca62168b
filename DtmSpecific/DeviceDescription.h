#pragma once
// CDeviceDescription: this transmitter's description as the device model
// runs it: the parameter dictionary for each data set, the HART command
// table, the upload and download lists, the device methods, the menu trees
// of both user interfaces and the device-model services (expected identity,
// process channels).
// Thread: the device model's start-up. Owner: the DTM core; it outlives the
// device model.
#include "DeviceModel/model/IDeviceDescription.h"

#include <optional>
#include <string>

class CDeviceDescription : public IDeviceDescription {
public:
    CDeviceDescription() = default;
    // The protect code the methods' entry page proposes, from the DTM's
    // settings; without one the methods keep the installation's setting.
    explicit CDeviceDescription(std::wstring protectCodeProposal)
        : m_protectCodeProposal(std::move(protectCodeProposal)) {}

    std::unique_ptr<IInitializer> CreateParameterInitializer(IVirtualMemory* dataSet,
                                                             ICommonServices* commonServices,
                                                             IOperations* operations) override;
    // The dictionary gives every data set the same parameters.
    bool FillsDataSetsAlike() const override { return true; }
    std::unique_ptr<IInitializer> CreateCommandInitializer(CCommandAssembler* assembler,
                                                           CCommandSelector* selector) override;
    std::unique_ptr<IInitializer> CreateCommunicationServiceInitializer(IUploadService* upload,
                                                                        IDownloadService* download) override;
    std::unique_ptr<IInitializer> CreateMethodInitializer(CMethodEnvironment* environment) override;
    std::unique_ptr<IInitializer> CreateMenuInitializer(IMenuBuilder* menuBuilder) override;
    std::unique_ptr<IInitializer> CreateDeviceModelServicesInitializer(IDeviceModel* model) override;

private:
    std::optional<std::wstring> m_protectCodeProposal;
};
