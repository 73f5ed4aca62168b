#pragma once
// CDocumentationService: builds the FDT documentation document of a
// function. A function registered with a parameter-set id is documented
// from its user interface's layout: one nested variable list per navigation
// entry, with the parameters of the entry's view in tag order; any other
// model is documented section by section. An online printout first reads,
// while the DTM is communicating with the confirmed device, each value the
// online set does not show as the device's answer on the connection open now
// (the ledger of the online values decides) or the descriptions show not
// available (too old), at most once a printout. Every value of the online
// data set that is not such an answer (typed, loaded, a default, a method's,
// too old, or read while no confirmed device answers) is printed with the
// status flag "invalid".
// Thread: print requests on the DTM core's worker thread, one at a time;
// the models are filled during start-up. No lock of its own; the UI service
// serialises its own requests. Owner: the device model; every constructor
// argument is borrowed.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModel/uiservices/DocumentationModel.h"
#include "DeviceModel/uiservices/IDocumentationService.h"
#include "platform/xml/XmlNode.h"

class CDeviceType;
class CDocumentation;
class CFunctionManager;
class CUserInfo;
class ICommonServices;
class ICommunication;
class IDTMNotification;
class IParameters;
class IUIService;
class IVirtualMemory;

class CDocumentationService : public IDocumentationService {
public:
    // fdt:statusFlag "invalid": a value of the online set that is not the device's answer.
    static constexpr std::int32_t kNotTheDevicesValue = 4;

    // user: the DTM's current user information; isCommunicating: whether the
    // DTM is connected (its state machine's answer).
    CDocumentationService(ICommonServices* commonServices, IParameters* parameterSets,
                          CDeviceType* deviceType, CFunctionManager* functionManager,
                          ICommunication* communication, IDTMNotification* dtm, const CUserInfo* user,
                          std::function<bool()> isCommunicating);
    ~CDocumentationService() override;

    void RequestPrinting(std::int32_t functionId) override;
    bool RegisterUserDocumentation(std::int32_t functionId, const std::wstring& documentation) override;
    bool AddDocumentation(std::int32_t functionId, const std::wstring& title,
                          const std::wstring& generalSectionName) override;
    bool AddSection(std::int32_t sectionId, const std::wstring& title, std::int32_t functionId) override;
    bool RemoveSection(std::int32_t sectionId, std::int32_t functionId) override;
    bool AddDocumentParameter(std::int32_t parameterId, std::int32_t functionId,
                              std::int32_t sectionId) override;
    bool RemoveDocumentParameter(std::int32_t parameterId, std::int32_t functionId,
                                 std::int32_t sectionId) override;
    std::wstring GetDocumentation(std::int32_t functionId, bool online) override;
    std::wstring GetDocumentation(const std::wstring& functionCall, bool online) override;
    void SetGeneralSectionTitle(const std::wstring& title, std::int32_t functionId) override;
    bool RemoveUserDocumentation(std::int32_t functionId) override;

    // A model documented from the layout of the function's user interface
    // over the data set of parameterSetId.
    bool AddDocumentation(std::int32_t functionId, std::int32_t parameterSetId, const std::wstring& title,
                          const std::wstring& generalSectionName);
    void SetUIService(IUIService* uiService) { m_uiService = uiService; }

    // The functionId of an FDT function call (validated); throws when the
    // call does not parse or has no numeric id.
    static std::int32_t GetFunctionIdFromCall(const std::wstring& functionCall);

private:
    // What a printout's reads of a value left.
    enum class Read {
        TheDevices,    // read once, and the device's right after its read
        NotTheDevices, // read once, and not the device's even right after it (an edit's write waits)
        Again,         // read once more, after a later reply made what the first told unknown
    };
    // What one printout of a layout knows of the device's values.
    struct OnlinePrint {
        bool reading = false;         // values may still be read from the device
        bool marking = false;         // the online set: values not the device's are marked
        std::uint32_t connection = 0; // whose answers count; 0 for none
        std::int32_t parameterSetId = 0;
        std::map<std::int32_t, Read> reads; // the values read in this printout
    };
    // Whether the online set shows the device's answer on the printout's
    // connection (the ledger's answer) that the descriptions show as the
    // device's value now (the UI service's).
    bool IsDevicesValue(const OnlinePrint& onlinePrint, std::int32_t parameterId) const;

    CDMDocumentation* FindModel(std::int32_t functionId);
    void LogError(const std::wstring& message, const std::wstring& detail) const;
    void WalkLayout(CDocumentation& documentation, std::int32_t functionId, bool online);
    void DocumentEntry(CDocumentation& documentation, const XmlNode& entry, const std::wstring& progId,
                       std::int32_t parameterSetId, IVirtualMemory& dataSet, OnlinePrint& onlinePrint);
    void WalkSections(CDocumentation& documentation, CDMDocumentation& model);
    void InsertDocumentVariable(CDocumentation& documentation, IVirtualMemory& dataSet,
                                std::int32_t parameterId, std::int32_t statusFlag = 0);
    // False after the first failed read (reported to the frame).
    bool UploadParametersForOnlinePrinting(const std::vector<std::uint32_t>& ids, IVirtualMemory& dataSet,
                                           OnlinePrint& onlinePrint);

    std::map<std::int32_t, std::wstring> m_userDocumentations;
    std::map<std::int32_t, std::unique_ptr<CDMDocumentation>> m_models;
    std::map<std::int32_t, std::int32_t> m_layoutDataSets;
    CFunctionManager* m_functionManager; // not owned
    ICommonServices* m_commonServices;   // not owned
    IDTMNotification* m_dtm;             // not owned
    const CUserInfo* m_user;             // not owned
    std::function<bool()> m_isCommunicating;
    CDeviceType* m_deviceType;         // not owned
    IUIService* m_uiService = nullptr; // not owned
    IParameters* m_parameterSets;      // not owned
    ICommunication* m_communication;   // not owned
};
