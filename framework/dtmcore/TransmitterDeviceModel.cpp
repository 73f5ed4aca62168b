/*
 * Builds the device model of one DTM and passes calls on to its services. Initialize first makes
 * the parts the model points to (the description, the UI service factory and the adapter to the
 * DTM) and stores the model only when its own initialization has returned. Until then the getters
 * answer null and the forwarding calls do nothing, so no caller meets a half-built model.
 * SetPollingAddress is the one call that changes data itself: it writes into the offline data set
 * under that set's lock and notifies afterwards.
 */
#include "framework/dtmcore/TransmitterDeviceModel.h"

#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/commands/StandardHartParameterInitializer.h"
#include "DeviceModel/model/HARTDeviceModel.h"
#include "DeviceModel/model/IDTMBaseAccess.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "DeviceModel/parameters/ValueWrapper.h"
#include "DeviceModel/services/IExportService.h"
#include "DeviceModel/services/IPersistenceService.h"
#include "DeviceModel/uiservices/DocumentationService.h"
#include "DeviceModel/uiservices/IUIService.h"
#include "DeviceModel/uiservices/UIServiceFactory.h"
#include "DtmSpecific/DeviceDescription.h"
#include "framework/core/DTMBase.h"
#include "framework/core/DTMStateMachine.h"
#include "framework/core/UIManager.h"
#include "framework/dtmdata/DTMParameterDocument.h"
#include "framework/dtmdata/FunctionManager.h"
#include "framework/dtmdata/PersistenceManager.h"

#include "platform/system/CriticalSection.h"

#include <optional>
#include <stdexcept>

namespace {

// The DTM's framework object as the device model sees it.
class DTMBaseAccess final : public IDTMBaseAccess {
public:
    // Keeps a reference only, so the DTM has to outlive this adapter and the model that is given
    // its address.
    explicit DTMBaseAccess(CDTMBase& dtm) : m_dtm(dtm) {}
    // The DTM object itself serves as notification, container services, status and channel
    // administration, by conversion to the base class in question. The other four getters hand out
    // parts the DTM holds. Nothing is created here, and the caller owns none of it.
    IDTMNotification* GetNotification() override { return &m_dtm; }
    IUIManager* GetUIManager() override { return &m_dtm.GetUIManager(); }
    CDeviceType* GetDeviceType() override { return &m_dtm.GetDeviceType(); }
    IContainerServices* GetContainerServices() override { return &m_dtm; }
    CFunctionManager* GetFunctionManager() override { return &m_dtm.GetFunctionManager(); }
    IDTMStatus* GetDTMStatus() override { return &m_dtm; }
    IPersistenceManager* GetPersistenceManager() override { return &m_dtm.GetPersistenceManager(); }
    IChannelAdministration* GetChannelAdministration() override { return &m_dtm; }

private:
    CDTMBase& m_dtm;
};

} // namespace

CTransmitterDeviceModel::CTransmitterDeviceModel() = default;

// The model holds plain pointers to the description, the UI service factory and the adapter, so it
// has to go first. Resetting it here keeps that order whatever the order in which the members are
// declared.
CTransmitterDeviceModel::~CTransmitterDeviceModel() {
    m_model.reset();
}

void CTransmitterDeviceModel::Initialize(CDTMBase& dtm, CHartAccessSynchron& access,
                                         std::int32_t uiServiceKind, CDeviceType&,
                                         const std::wstring& offlineProgId,
                                         const std::wstring& onlineProgId) {
    // Checked before any member is replaced, since a running model still points to the parts that
    // would be exchanged. After a start that threw, m_model is still empty and Initialize may be
    // called again.
    if (m_model)
        throw std::logic_error("The device model is started once");
    // The proposal, if there is one, is read here, so it has to be set before Initialize is
    // called.
    m_description = m_protectCodeProposal ? std::make_unique<CDeviceDescription>(*m_protectCodeProposal)
                                          : std::make_unique<CDeviceDescription>();
    // The lambda asks the state machine each time it is called, so the services see whether the
    // DTM is communicating now, not whether it was at the start. It holds `dtm` by reference,
    // which therefore has to outlive the factory.
    m_uiServices = std::make_unique<CUIServiceFactory>(
        &dtm.GetUserInfo(), [&dtm] { return dtm.GetStateMachine().IsCommunicating(); });
    m_base = std::make_unique<DTMBaseAccess>(dtm);
    // Kept in a local until Initialize has returned: if that throws, the new model is destroyed
    // while the parts it points to still exist, and the getters go on answering null.
    auto model = std::make_unique<CHARTDeviceModel>(m_description.get(), m_uiServices.get());
    model->Initialize(m_base.get(), &access, uiServiceKind, 0, offlineProgId, onlineProgId);
    m_model = std::move(model);
}

void CTransmitterDeviceModel::RegisterDocumentation(std::int32_t functionId, std::int32_t parameterSetId,
                                                    const std::wstring& title, const std::wstring& section) {
    // AddDocumentation is called on the concrete class, hence the cast. It gives null for a
    // missing model, a missing service or another implementation, and then nothing is registered
    // and the caller is not told.
    if (auto* documentation =
            dynamic_cast<CDocumentationService*>(m_model ? m_model->GetDocumentationService() : nullptr))
        documentation->AddDocumentation(functionId, parameterSetId, title, section);
}

// A value given before Initialize is dropped, not kept for later, so this has to be called after
// the start. The same holds for SetBrandingManager.
void CTransmitterDeviceModel::SetMaxValueAge(std::int32_t value) {
    if (IUIService* ui = m_model ? m_model->GetUIService() : nullptr)
        ui->SetMaxValueAge(value);
}

void CTransmitterDeviceModel::SetBrandingManager(CBrandingManager* branding) {
    if (IUIService* ui = m_model ? m_model->GetUIService() : nullptr)
        ui->SetBrandingManager(branding);
}

void CTransmitterDeviceModel::RequestPrint(std::int32_t functionId) {
    if (IDocumentationService* documentation = m_model ? m_model->GetDocumentationService() : nullptr)
        documentation->RequestPrinting(functionId);
}

// Before the start this does nothing; once there is a model, a missing offline data set or a value
// of the wrong size throws instead, and nothing is written.
void CTransmitterDeviceModel::SetPollingAddress(std::uint8_t address) {
    if (!m_model)
        return;
    IVirtualMemory* offline = m_model->GetParameters()->GetMemory(CDeviceModelBase::kOfflineDataSet);
    if (!offline)
        throw std::runtime_error("No offline data set");
    CValueWrapper* value =
        offline->GetPrimitiveParameter(CStandardHartParameterInitializer::kPollingAddressId)
            ->GetValueWrapper();
    // SetRawData gets a bare pointer and no length, so the value has to be exactly as large as the
    // one-byte `address` it is filled from.
    if (!value || value->GetSize() != sizeof(address))
        throw std::runtime_error("The polling address is not one byte");
    bool changed = false;
    {
        // Optional because the data set may have no lock; the guard is then left empty and the
        // value is written without one.
        std::optional<CriticalSectionGuard> guard;
        if (CRITICAL_SECTION* lock = offline->GetLock())
            guard.emplace(*lock);
        // The committed value and an open edit buffer get the address; every
        // other pending edit stays pending.
        changed = *value->GetRawData() != address || !value->IsUnchanged();
        // `changed` has to be worked out before this line, which overwrites what it compares. With
        // 5 stored, address 5 and no pending edit it is false; with 0 stored, or with 5 stored and
        // an edit still open, it is true.
        value->SetRawData(&address);
    }
    // Outside the block above, so those notified do not run under the lock taken here. An address
    // that was already in place notifies nobody.
    if (changed)
        offline->NotifyValueChanged(CStandardHartParameterInitializer::kPollingAddressId);
}

// The exporter is called even when the document has no DOM and then gets null. The pointer refers
// to a local, so it is valid only during the call; ImportVariables does the same.
void CTransmitterDeviceModel::ExportVariables(CDTMParameterDocument& document) {
    if (IExportService* exporter = m_model ? m_model->GetExportService() : nullptr) {
        std::optional<XmlDocument> dom = document.GetDocument();
        exporter->ExportVariables(dom ? &*dom : nullptr);
    }
}

void CTransmitterDeviceModel::ImportVariables(CDTMParameterDocument& document) {
    if (IExportService* exporter = m_model ? m_model->GetExportService() : nullptr) {
        std::optional<XmlDocument> dom = document.GetDocument();
        exporter->ImportVariables(dom ? &*dom : nullptr);
    }
}

// Null means either that the model is not started or that it has no such service. This holds for
// the getters below as well, so callers have to test the result.
IOnlineConsistencyService* CTransmitterDeviceModel::GetOnlineConsistencyService() {
    return m_model ? m_model->GetOnlineConsistencyService() : nullptr;
}

IOperations* CTransmitterDeviceModel::GetOperations() {
    return m_model ? m_model->GetOperations() : nullptr;
}

IIdentificationService* CTransmitterDeviceModel::GetIdentificationService() {
    return m_model ? m_model->GetIdentificationService() : nullptr;
}

// The optimizer belongs to the communication service, so it is missing whenever that service is.
// GetPersistence takes the same two steps through the persistence service.
ICommunicationOptimizer* CTransmitterDeviceModel::GetReadOptimizer() {
    ICommunication* communication = m_model ? m_model->GetCommunicationService() : nullptr;
    return communication ? communication->GetCommunicationOptimizer() : nullptr;
}

IPersistence* CTransmitterDeviceModel::GetPersistence() {
    IPersistenceService* persistence = m_model ? m_model->GetPersistenceService() : nullptr;
    return persistence ? persistence->GetPersistence() : nullptr;
}

// The model stays owned by this object; the pointer is valid until the destructor resets it.
IDeviceModel* CTransmitterDeviceModel::GetModel() {
    return m_model.get();
}

IParameters* CTransmitterDeviceModel::GetParameters() {
    return m_model ? m_model->GetParameters() : nullptr;
}

ICommunication* CTransmitterDeviceModel::GetCommunicationService() {
    return m_model ? m_model->GetCommunicationService() : nullptr;
}

IUIService* CTransmitterDeviceModel::GetUIService() {
    return m_model ? m_model->GetUIService() : nullptr;
}

// Hands out the interface, whereas RegisterDocumentation needs the concrete class and casts for
// it.
IDocumentationService* CTransmitterDeviceModel::GetDocumentationService() {
    return m_model ? m_model->GetDocumentationService() : nullptr;
}

IAuditService* CTransmitterDeviceModel::GetAuditService() {
    return m_model ? m_model->GetAuditService() : nullptr;
}
