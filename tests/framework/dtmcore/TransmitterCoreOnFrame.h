#pragma once
// The DTM made with the product's parts (this transmitter's device model and
// the installation's branding data) on the simulated frame, with the
// simulated transmitter behind it and test controls under the ProgIDs of
// the two user interfaces.
#include "DTMCoreTestBase.h"
#include "DeviceModel/commands/IIdentificationService.h"
#include "DeviceModel/model/IDeviceModel.h"
#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/INameLookup.h"
#include "DeviceModel/parameters/IOperations.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "DeviceModel/parameters/ValueWrapper.h"
#include "DeviceModel/services/IOnlineConsistencyService.h"
#include "DtmSpecific/ProtectCode.h"
#include "fixtures/TestControl.h"
#include "framework/core/UIManager.h"
#include "framework/dtmcore/DTMCoreImpl.h"
#include "framework/dtmcore/TransmitterParts.h"
#include "framework/foundation/AutoLock.h"
#include "platform/com/PersistStreamInit.h"
#include "platform/com/Stream.h"
#include "platform/com/Variant.h"
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/fdt/IDtmOnlineParameter.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace test {

inline constexpr const wchar_t* kTransmitter = L"Zelmar Pressure Transmitter";
inline constexpr std::int32_t kPollingAddress = 1;
inline constexpr LONG kOnlineSet = 2;
inline constexpr LONG kStartSession = 0;

class TransmitterCoreOnFrame : public test::DtmCoreOnFrame {
protected:
    // What the DTM writes into a fresh stream.
    static std::vector<BYTE> SavedBytes(IPersistStreamInit& persist) {
        ComPtr<IStream> stream;
        std::vector<BYTE> bytes;
        EXPECT_EQ(CreateMemoryStream(stream.Put()), S_OK);
        EXPECT_EQ(persist.Save(stream.Get(), FALSE), S_OK);
        EXPECT_EQ(GetMemoryStreamBytes(stream.Get(), bytes), S_OK);
        return bytes;
    }
    // The fault `arrange` scripts meets the next write's own exchange, not
    // the read of its value just before it (the audit trail's "from"): it is
    // arranged on the frame's thread as the second request from now reaches
    // the frame, before the frame looks at it. Counted from a DTM at rest:
    // a read asked earlier (a page's own) would take a place in the count.
    // Ends with the test, or with the frame's request hook set anew.
    void ArrangeForTheWriteAfterItsRead(std::function<void()> arrange) {
        EXPECT_TRUE(WaitUntil([&] { return m_core->IsSettled(); })) << "the DTM's earlier work ends";
        m_frame->SetRequestHook([arrange = std::move(arrange), requests = std::make_shared<int>(0)] {
            if (++*requests == 2)
                arrange();
        });
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DtmCoreOnFrame::SetUp());
        std::filesystem::create_directories(m_install.Path() / "XML");
        std::filesystem::copy_file(std::filesystem::path(ZELMAR_SOURCE_DIR) / "install/XML/DTMInfo.xml",
                                   m_install.Path() / "XML/DTMInfo.xml");
    }
    void TearDown() override {
        DtmCoreOnFrame::TearDown();
        SetProtectCodeProposalSetting(kDefaultProtectCodeProposal);
    }
    DTMCoreParts Parts() override { return TransmitterParts(InstallFolder()); }

    // Callers stop at a failure here (ASSERT_NO_FATAL_FAILURE), which says why.
    void Start() {
        ASSERT_TRUE(Create()) << "the DTM could not be made of the transmitter's parts";
        Configure(test::CoreDeviceType(kTransmitter));
        ASSERT_NE(Model(), nullptr);
    }
    // The online window open on the checked device: its user interface
    // registered and its session started, the device confirmed and its values read.
    void OpenOnlineWindow() {
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(SetCommunication(), L"TRUE");
        fixtures::ScriptedUserInterface& ui = UserInterface(CDTMCoreImpl::kOnlineProgId);
        ASSERT_EQ(FromInterface([&] { return ui.Register(L"online-1", 1); }), L"TRUE");
        ASSERT_EQ(FromInterface([&] { return ui.EditAction(kOnlineSet, kStartSession, L""); }), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] {
            return Notifications(CDTMCoreImpl::kOnlineProgId, 151, 151) ==
                   std::vector<std::wstring>{L"151 1"};
        }));
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    }
    bool Online() {
        bool online = false;
        OnFrame([&] { online = m_core->GetState() == EDTMState::Online; });
        return online;
    }
    // Bounded: what the DTM's threads do arrives in its own time.
    static bool WaitUntil(const std::function<bool()>& check) {
        for (int round = 0; round < 2000; ++round) {
            if (check())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return check();
    }
    IDeviceModel* Model() { return m_core->GetDeviceModel()->GetModel(); }
    IVirtualMemory& Offline() { return *Model()->GetParameters()->GetMemory(1); }
    // Test controls under the ProgIDs of the two user interfaces, into m_controls.
    void OpenInterfaces() {
        OnFrame([&] {
            for (const auto& [progId, name] : {std::pair{CDTMCoreImpl::kOnlineProgId, L"online"},
                                               std::pair{CDTMCoreImpl::kOfflineProgId, L"offline"}})
                m_core->GetUIManager().RegisterControl(progId, name,
                                                       fixtures::CreateTestControl(m_controls, name).Get());
        });
    }
    std::vector<std::wstring> Notifications(const std::wstring& control, std::int32_t from, std::int32_t to) {
        std::vector<std::wstring> seen;
        for (const fixtures::ControlCall& call : m_controls->Calls())
            if (call.method == L"UpdateUI" && call.control == control && call.kind >= from && call.kind <= to)
                seen.push_back(std::to_wstring(call.kind) + L" " + call.payload);
        return seen;
    }
    // Each control hears its notifications on its own thread: waits (bounded)
    // until `count` of the kinds from..to reached `control`, then returns them.
    std::vector<std::wstring> AwaitNotifications(const std::wstring& control, std::int32_t from,
                                                 std::int32_t to, std::size_t count) {
        std::vector<std::wstring> seen = Notifications(control, from, to);
        for (int round = 0; round < 2000 && seen.size() < count; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            seen = Notifications(control, from, to);
        }
        return seen;
    }
    bool WaitForNotification(const std::wstring& control, std::int32_t kind, std::size_t count = 1) {
        return AwaitNotifications(control, kind, kind, count).size() >= count;
    }
    std::wstring Item(const std::wstring& name) {
        std::wstring text;
        OnFrame([&] {
            Variant value;
            m_core->Callback_GetItem(name, value);
            text = value.vt == VT_BSTR && value.bstrVal ? value.bstrVal : L"";
        });
        return text;
    }
    // Under the parameters' lock: the worker stores an apply meanwhile.
    float CommittedFloat(std::int32_t id) {
        float value = 0;
        const CAutoLock lock(Model()->GetParameters()->GetCriticalSection());
        std::memcpy(&value, Offline(id).GetRawData(), sizeof value);
        return value;
    }
    CValueWrapper& Offline(std::int32_t id) {
        return *Offline().GetPrimitiveParameter(id)->GetValueWrapper();
    }
    // An upload or a download, as the frame asks for it, awaited until the frame hears it finished.
    enum class Transfer { Upload, Download };
    void RunTransfer(Transfer transfer) {
        const bool upload = transfer == Transfer::Upload;
        const wchar_t* finished = upload ? L"OnUploadFinished" : L"OnDownloadFinished";
        const std::size_t before = m_frame->Events(finished).size();
        ASSERT_EQ(Ask([upload](IDtm& dtm, VARIANT_BOOL* result) {
                      const ComPtr<IDtmOnlineParameter> transfers =
                          ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>();
                      return upload ? transfers->UploadRequest(Bstr(L"U1").Get(), Bstr(L"").Get(), result)
                                    : transfers->DownloadRequest(Bstr(L"D1").Get(), Bstr(L"").Get(), result);
                  }),
                  L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return m_frame->Events(finished).size() > before; }));
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    }
    // The stored data set holds the float, as an apply stored it: what a download sends.
    void StoreOfflineFloat(std::int32_t id, float value) {
        const CAutoLock lock(Model()->GetParameters()->GetCriticalSection());
        const auto offset = static_cast<std::uint32_t>(Offline(id).GetOffset());
        BYTE bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        for (const bool edit : {false, true})
            if (CBinaryBuffer* buffer = Offline().GetBuffer(edit))
                buffer->Write(bytes, sizeof value, offset);
    }
    // The value changes the frame's audit trail recorded: name, from and to
    // (a value's status flag, where it has one, in brackets after it).
    std::vector<std::wstring> RecordedChanges() {
        std::vector<std::wstring> changes;
        for (const fixtures::ContainerCall& call : m_frame->Container().Calls(L"OnAuditTrailEvent")) {
            XmlDocument event;
            if (!event.LoadXml(call.second))
                continue;
            const XmlNode variable = event.SelectSingleNode(L"//AuditTrailVariableEvent");
            if (!variable)
                continue;
            const auto display = [&](const wchar_t* path) -> std::wstring {
                const XmlNode node = event.SelectSingleNode(path);
                if (!node)
                    return L"";
                const std::optional<std::wstring> flag = node.GetAttribute(L"fdt:statusFlag");
                return node.GetAttribute(L"fdt:display").value_or(L"") + (flag ? L"[" + *flag + L"]" : L"");
            };
            changes.push_back(variable.GetAttribute(L"fdt:name").value_or(L"") + L": " +
                              display(L"//ChangedFrom/AuditTrailVariable") + L" -> " +
                              display(L"//ChangedTo/AuditTrailVariable"));
        }
        return changes;
    }
    std::vector<std::wstring> RecordedChangesSince(std::size_t from) {
        const std::vector<std::wstring> all = RecordedChanges();
        return std::vector<std::wstring>(
            all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
    }
    // What the frame keeps of the data set, loaded into a fresh DTM: the
    // check runs on the frame's thread with that DTM's stored data set.
    void InSavedAndLoaded(const std::function<void(IVirtualMemory& stored)>& check) {
        std::vector<BYTE> saved;
        OnFrame([&] { saved = SavedBytes(*m_dtm.As<IPersistStreamInit>().Get()); });
        const auto destroyed = std::make_shared<std::atomic<bool>>(false);
        OnFrame([&] {
            ComPtr<IStream> stream;
            ASSERT_EQ(CreateMemoryStream(stream.Put()), S_OK);
            ASSERT_EQ(stream->Write(saved.data(), static_cast<ULONG>(saved.size()), nullptr), S_OK);
            ASSERT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), S_OK);
            ComPtr<TestDTMCore> fresh = CreateComObject<TestDTMCore>(Parts(), destroyed);
            ASSERT_TRUE(fresh);
            EXPECT_EQ(fresh.As<IPersistStreamInit>()->Load(stream.Get()), S_OK);
            if (IDTMDeviceModel* model = fresh->Core().GetDeviceModel())
                check(*model->GetModel()->GetParameters()->GetMemory(1));
            else
                ADD_FAILURE() << "the saved data set did not load";
            fresh->Core().ReleaseSelfReference();
        });
        for (int round = 0; round < 500 && !*destroyed; ++round) {
            OnFrame([] {});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(*destroyed);
    }
    // The float the saved data set holds for the parameter, once loaded again.
    float ReloadedFloat(const wchar_t* name) {
        float value = -1;
        InSavedAndLoaded([&](IVirtualMemory& stored) {
            const std::int32_t id = Model()->GetCommonServices()->GetLookupService()->GetIDForName(name);
            std::memcpy(&value, stored.GetPrimitiveParameter(id)->GetValueWrapper()->GetRawData(),
                        sizeof value);
        });
        return value;
    }
    // The engineering text the saved data set holds for the parameter, once loaded again.
    std::wstring ReloadedText(const wchar_t* name) {
        std::wstring text;
        InSavedAndLoaded([&](IVirtualMemory& stored) {
            const std::int32_t id = Model()->GetCommonServices()->GetLookupService()->GetIDForName(name);
            text = stored.GetPrimitiveParameter(id)->GetEngineeringValue();
        });
        return text;
    }
};

} // namespace test
