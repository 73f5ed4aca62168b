// Frame threads besides the one that made the DTM take it from the global
// interface table, as a frame's worker threads do: every call still runs on
// the DTM's own apartment thread, and what the DTM hands back crosses too.
#include "TransmitterCoreOnFrame.h"

#include "fixtures/DtmScenario.h"
#include "fixtures/ScriptedStream.h"
#include "platform/com/CountingObject.h"
#include "platform/com/PersistStreamInit.h"
#include "platform/fdt/IDtm2.h"
#include "platform/fdt/IDtmActiveXInformation.h"
#include "platform/fdt/IDtmChannel.h"
#include "platform/fdt/IDtmDocumentation.h"
#include "platform/fdt/IDtmInformation.h"
#include "platform/fdt/IDtmOnlineParameter.h"
#include "platform/fdt/IDtmParameter.h"
#include "platform/fdt/IFdtChannel.h"
#include "platform/fdt/IFdtCommunicationEvents.h"
#include "platform/fdt/IFdtEvents.h"
#include "platform/satellite/IChannelDictionary.h"
#include "platform/satellite/IDTMBaseServices.h"
#include "platform/satellite/IMethodInteraction.h"
#include "platform/satellite/IParameterAccess.h"
#include "platform/satellite/IUserInteraction.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/GlobalInterfaceTable.h"
#include "platform/threading/Thread.h"

#include <atomic>
#include <latch>

namespace {

using Texts = std::vector<std::wstring>;

// A document answer as text: "document", "empty" or "fails".
std::wstring Document(HRESULT result, const Bstr& text) {
    return FAILED(result) ? L"fails" : text.Str().empty() ? L"empty" : L"document";
}

class FrameThreads : public test::TransmitterCoreOnFrame {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TransmitterCoreOnFrame::SetUp());
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(SetCommunication(), L"TRUE");
        OnFrame([&] {
            ASSERT_EQ(GetGlobalInterfaceTable().RegisterInterfaceInGlobal(m_dtm.Get(), IDtm::kIid, &m_cookie),
                      S_OK);
        });
    }
    void TearDown() override {
        OnFrame([&] { GetGlobalInterfaceTable().RevokeInterfaceFromGlobal(m_cookie); });
        TransmitterCoreOnFrame::TearDown();
    }

    // One frame thread's reads and channel, with `documents` its documents
    // too, each answered as text. Every answer must come while the frame's
    // own thread is free, since only that thread may run the call.
    Texts Read(IDtm& dtm, bool documents) {
        Texts answers;
        const ComPtr<IDtm> self(&dtm);
        Bstr text;
        answers.push_back(
            Document(self.As<IDtmParameter>()->GetParameters(Bstr(L"").Get(), text.Put()), text));
        answers.push_back(Document(self.As<IDtmInformation>()->GetInformation(text.Put()), text));
        if (documents) {
            const Bstr call(fixtures::FunctionCall(L"2"));
            answers.push_back(
                Document(self.As<IDtmDocumentation>()->GetDocumentation(call.Get(), text.Put()), text));
        }
        answers.push_back(Channel(*self.As<IDtmChannel>()));
        return Checked(std::move(answers));
    }
    Texts Upload(IDtm& dtm, const std::wstring& invokeId) {
        VARIANT_BOOL accepted = VARIANT_FALSE;
        const HRESULT hr = ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>()->UploadRequest(
            Bstr(invokeId).Get(), Bstr(L"").Get(), &accepted);
        return Checked({fixtures::FlagAnswer(hr, accepted)});
    }
    Texts Checked(Texts answers) const {
        if (m_frameHeld)
            answers.assign(1, L"returned while the DTM's thread was busy");
        return answers;
    }
    // The path of the DTM's first channel, reached through the collection it hands out.
    static std::wstring Channel(IDtmChannel& dtm) {
        ComPtr<IUnknown> collection;
        if (FAILED(dtm.GetChannels(collection.Put())) || !collection)
            return L"no collection";
        const auto channels = collection.As<IChannelDictionary>();
        ComPtr<IUnknown> item;
        if (!channels || FAILED(channels->GetItem(Variant(LONG{1}), item.Put())) || !item)
            return L"no channel";
        const auto channel = item.As<IFdtChannel>();
        Bstr path;
        return channel && SUCCEEDED(channel->GetChannelPath(path.Put())) && !path.Str().empty() ? L"channel"
                                                                                                : L"no path";
    }

    DWORD m_cookie = 0;
    std::atomic<bool> m_frameHeld{false};
};

TEST_F(FrameThreads, TwoFrameThreadsCallTheDtmAtOnceOnlyOnItsApartmentThread) {
    const void* object = m_dtm.Get();
    // The frame's own thread is busy first, in a wait that serves no calls:
    // the other threads' calls can only run once it is free.
    HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE held = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_frameHeld = true;
    std::thread busy([&] {
        OnFrame([&] {
            SetEvent(held);
            WaitForSingleObject(release, INFINITE);
            m_frameHeld = false;
        });
    });
    // Only once the frame's thread is inside the wait: a call that came
    // before would be served first and return before the frame was busy.
    WaitForSingleObject(held, INFINITE);
    CloseHandle(held);
    // Both read and ask for documents at once; then one uploads while the
    // other reads on. A document waits for the DTM's worker, which an upload
    // holds, and the simulated frame answers the upload's requests only from
    // its own message loop: documents therefore stay out of the upload.
    std::atomic<int> calling{0};
    std::latch read(2);
    const auto frameThread = [&](bool uploads, Texts& answers, bool& proxy) {
        return std::thread([&, uploads] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            {
                ComPtr<IDtm> dtm;
                EXPECT_EQ(
                    GetGlobalInterfaceTable().GetInterfaceFromGlobal(m_cookie, IDtm::kIid, dtm.PutVoid()),
                    S_OK);
                proxy = dtm && static_cast<const void*>(dtm.Get()) != object;
                ++calling;
                const auto add = [&](const Texts& done) {
                    answers.insert(answers.end(), done.begin(), done.end());
                };
                for (int round = 0; dtm && round < 3; ++round)
                    add(Read(*dtm.Get(), true));
                read.arrive_and_wait();
                for (int round = 0; dtm && round < 3; ++round)
                    add(uploads && round == 0 ? Upload(*dtm.Get(), L"U-1") : Read(*dtm.Get(), false));
            }
            CoUninitialize();
        });
    };
    Texts first;
    Texts second;
    bool firstProxy = false;
    bool secondProxy = false;
    std::thread one = frameThread(true, first, firstProxy);
    std::thread two = frameThread(false, second, secondProxy);
    while (calling < 2)
        std::this_thread::yield();
    SetEvent(release);
    busy.join();
    one.join();
    two.join();
    CloseHandle(release);

    EXPECT_TRUE(firstProxy) << "a thread of another apartment gets a proxy, not the DTM's own address";
    EXPECT_TRUE(secondProxy);
    const Texts documents = {L"document", L"document", L"document", L"channel"};
    const Texts reads = {L"document", L"document", L"channel"};
    const auto expected = [&](const Texts& first) {
        Texts all;
        for (const Texts* part : {&documents, &documents, &documents, &first, &reads, &reads})
            all.insert(all.end(), part->begin(), part->end());
        return all;
    };
    EXPECT_EQ(first, expected({L"TRUE"}));
    EXPECT_EQ(second, expected(reads));
    ASSERT_TRUE(WaitForEvent(L"OnUploadFinished"));
    for (const fixtures::FrameEvent& event : m_frame->Events()) {
        if (event.method == L"OnUploadFinished") {
            EXPECT_EQ(event.first + L" " + event.second, L"U-1 true");
        }
    }
}

// What another frame thread passes to the DTM reaches it as a proxy: that
// thread's own stream is read and written only on that thread, and the
// frame's communication, which the thread holds as a proxy, still reaches
// the frame's thread once the passing thread is gone.
TEST_F(FrameThreads, InterfacesAnotherFrameThreadPassesAreCalledOnlyInTheirOwnApartments) {
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    DWORD otherThread = 0;
    std::wstring set;
    HRESULT saved = E_FAIL;
    std::vector<DWORD> streamThreads;
    std::thread other([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        {
            otherThread = GetCurrentThreadId();
            ComPtr<IDtm> dtm;
            ASSERT_EQ(GetGlobalInterfaceTable().GetInterfaceFromGlobal(m_cookie, IDtm::kIid, dtm.PutVoid()),
                      S_OK);
            VARIANT_BOOL accepted = VARIANT_FALSE;
            const HRESULT hr = dtm->SetCommunication(m_frame->GetCommunication().Get(), &accepted);
            set = fixtures::FlagAnswer(hr, accepted);
            const ComPtr<test::ScriptedStream> stream = CreateComObject<test::ScriptedStream>();
            saved = dtm.As<IPersistStreamInit>()->Save(stream.Get(), FALSE);
            streamThreads = stream->m_callThreads;
        }
        CoUninitialize();
    });
    other.join();
    EXPECT_EQ(set, L"TRUE");
    EXPECT_EQ(saved, S_OK);
    EXPECT_FALSE(streamThreads.empty());
    EXPECT_TRUE(std::ranges::all_of(streamThreads, [&](DWORD thread) { return thread == otherThread; }));

    Texts uploaded;
    OnFrame([&] { uploaded = Upload(*m_dtm.Get(), L"U-2"); });
    EXPECT_EQ(uploaded, Texts{L"TRUE"});
    ASSERT_TRUE(WaitForEvent(L"OnUploadFinished"));
    for (const fixtures::FrameEvent& event : m_frame->Events()) {
        if (event.method == L"OnUploadFinished") {
            EXPECT_EQ(event.first + L" " + event.second, L"U-2 true");
        }
    }
}

// An object another frame thread hands the DTM inside a VARIANT reaches it as
// a proxy: the DTM answers as it does on its own thread (it copies the value,
// then finds it no number and no channel key), and never calls the object
// outside the thread that made it.
TEST_F(FrameThreads, AnObjectInAVariantReachesTheDtmOnlyAsAProxy) {
    const auto hand = [](IDtm& dtm) {
        Texts answers;
        CountingObject object;
        const Variant held(static_cast<IDispatch*>(&object));
        const ComPtr<IDtm> self(&dtm);
        VARIANT_BOOL accepted = VARIANT_TRUE;
        const HRESULT set =
            self.As<IDTMBaseServices>()->SetItem(Bstr(L"PrintRequest").Get(), held, &accepted);
        answers.push_back(fixtures::FlagAnswer(set, accepted));
        ComPtr<IUnknown> collection;
        ComPtr<IUnknown> item;
        if (SUCCEEDED(self.As<IDtmChannel>()->GetChannels(collection.Put())) && collection)
            answers.push_back(
                fixtures::ResultAnswer(collection.As<IChannelDictionary>()->GetItem(held, item.Put())));
        answers.push_back(std::to_wstring(object.CallsElsewhere()) + L" calls elsewhere");
        answers.push_back(std::to_wstring(object.References()) + L" references");
        return answers;
    };
    Texts own;
    OnFrame([&] { own = hand(*m_dtm.Get()); });
    Texts other;
    std::thread thread([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        {
            ComPtr<IDtm> dtm;
            EXPECT_EQ(GetGlobalInterfaceTable().GetInterfaceFromGlobal(m_cookie, IDtm::kIid, dtm.PutVoid()),
                      S_OK);
            if (dtm)
                other = hand(*dtm.Get());
        }
        CoUninitialize();
    });
    thread.join();
    ASSERT_EQ(own.size(), 4u);
    EXPECT_EQ(own[2], L"0 calls elsewhere");
    EXPECT_EQ(own[3], L"1 references");
    EXPECT_EQ(other, own);
}

// Every interface the DTM answers a frame or its controls, asked of the
// DTM's proxy on another frame thread, comes as a proxy of its own.
TEST_F(FrameThreads, EveryInterfaceOfTheDtmReachesAnotherFrameThreadAsAProxy) {
    const struct {
        const wchar_t* name;
        const IID& iid;
    } interfaces[] = {
        {L"IDtm", IidOf<IDtm>()},
        {L"IDtm2", IidOf<IDtm2>()},
        {L"IDispatch", IID_IDispatch},
        {L"IDtmOnlineParameter", IidOf<IDtmOnlineParameter>()},
        {L"IPersistStreamInit", IidOf<IPersistStreamInit>()},
        {L"IDtmInformation", IidOf<IDtmInformation>()},
        {L"IDtmInformation2", IidOf<IDtmInformation2>()},
        {L"IDtmParameter", IidOf<IDtmParameter>()},
        {L"IDtmDocumentation", IidOf<IDtmDocumentation>()},
        {L"IDtmChannel", IidOf<IDtmChannel>()},
        {L"IDtmActiveXInformation", IidOf<IDtmActiveXInformation>()},
        {L"IFdtEvents", IidOf<IFdtEvents>()},
        {L"IFdtCommunicationEvents", IidOf<IFdtCommunicationEvents>()},
        {L"IDTMBaseServices", IidOf<IDTMBaseServices>()},
        {L"IParameterAccess", IidOf<IParameterAccess>()},
        {L"IUserInteraction", IidOf<IUserInteraction>()},
        {L"IMethodInteraction", IidOf<IMethodInteraction>()},
    };
    std::vector<const void*> own;
    OnFrame([&] {
        for (const auto& entry : interfaces) {
            ComPtr<IUnknown> object;
            EXPECT_EQ(m_dtm->QueryInterface(entry.iid, object.PutVoid()), S_OK) << WideToUtf8(entry.name);
            own.push_back(object.Get());
        }
    });
    Texts answers;
    std::thread other([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        {
            ComPtr<IUnknown> dtm;
            EXPECT_EQ(GetGlobalInterfaceTable().GetInterfaceFromGlobal(m_cookie, IID_IUnknown, dtm.PutVoid()),
                      S_OK);
            for (std::size_t at = 0; dtm && at < std::size(interfaces); ++at) {
                ComPtr<IUnknown> crossed;
                const HRESULT hr = dtm->QueryInterface(interfaces[at].iid, crossed.PutVoid());
                answers.push_back(std::wstring(interfaces[at].name) + (FAILED(hr) ? L" refused"
                                                                       : crossed.Get() == own[at]
                                                                           ? L" raw"
                                                                           : L" proxy"));
            }
        }
        CoUninitialize();
    });
    other.join();
    Texts expected;
    for (const auto& entry : interfaces)
        expected.push_back(std::wstring(entry.name) + L" proxy");
    EXPECT_EQ(answers, expected);
}

} // namespace
