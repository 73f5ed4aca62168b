#pragma once
// The DTM's functions for its frame: the FDT functions document with one
// element per registered function, the function objects by id, the status
// each function shows in an operation phase, the ProgID and CLSID of a
// function's user interface, the execution of plain functions, the checks
// that a function may be invoked or printed, and the function-call documents
// the DTM sends to the frame.
// CFunctionManager is the interface; CFunctionManagerImpl the implementation.
// Invoke and print checks read the flags that the last GetXML wrote; before
// the first GetXML every function counts as disabled.
// Thread: the threads of its callers (the frame's thread); no lock, the
// framework object serialises; the document AddFunctions keeps for the
// process has a lock of its own. Owner: the DTM's framework object, as a member;
// the manager owns its function objects and its document, not its four
// collaborators.
#include "framework/dtmdata/IFunction.h"
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CFunctionBase;
class IUIManagerServices;
class IDTMBaseCallback;
class IDTMNotification;
class IDTMStatus;

class CFunctionManager {
public:
    virtual ~CFunctionManager() = default;
    virtual void Initialize(IDTMStatus* status, IDTMNotification* notification, IUIManagerServices* uiManager,
                            IDTMBaseCallback* callback) = 0;
    // The CLSID of the call's user interface: 36 characters without braces.
    virtual std::wstring FindActiveXClassId(const std::wstring& functionCall) = 0;
    virtual std::wstring FindActiveXProgId(const std::wstring& functionCall) = 0;
    virtual void ExecuteFunction(const std::wstring& invokeId, const std::wstring& functionCall) = 0;
    virtual std::int32_t GetOperationPhase(const std::wstring& operationState) = 0;
    virtual void UpdateFunctionStatus(std::int32_t operationPhase) = 0;
    virtual void RegisterFunction(std::unique_ptr<IFunction> function) = 0;
    virtual std::wstring GetXML(const std::wstring& operationState) = 0;
    virtual void LoadTemplate(const std::wstring& xml) = 0;
    virtual void LoadTemplateFromFile(const std::wstring& path) = 0;
    // The functions document; none before Initialize.
    virtual std::optional<XmlDocument> GetDocument() const = 0;
    // Throws 530 unless the function's element is enabled (or, for printing,
    // printable) in the document.
    virtual void CheckFunctionAvailable(std::int32_t functionId, bool forPrinting) = 0;
    virtual std::wstring CreateFunctionCall(std::int32_t functionId, bool check, std::int32_t operationPhase,
                                            std::int32_t applicationId) = 0;
    virtual std::wstring CreatePrintFunctionCall(std::int32_t functionId, bool check,
                                                 std::int32_t operationPhase, std::int32_t applicationId) = 0;
    // The builders add the function's element and object and return the
    // object, which the manager keeps owning. An id already registered fails
    // with 523 before anything is written.
    virtual IFunction& AddFunction(std::int32_t functionId, const std::wstring& labelKey,
                                   EFunctionAvailability availability, bool printable) = 0;
    virtual IFunction& AddActiveXFunction(std::int32_t functionId, const std::wstring& labelKey,
                                          const std::wstring& progId, EFunctionAvailability availability,
                                          bool printable) = 0;
    virtual IFunction& AddStandardFunction(std::int32_t functionId, std::int32_t applicationId,
                                           const std::wstring& progId, EFunctionAvailability availability,
                                           bool printable) = 0;
};

class CFunctionManagerImpl : public CFunctionManager {
public:
    CFunctionManagerImpl() = default;
    ~CFunctionManagerImpl() override;
    CFunctionManagerImpl(const CFunctionManagerImpl&) = delete;
    CFunctionManagerImpl& operator=(const CFunctionManagerImpl&) = delete;

    void Initialize(IDTMStatus* status, IDTMNotification* notification, IUIManagerServices* uiManager,
                    IDTMBaseCallback* callback) override;
    std::wstring FindActiveXClassId(const std::wstring& functionCall) override;
    std::wstring FindActiveXProgId(const std::wstring& functionCall) override;
    void ExecuteFunction(const std::wstring& invokeId, const std::wstring& functionCall) override;
    std::int32_t GetOperationPhase(const std::wstring& operationState) override;
    void UpdateFunctionStatus(std::int32_t operationPhase) override;
    void RegisterFunction(std::unique_ptr<IFunction> function) override;
    std::wstring GetXML(const std::wstring& operationState) override;
    void LoadTemplate(const std::wstring& xml) override;
    void LoadTemplateFromFile(const std::wstring& path) override;
    std::optional<XmlDocument> GetDocument() const override { return m_document; }
    void CheckFunctionAvailable(std::int32_t functionId, bool forPrinting) override;
    std::wstring CreateFunctionCall(std::int32_t functionId, bool check, std::int32_t operationPhase,
                                    std::int32_t applicationId) override;
    std::wstring CreatePrintFunctionCall(std::int32_t functionId, bool check, std::int32_t operationPhase,
                                         std::int32_t applicationId) override;
    IFunction& AddFunction(std::int32_t functionId, const std::wstring& labelKey,
                           EFunctionAvailability availability, bool printable) override;
    IFunction& AddActiveXFunction(std::int32_t functionId, const std::wstring& labelKey,
                                  const std::wstring& progId, EFunctionAvailability availability,
                                  bool printable) override;
    IFunction& AddStandardFunction(std::int32_t functionId, std::int32_t applicationId,
                                   const std::wstring& progId, EFunctionAvailability availability,
                                   bool printable) override;

    // One function of AddFunctions: a standard one with its application id,
    // or an ActiveX one (application id 0) with its label key.
    struct FunctionSpec {
        std::int32_t functionId;
        std::int32_t applicationId;
        const wchar_t* labelKey;
        const wchar_t* progId;
        EFunctionAvailability availability;
        bool printable;
    };
    // As AddStandardFunction and AddActiveXFunction for each in turn, all ids
    // checked first. The document they give is kept per process for the
    // document they started from: each DTM registers the same functions.
    void AddFunctions(std::span<const FunctionSpec> functions);

    // The registered function, or null.
    IFunction* FindFunction(std::int32_t functionId) const;
    // The call's func:functionId (0 when it has none); 526 for a text that
    // does not load or is no function call, 549 for an id that is no number.
    std::int32_t GetFunctionId(const std::wstring& functionCall) const;
    IFunction* FindFunctionForCall(const std::wstring& functionCall) const;
    static std::wstring BuildFunctionCall(std::int32_t functionId, std::int32_t operationPhase,
                                          std::int32_t applicationId);
    void Translate();
    void RemoveAllFunctions();
    // No functions and the document as Initialize made it: a DTM set up for a
    // data set it then refused registers its functions again on its next set-up.
    void Reset();

private:
    // One element of the functions document, written by a builder.
    struct FunctionElement {
        const wchar_t* name;
        std::int32_t functionId;
        bool printable;
        bool hasGui;
        std::int32_t applicationId; // 0: none
        bool operator==(const FunctionElement& other) const;
    };
    struct KeptDocument;
    void RequireNewId(std::int32_t functionId, const wchar_t* operation) const;
    void WriteFunctionElement(const FunctionElement& element, const wchar_t* operation);
    void WriteFunctionElements(const std::vector<FunctionElement>& elements, const wchar_t* operation);
    IFunction& RegisterBuilt(std::unique_ptr<CFunctionBase> function, EFunctionAvailability availability,
                             const std::wstring* labelKey);
    std::wstring ProgIdOf(const std::wstring& functionCall, const wchar_t* operation) const;

    std::map<std::int32_t, std::unique_ptr<IFunction>> m_functions; // ascending id order
    std::optional<XmlDocument> m_document;
    IDTMStatus* m_status = nullptr;
    IDTMNotification* m_notification = nullptr;
    IUIManagerServices* m_uiManager = nullptr;
    IDTMBaseCallback* m_callback = nullptr;
};
