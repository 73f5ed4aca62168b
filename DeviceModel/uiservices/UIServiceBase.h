#pragma once
// CUIServiceBase: every UI-service operation but the two layouts, which the
// file-driven service and the menu builder supply. Owns a view builder and a
// parameter description builder over the data set of each request.
// Thread: requests that use the builders (view data, descriptions, layouts)
// are serialised by m_requestLock, since the documentation service asks for
// layouts from the worker thread while the frame's thread asks for view
// data. The lock is re-entrant: view data for a menu asks the derived service
// for the menu's layout, which takes it again. Those that read values (view
// data, descriptions) also take the data sets' lock after it, since the
// worker stores the device's replies under it. Engineering values take the
// data sets' lock. Edit actions run device methods, which may wait for the
// user, so they take neither.
// Owner: the device model; every constructor argument is borrowed.
#include "DeviceModel/uiservices/IUIService.h"
#include "platform/system/CriticalSection.h"
#include "platform/xml/XmlNode.h"

class CParameterBase;
class ICommonServices;
class ICommunication;
class IDocumentationService;
class IDTMNotification;
class IOperations;
class IParameters;
class IViewBuilder;
class IVirtualMemory;

class CUIServiceBase : public IUIService {
public:
    CUIServiceBase(IParameters* parameterSets, ICommunication* communication, ICommonServices* commonServices,
                   IDocumentationService* documentation, IDTMNotification* dtm, IOperations* operations);
    ~CUIServiceBase() override;
    CUIServiceBase(const CUIServiceBase&) = delete;
    CUIServiceBase& operator=(const CUIServiceBase&) = delete;

    // An unknown parameter-set id reaches the caller.
    std::wstring GetViewData(std::int32_t parameterSetId, const std::wstring& controlList) override;
    std::wstring GetViewData(const CUserInfo* user, const std::wstring& progId, std::int32_t parameterSetId,
                             std::int32_t viewId) override;
    bool HasPreEditAction(std::int32_t parameterSetId, const std::wstring& controlList) override;
    std::wstring GetParameterDescription(std::int32_t parameterSetId, std::int32_t parameterId,
                                         std::int32_t* kind) override;
    std::wstring GetParameterDescription(std::int32_t parameterSetId, std::int32_t parameterId) override;
    bool ShowsDevicesValue(std::int32_t parameterSetId, std::int32_t parameterId) override;
    std::wstring SetEngineeringValue(std::int32_t parameterSetId, std::int32_t parameterId,
                                     const std::wstring& value) override;
    void SetParameterDescriptionBuilder(std::unique_ptr<IParameterDescriptionBuilder> builder) override;
    void ExecutePreEditActions(std::int32_t parameterSetId, const std::wstring& layout,
                               std::int32_t viewId) override;
    void ExecutePreEditActions(std::int32_t parameterSetId, const std::wstring& controlList) override;
    void ExecutePostEditAction(std::int32_t parameterSetId, std::int32_t parameterId) override;
    void SetBrandingManager(CBrandingManager* brandingManager) override {
        m_brandingManager = brandingManager;
    }
    void SetMaxValueAge(std::int32_t seconds) override;

protected:
    // Throws for an unknown id (the collection's error).
    IVirtualMemory* DataSetOf(std::int32_t parameterSetId);
    // A level-0 record through the device-model logger, when there is one.
    void LogError(const std::wstring& message, const std::wstring& detail) const;
    void DestroyBuilders();

    ICommunication* GetCommunication() const { return m_communication; }
    ICommonServices* GetCommonServices() const { return m_commonServices; }
    IDocumentationService* GetDocumentationService() const { return m_documentation; }
    IDTMNotification* GetDTM() const { return m_dtm; }
    IOperations* GetOperations() const { return m_operations; }
    CBrandingManager* GetBrandingManager() const { return m_brandingManager; }

    CriticalSection m_requestLock;

private:
    void RunPreEditActions(std::int32_t parameterSetId, const XmlNodeList& tags);
    // The data sets' lock, or null without data sets.
    CRITICAL_SECTION* ValuesLock() const;

    IParameters* m_parameterSets; // not owned
    std::unique_ptr<IViewBuilder> m_viewBuilder ZELMAR_GUARDED_BY(m_requestLock);
    std::unique_ptr<IParameterDescriptionBuilder> m_descriptionBuilder ZELMAR_GUARDED_BY(m_requestLock);
    ICommunication* m_communication;               // not owned
    ICommonServices* m_commonServices;             // not owned
    IDocumentationService* m_documentation;        // not owned
    IDTMNotification* m_dtm;                       // not owned
    IOperations* m_operations;                     // not owned
    CBrandingManager* m_brandingManager = nullptr; // not owned
};
