#pragma once
// CDeviceModelBase: the root of the device-model engine. It owns the two
// parameter data sets (offline id 1, online id 2), their collection and every
// service, creates them in one fixed start-up order, and deletes them in the
// reverse order of their creation, so that no service outlives what it
// holds. The protocol-specific steps are hooks; CHARTDeviceModel fills them
// for HART.
// A failing start-up step ends the start-up: it is logged, signalled to the
// frame once with the text of "ERROR_CREATING_DEVICE_MODEL" and thrown to the
// caller; what was created stays until the model is deleted.
// Thread: start-up and destruction on the caller's thread, once; the getters
// only read pointers that do not change after start-up.
// Owner: the DTM core. The DTM base, the device description and the bundle's
// framework objects are borrowed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModel/model/IDeviceModel.h"
#include "DeviceModel/model/IUIServiceFactory.h"
#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/services/Parameters.h"

class CBaseLibraryInterfaces;
class CCommonServices;
class CDeviceType;
class CHARTMethodEnvironment;
class CUpDownLoadEnvironment;
class CVirtualMemory;
class IDTMBaseAccess;
class IDeviceDescription;
class IInitializer;

class CDeviceModelBase : public IDeviceModel {
public:
    static constexpr std::uint32_t kOfflineDataSet = 1;
    static constexpr std::uint32_t kOnlineDataSet = 2;
    // The UI service kinds: the file layout and the menu builder.
    static constexpr std::int32_t kFileLayoutUIService = 0;
    static constexpr std::int32_t kMenuUIService = 1;

    // Without a UI-service factory no UI or documentation service is created.
    explicit CDeviceModelBase(IDeviceDescription* description, IUIServiceFactory* uiServices = nullptr);
    ~CDeviceModelBase() override;
    CDeviceModelBase(const CDeviceModelBase&) = delete;
    CDeviceModelBase& operator=(const CDeviceModelBase&) = delete;

    IParameters* GetParameters() override { return &m_parameters; }
    ICommunication* GetCommunicationService() override { return m_communication.get(); }
    IUIService* GetUIService() override { return m_uiService.get(); }
    IUploadService* GetUploadService() override { return m_upload.get(); }
    IDownloadService* GetDownloadService() override { return m_download.get(); }
    IDocumentationService* GetDocumentationService() override { return m_documentation.get(); }
    IAuditService* GetAuditService() override { return m_audit.get(); }
    IIdentificationService* GetIdentificationService() override { return m_identification.get(); }
    IPersistenceService* GetPersistenceService() override { return m_persistence.get(); }
    IExportService* GetExportService() override { return m_export.get(); }
    IOperations* GetOperations() override { return m_operations.get(); }
    IOnlineConsistencyService* GetOnlineConsistencyService() override { return m_consistency.get(); }
    ICommonServices* GetCommonServices() override;

    // Runs the start-up; once per model: a second call throws and changes
    // nothing. Throws CBaseException on failure.
    virtual void Initialize(IDTMBaseAccess* dtmBase, std::int32_t uiServiceKind,
                            const std::wstring& offlineProgId, const std::wstring& onlineProgId);

    std::wstring GetOfflineUIProgId() const { return m_offlineProgId; }
    std::wstring GetOnlineUIProgId() const { return m_onlineProgId; }

protected:
    virtual std::unique_ptr<ICommunication> Callback_CreateCommunicationService() = 0;
    // Creates the method environment and the operations (through SetMethodLayer).
    virtual void Callback_CreateMethodLayer() = 0;
    virtual std::unique_ptr<IIdentificationService> Callback_CreateIdentificationService() = 0;
    virtual std::unique_ptr<IExportService> Callback_CreateExportService(IDTMBaseAccess* dtmBase) = 0;
    virtual void Callback_UIServiceCreated() {}
    virtual void CreateUpDownloadServices(CUpDownLoadEnvironment environment);
    virtual void Callback_RunInitializers(CDeviceType* deviceType);

    // Throws when the model was started before.
    void SetBundle(std::unique_ptr<CBaseLibraryInterfaces> bundle);
    void RequireFirstStart() const;
    CBaseLibraryInterfaces* GetBundle() const { return m_bundle.get(); }
    IDeviceDescription* GetDescription() const { return m_description; }
    IVirtualMemory* GetOfflineDataSet() const;
    void SetUpDownloadServices(std::unique_ptr<IUploadService> upload,
                               std::unique_ptr<IDownloadService> download);
    void SetMethodLayer(std::unique_ptr<CHARTMethodEnvironment> environment,
                        std::unique_ptr<IOperations> operations);
    // Runs one of the description's initializers and deletes it; none is kept.
    static void RunInitializer(std::unique_ptr<IInitializer> initializer);
    // The parameter, command (when held) and communication-service
    // initializers, then the menu initializer when the UI service builds menus.
    void RunBaseInitializers();
    // The command initializer exists only while the initializers run.
    void SetCommandInitializer(std::unique_ptr<IInitializer> initializer);
    void LogInfo(const std::wstring& text);

private:
    void CreateCore();
    void CreateCommunicationService();
    void CreateIdentificationService();
    void CreateFDTServices(IDTMBaseAccess* dtmBase);
    void CreateOperations();
    void CreateUIService(std::int32_t uiServiceKind, IDTMBaseAccess* dtmBase);
    UIServiceContext GetUIServiceContext(IDTMBaseAccess* dtmBase);
    void RunMenuInitializer();
    void FillOfflineDataSet();
    void CreateExportService(IDTMBaseAccess* dtmBase);
    void OpenOfflineEditBuffer();
    void CreateOnlineConsistencyService();
    // Logs and signals a step's failure with the text of the key, then rethrows.
    [[noreturn]] void ReportStepFailure(const wchar_t* location, const wchar_t* logText,
                                        const wchar_t* textKey);
    // Keeps created in slot and remembers to delete it before what was created earlier.
    template <class Slot, class Created> auto* Adopt(Slot& slot, Created created);

    // Declared first, destroyed last: what everything else logs through.
    std::unique_ptr<CCommonServices> m_commonServices;
    CBinaryBuffer m_offlineBuffer;
    CBinaryBuffer m_onlineBuffer;
    CParameters m_parameters;
    IDeviceDescription* m_description; // not owned
    IUIServiceFactory* m_uiServices;   // not owned
    std::unique_ptr<CBaseLibraryInterfaces> m_bundle;
    std::unique_ptr<CVirtualMemory> m_onlineDataSet;
    std::unique_ptr<CVirtualMemory> m_offlineDataSet;
    std::unique_ptr<ICommunication> m_communication;
    std::unique_ptr<IIdentificationService> m_identification;
    std::unique_ptr<IAuditService> m_audit;
    std::unique_ptr<IUploadService> m_upload;
    std::unique_ptr<IDownloadService> m_download;
    std::unique_ptr<IPersistenceService> m_persistence;
    std::unique_ptr<CHARTMethodEnvironment> m_methodEnvironment;
    std::unique_ptr<IOperations> m_operations;
    std::unique_ptr<IExportService> m_export;
    std::unique_ptr<IInitializer> m_commandInitializer;
    std::unique_ptr<IOnlineConsistencyService> m_consistency;
    IUIServiceFactory::DocumentationServicePtr m_documentation;
    IUIServiceFactory::UIServicePtr m_uiService;
    // Deletes what was created, latest first.
    std::vector<std::function<void()>> m_teardown;
    std::wstring m_layoutFileName;
    std::wstring m_offlineProgId;
    std::wstring m_onlineProgId;
};
