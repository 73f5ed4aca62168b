#pragma once
// IDTMDeviceModel: what the DTM core uses of its device model. The HART
// device model stands behind it; the core makes it through its parts factory
// (DTMCoreParts.h) and keeps it for its whole life. Every service getter
// answers null until Initialize has built the services, and null for a
// service the model does not have.
// Thread: Initialize and SetPollingAddress on the frame's thread; the getters
// on the frame's and the worker thread. Owner: the DTM core.
#include <cstdint>
#include <string>

class CBrandingManager;
class CDeviceType;
class CDTMParameterDocument;
class CDTMBase;
class CHartAccessSynchron;
class IAuditService;
class ICommunication;
class IDocumentationService;
class IParameters;
class IUIService;
class ICommunicationOptimizer;
class IDeviceModel;
class IOnlineConsistencyService;
class IOperations;
class IPersistence;
class IIdentificationService;

class IDTMDeviceModel {
public:
    // The menu builder as the user-interface service.
    static constexpr std::int32_t kMenuBuilder = 1;

    virtual ~IDTMDeviceModel() = default;

    // The protect code the device methods propose, given before Initialize.
    virtual void SetProtectCodeProposal(const std::wstring&) {}

    // Builds the parameter sets, the services and the description for the
    // accepted device type; afterwards the getters answer. Raises on failure.
    virtual void Initialize(CDTMBase& dtm, CHartAccessSynchron& access, std::int32_t uiServiceKind,
                            CDeviceType& deviceType, const std::wstring& offlineProgId,
                            const std::wstring& onlineProgId) = 0;
    // The documentations of the two user interfaces, the branding data for
    // the descriptions and the description builder's setting; nothing for a
    // model without those services.
    virtual void RegisterDocumentation(std::int32_t functionId, std::int32_t parameterSetId,
                                       const std::wstring& title, const std::wstring& section) = 0;
    virtual void SetMaxValueAge(std::int32_t value) = 0;
    // The branding manager for the user-interface service's descriptions.
    virtual void SetBrandingManager(CBrandingManager*) {}
    // The documentation service's print request for the function.
    virtual void RequestPrint(std::int32_t functionId) = 0;

    // The HART polling address as a committed value of the offline data set,
    // also in an open edit buffer; no other pending edit is committed. A
    // change is announced like any value change. Raises on failure.
    virtual void SetPollingAddress(std::uint8_t address) = 0;

    // The exported DTM variables into and out of the FDT parameter document;
    // nothing for a model without export service.
    virtual void ExportVariables(CDTMParameterDocument& document) = 0;
    virtual void ImportVariables(CDTMParameterDocument& document) = 0;

    virtual IOnlineConsistencyService* GetOnlineConsistencyService() = 0;
    virtual IOperations* GetOperations() = 0;
    virtual IIdentificationService* GetIdentificationService() = 0;
    // The communication service's read optimizer.
    virtual ICommunicationOptimizer* GetReadOptimizer() = 0;
    // The persistence service's object for the device-model data.
    virtual IPersistence* GetPersistence() = 0;
    // The whole device model, for the device work's handlers; null for a
    // model that is not one.
    virtual IDeviceModel* GetModel() { return nullptr; }
    // What the user interfaces' requests use: the parameter sets, the
    // parameter-level communication, the descriptions, the documentation and
    // the audit trail.
    virtual IParameters* GetParameters() = 0;
    virtual ICommunication* GetCommunicationService() = 0;
    virtual IUIService* GetUIService() = 0;
    virtual IDocumentationService* GetDocumentationService() = 0;
    virtual IAuditService* GetAuditService() = 0;
};
