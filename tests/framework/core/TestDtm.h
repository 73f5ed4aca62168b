#pragma once
// A DTM as the tests of the framework base object drive it: a small COM object
// offering IDtm that holds a class derived from CDTMBase by value and hands it
// its own IDtm as self reference when it is made, so that the self reference,
// the decoupled last step and the final release work as in the product.
//   MinimalDtmCore  overrides the logger hook only;
//   HookedDtmCore   accepts the device type named kTestDeviceTypeName, counts
//                   its hook calls and answers as the test scripts it.
// Make the object on the thread that plays the frame's (the simulated frame's)
// and call it there.
// Thread: the frame's thread; the shared DtmLog may be read from any thread.
// Owner: reference-counted; the log is shared with the test.
#include "framework/core/DTMBase.h"
#include "framework/dtmdata/DTMInformationDocumentImpl.h"
#include "framework/dtmdata/DeviceType.h"
#include "platform/com/ComObject.h"
#include "platform/com/DispatchImpl.h"
#include "platform/fdt/IDtm.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace test {

inline constexpr const wchar_t* kTestDeviceTypeName = L"Test transmitter";

// A device-type document with the name in its version information.
inline std::wstring TestDeviceType(const std::wstring& name = kTestDeviceTypeName) {
    return L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
           L"<fdt:DtmDeviceType><fdt:VersionInformation name='" +
           name + L"' vendor='Test' version='1.0' date='2020-01-01'/></fdt:DtmDeviceType></FDT>";
}

// What a test DTM did and how its hooks answer.
struct DtmLog {
    std::atomic<bool> destroyed{false};
    std::atomic<bool> initialized{false};
    bool loggerFails = false; // the logger hook throws

    // Scripted answers of the hooks.
    enum class Answer { Accept, Refuse, Throw };
    Answer setCommunication = Answer::Accept;
    bool pendingRelease = false;     // the communication release reports its end itself
    std::wstring informationXml;     // the information hook's text
    std::wstring informationVersion; // FDT version the filled document states; empty fills nothing

    int Calls(const std::wstring& hook) const {
        std::lock_guard guard(lock);
        const auto found = calls.find(hook);
        return found == calls.end() ? 0 : found->second;
    }
    void Count(const std::wstring& hook) {
        std::lock_guard guard(lock);
        ++calls[hook];
    }

private:
    mutable std::mutex lock;
    std::map<std::wstring, int> calls; // guarded by lock
};

class MinimalDtmCore : public CDTMBase {
public:
    explicit MinimalDtmCore(std::shared_ptr<DtmLog> log) : m_log(std::move(log)) {}
    void Callback_ConfigureLogger() override {
        if (m_log->loggerFails)
            throw std::runtime_error("no log file");
    }

protected:
    std::shared_ptr<DtmLog> m_log;
};

class HookedDtmCore : public MinimalDtmCore {
public:
    using MinimalDtmCore::MinimalDtmCore;

    bool Callback_AcceptDeviceType(CDeviceType& deviceType) override {
        m_log->Count(L"AcceptDeviceType");
        return deviceType.GetVerInfo_Name() == kTestDeviceTypeName;
    }
    void Callback_Initialize(CDeviceType&) override { m_log->Count(L"Initialize"); }
    std::wstring Callback_GetLogContext() override { return L"TEST-DTM"; }
    std::wstring Callback_GetVersionInfo() override { return L"1.2.3"; }
    bool Callback_SetCommunication() override {
        m_log->Count(L"SetCommunication");
        if (m_log->setCommunication == DtmLog::Answer::Throw)
            throw std::runtime_error("no worker");
        return m_log->setCommunication == DtmLog::Answer::Accept;
    }
    bool Callback_PrepareToReleaseCommunication(bool& pending) override {
        m_log->Count(L"PrepareToReleaseCommunication");
        pending = m_log->pendingRelease;
        return true;
    }
    bool Callback_PrepareToRelease() override {
        m_log->Count(L"PrepareToRelease");
        return true;
    }
    std::wstring Callback_GetInformationXML() override {
        m_log->Count(L"GetInformationXML");
        return m_log->informationXml;
    }
    void Callback_FillInformationDocument(CDTMInformationDocument& document) override {
        m_log->Count(L"FillInformationDocument");
        if (m_log->informationVersion.empty())
            return;
        document.LoadTemplate(L"<FDT xmlns='x-schema:DTMInformationSchema.xml' "
                              L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmInfo><FDTVersion " +
                              m_log->informationVersion + L"/></DtmInfo></FDT>");
    }
};

template <class Core> class TestDtm final : public ComObject<TestDtm<Core>, DispatchImpl<IDtm>> {
public:
    explicit TestDtm(std::shared_ptr<DtmLog> log) : m_log(log), m_core(std::move(log)) {}

    static std::span<const InterfaceEntry<TestDtm>> InterfaceMap() {
        static constexpr InterfaceEntry<TestDtm> kMap[] = {
            InterfaceOf<TestDtm, IDtm, DispatchImpl<IDtm>>(),
            InterfaceOf<TestDtm, IDispatch, DispatchImpl<IDtm>>(),
        };
        return kMap;
    }

    HRESULT FinalConstruct() override {
        static const char kModule = 0; // inside the test executable, beside the satellite library
        ComPtr<IDtm> self;
        this->QueryInterface(IDtm::kIid, self.PutVoid());
        const bool initialized = m_core.Initialize(&kModule, self.Get());
        m_log->initialized = initialized;
        return initialized ? S_OK : E_FAIL;
    }

    Core& Dtm() { return m_core; }

    HRESULT Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) override {
        return m_core._Environment(systemTag, container, result);
    }
    HRESULT InitNew(BSTR deviceType, VARIANT_BOOL* result) override {
        return m_core._InitNew(deviceType, result);
    }
    HRESULT Config(BSTR userInformation, VARIANT_BOOL* result) override {
        return m_core._Config(userInformation, result);
    }
    HRESULT SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) override {
        return m_core._SetCommunication(communication, result);
    }
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override { return m_core._PrepareToRelease(result); }
    HRESULT PrepareToReleaseCommunication(VARIANT_BOOL* result) override {
        return m_core._PrepareToReleaseCommunication(result);
    }
    HRESULT ReleaseCommunication(VARIANT_BOOL* result) override {
        return m_core._ReleaseCommunication(result);
    }
    HRESULT PrepareToDelete(VARIANT_BOOL* result) override { return m_core._PrepareToDelete(result); }
    // Not part of the framework base object yet.
    HRESULT SetLanguage(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetFunctions(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT InvokeFunctionRequest(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PrivateDialogEnabled(VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }

private:
    ~TestDtm() override { m_log->destroyed = true; }
    void FinalRelease() override { m_core.Terminate(); }

    const std::shared_ptr<DtmLog> m_log;
    Core m_core;
};

} // namespace test
