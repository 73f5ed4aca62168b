#pragma once
// CTransmitterDeviceModel: the DTM core's device model: the HART device
// model started with this transmitter's description and the UI-description
// services, over the DTM's framework object.
// Thread: as IDTMDeviceModel. Owner: the DTM core; the model is deleted
// before the description and the factory it borrows.
#include "framework/dtmcore/IDTMDeviceModel.h"

#include <memory>
#include <optional>
#include <string>

class CDeviceDescription;
class CHARTDeviceModel;
class CUIServiceFactory;
class IDTMBaseAccess;

class CTransmitterDeviceModel final : public IDTMDeviceModel {
public:
    CTransmitterDeviceModel();
    ~CTransmitterDeviceModel() override;

    void SetProtectCodeProposal(const std::wstring& proposal) override { m_protectCodeProposal = proposal; }
    void Initialize(CDTMBase& dtm, CHartAccessSynchron& access, std::int32_t uiServiceKind, CDeviceType& deviceType,
                    const std::wstring& offlineProgId, const std::wstring& onlineProgId) override;
    void RegisterDocumentation(std::int32_t functionId, std::int32_t parameterSetId, const std::wstring& title,
                               const std::wstring& section) override;
    void SetMaxValueAge(std::int32_t value) override;
    void SetBrandingManager(CBrandingManager* branding) override;
    void RequestPrint(std::int32_t functionId) override;
    void SetPollingAddress(std::uint8_t address) override;
    void ExportVariables(CDTMParameterDocument& document) override;
    void ImportVariables(CDTMParameterDocument& document) override;
    IOnlineConsistencyService* GetOnlineConsistencyService() override;
    IOperations* GetOperations() override;
    IIdentificationService* GetIdentificationService() override;
    ICommunicationOptimizer* GetReadOptimizer() override;
    IPersistence* GetPersistence() override;
    IDeviceModel* GetModel() override;
    IParameters* GetParameters() override;
    ICommunication* GetCommunicationService() override;
    IUIService* GetUIService() override;
    IDocumentationService* GetDocumentationService() override;
    IAuditService* GetAuditService() override;

private:
    std::optional<std::wstring> m_protectCodeProposal;
    std::unique_ptr<CDeviceDescription> m_description;
    std::unique_ptr<CUIServiceFactory> m_uiServices;
    std::unique_ptr<IDTMBaseAccess> m_base;
    // Declared last: deleted before what it borrows.
    std::unique_ptr<CHARTDeviceModel> m_model;
};
