/*
 * Checks CChannel through its COM interfaces, with an owner double that supplies the repository,
 * status, locks and child DTMs, and a callbacks double that records what the channel passes on.
 * Most tests build a channel by kind, give it an id and the HART protocol, send in XML text and
 * read single attributes back by XPath. What the channel keeps lands in the owner's repository
 * under keys such as ChannelProperty::PV_Id::tag, so channels with the same id on one owner share
 * those values. Refusals show up as an HRESULT, or as S_OK with VARIANT_FALSE or an empty text.
 * The last two tests put the object in another thread's apartment and call it through the global
 * interface table.
 */
#include "framework/topology/Channel.h"

#include "fixtures/DocumentText.h"
#include "framework/ChannelDoubles.h"
#include "framework/LogCapture.h"
#include "platform/com/BstrText.h"
#include "platform/fdt/FdtProtocols.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/GlobalInterfaceTable.h"
#include "platform/threading/Messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The codes expected for a channel without an id, for one protected by its assignment, and for a
// text refused as a channel document. The top bit marks them as failures, and the cast brings the
// unsigned literal into the signed HRESULT.
constexpr HRESULT kNotInitialized = static_cast<HRESULT>(0x80040210u);
constexpr HRESULT kProtected = static_cast<HRESULT>(0x80040241u);
constexpr HRESULT kInvalidXml = static_cast<HRESULT>(0x8004020Eu);

// The arguments are pasted in without escaping, so an id or tag must not hold an apostrophe, an
// ampersand or a less-than sign. The extra text must be complete attributes, since it lands inside
// the HARTChannel start tag.
std::wstring ChannelDocument(const std::wstring& id, const std::wstring& tag,
                             const std::wstring& extra = L"") {
    return L"<FDT xmlns='x-schema:FDTHARTChannelParameterSchema.xml' "
           L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
           L"<HARTChannel fdt:id='" +
           id + L"' fdt:tag='" + tag + L"' " + extra + L"/></FDT>";
}

// The channel gets plain pointers to both doubles. They are fixture members while the channels are
// locals of a test, so the channel references held there are dropped before the doubles go. Each
// test has its own fixture, so counts start afresh.
class ChannelTest : public ::testing::Test {
protected:
    // One callbacks double fills both callback arguments, or both are null. The 42 comes back as
    // "#42" in the calls the double records. The check is an EXPECT because an ASSERT cannot be
    // used in a function that returns a value.
    ComPtr<CChannel> Make(LONG kind, bool callbacks = false) {
        auto channel = CChannel::Create(kind, &m_owner, callbacks ? &m_callbacks : nullptr,
                                        callbacks ? &m_callbacks : nullptr, 42);
        EXPECT_TRUE(channel);
        return channel;
    }
    // Gives the channel what most tests need before a document can be set or read: an id, without
    // which GetParameterXML answers kNotInitialized, and HART as its one supported protocol.
    ComPtr<CChannel> MakeHartChannel(LONG kind, const wchar_t* id = L"PV_Id", bool callbacks = false) {
        auto channel = Make(kind, callbacks);
        channel->SetChannelId(Bstr(id).Get());
        channel->AddSupportedProtocol(Bstr(kFdtHartProtocolId).Get(), Bstr(L"HART").Get());
        return channel;
    }
    // The stored value must be a string, as bstrVal is read without a look at the variant's type.
    // A key that was not stored makes Get throw std::runtime_error, which fails the test instead
    // of giving an empty text.
    std::wstring Stored(const std::wstring& key) { return Bstr(m_owner.m_repository.Get(key).bstrVal).Str(); }
    static std::wstring ParameterXml(CChannel& channel) {
        Bstr text;
        EXPECT_EQ(channel.GetParameterXML(text.Put()), S_OK);
        return text.Str();
    }

    test::ChannelOwnerDouble m_owner;
    test::CallbacksDouble m_callbacks;
};

TEST_F(ChannelTest, TheKindDecidesTheConditionalInterfaces) {
    // The order here is the order of the granted flags below, linked by the index i. Kind 2, for
    // example, is granted the first two, communication and function block data, and refused the
    // three for subtopology and scan.
    const IID conditional[] = {IFdtCommunication::kIid, IFdtFunctionBlockData::kIid,
                               IFdtChannelSubTopology::kIid, IFdtChannelSubTopology2::kIid,
                               IFdtChannelScan::kIid};
    const struct {
        LONG kind;
        bool granted[5];
    } cases[] = {
        {4, {false, false, false, false, false}}, {2, {true, true, false, false, false}},
        {1, {true, true, true, true, true}},      {3, {true, true, true, true, true}},
        {0, {false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        auto channel = Make(c.kind);
        for (const IID& always :
             {IChannelConfiguration::kIid, IFdtChannel::kIid, IDispatch::kIid, IUnknown::kIid}) {
            ComPtr<IUnknown> answer;
            EXPECT_EQ(channel->QueryInterface(always, answer.PutVoid()), S_OK) << c.kind;
        }
        for (std::size_t i = 0; i < 5; ++i) {
            // Starts as a non-null value so that a refused query has to write null itself. If it
            // left the pointer alone, the comparison with granted would fail.
            void* answer = reinterpret_cast<void*>(1);
            const HRESULT hr = channel->QueryInterface(conditional[i], &answer);
            EXPECT_EQ(hr, c.granted[i] ? S_OK : E_NOINTERFACE) << c.kind << " " << i;
            EXPECT_EQ(answer != nullptr, c.granted[i]);
            // A granted query hands over a reference, and a raw pointer does not give it back by
            // itself.
            if (answer)
                static_cast<IUnknown*>(answer)->Release();
        }
    }
}

TEST_F(ChannelTest, TheIdIsSetOnceAndGivesTheDefaultDocument) {
    auto channel = Make(4);
    Bstr text;
    // Asked before there is an id, the channel fails and gives no text.
    EXPECT_EQ(channel->GetParameterXML(text.Put()), kNotInitialized);
    EXPECT_TRUE(text.IsNull());
    channel->SetChannelId(Bstr(L"PV_Id").Get());
    // The second id is not taken over: the document and GetChannelId below both still say PV_Id.
    channel->SetChannelId(Bstr(L"Other_Id").Get());
    const std::wstring document = ParameterXml(*channel);
    EXPECT_EQ(fixtures::TextAt(document, L"/FDT/*/@fdt:id"), L"PV_Id");
    EXPECT_EQ(fixtures::TextAt(document, L"/FDT/*/@fdt:tag"), L"CHANNEL_TAG");
    // The default tag is in the owner's repository as well as in the document, although no
    // document was ever set.
    EXPECT_EQ(Stored(L"ChannelProperty::PV_Id::tag"), L"CHANNEL_TAG");
    Bstr id;
    channel->GetChannelId(id.Put());
    EXPECT_EQ(id.Str(), L"PV_Id");
}

TEST_F(ChannelTest, ABadDocumentKeepsThePreviousOne) {
    auto channel = MakeHartChannel(4);
    ASSERT_EQ(channel->SetParameterXML(Bstr(ChannelDocument(L"PV_Id", L"first")).Get()), S_OK);
    // The first text is well-formed XML whose tag holds a slash, the second is not well-formed at
    // all. Both get the same code.
    for (const std::wstring& bad :
         {ChannelDocument(L"PV_Id", L"a/b"), std::wstring(L"<FDT><unclosed></FDT>")})
        EXPECT_EQ(channel->SetParameterXML(Bstr(bad).Get()), kInvalidXml) << bad;
    EXPECT_EQ(fixtures::TextAt(ParameterXml(*channel), L"/FDT/*/@fdt:tag"), L"first");
}

TEST_F(ChannelTest, AnAssignedProcessChannelIsProtected) {
    // Both kinds receive the same assignment attributes, and kind 4 alone becomes protected by
    // them. The ids differ because both channels write to the one repository of m_owner.
    for (const LONG kind : {4, 0}) {
        auto channel = MakeHartChannel(kind, kind == 4 ? L"A_Id" : L"B_Id");
        ASSERT_EQ(channel->SetParameterXML(
                      Bstr(ChannelDocument(kind == 4 ? L"A_Id" : L"B_Id", L"t",
                                           L"protectedByChannelAssignment='true' frameApplicationTag='F1'"))
                          .Get()),
                  S_OK);
        // Starts as TRUE so that the FALSE expected of kind 0 must have been written by the call.
        VARIANT_BOOL isProtected = VARIANT_TRUE;
        channel->IsChannelProtected(&isProtected);
        EXPECT_EQ(isProtected, kind == 4 ? VARIANT_TRUE : VARIANT_FALSE);
        // The protected channel refuses any further document, even one with its own id. The
        // channel of kind 0 has the id B_Id and still accepts this document for A_Id.
        EXPECT_EQ(channel->SetParameterXML(Bstr(ChannelDocument(L"A_Id", L"u")).Get()),
                  kind == 4 ? kProtected : S_OK);
    }
    // The flag is stored in a normal form: 'true' in the document becomes "1" in the repository.
    // The frame's tag is stored as it was written.
    EXPECT_EQ(Stored(L"ChannelProperty::A_Id::protectedByChannelAssignment"), L"1");
    EXPECT_EQ(Stored(L"ChannelProperty::A_Id::frameApplicationTag"), L"F1");
    // For kind 0 the flag was not stored as false but not stored at all, so reading it throws.
    EXPECT_THROW(m_owner.m_repository.Get(L"ChannelProperty::B_Id::protectedByChannelAssignment"),
                 std::runtime_error);
}

// The assignment flag is stored only once a frame assigned the channel; a
// channel without it is not protected, and asking is no failure.
TEST_F(ChannelTest, AChannelNeverAssignedIsNotProtectedAndAskingLogsNothing) {
    // Created before the channel, so that building it and setting its id are covered by the check
    // for an empty log too.
    const LogCapture log(L"1");
    auto channel = MakeHartChannel(4);
    VARIANT_BOOL isProtected = VARIANT_TRUE;
    EXPECT_EQ(channel->IsChannelProtected(&isProtected), S_OK);
    EXPECT_EQ(isProtected, VARIANT_FALSE);
    EXPECT_EQ(channel->SetParameterXML(Bstr(ChannelDocument(L"PV_Id", L"second")).Get()), S_OK);
    EXPECT_EQ(fixtures::TextAt(ParameterXml(*channel), L"/FDT/*/@fdt:tag"), L"second");
    EXPECT_EQ(log.Text(), L"");
}

// Texts a channel was given once are not parsed again, in any DTM: what each
// owner stores is still its own text's, from threads at once too, and a text
// refused once is refused again.
TEST_F(ChannelTest, EachOwnerStoresWhatItsOwnTextSaysWhenTextsRepeat) {
    constexpr int kOwners = 6;
    // An assignment of '0' is stored but does not protect, so a channel can be given this text
    // again, as happens for owner 0 at the end.
    const std::wstring properties = L"protectedByChannelAssignment='0' frameApplicationTag='F'";
    std::vector<std::unique_ptr<test::ChannelOwnerDouble>> owners;
    for (int i = 0; i < kOwners; ++i)
        owners.push_back(std::make_unique<test::ChannelOwnerDouble>());
    // Owners 0, 2 and 4 get tag0, and 1, 3 and 5 get tag1. As owners 0 and 1 alone also get the
    // properties, there are four different texts: owners 2 and 4 share one, and so do 3 and 5.
    const auto tagOf = [](int owner) { return L"tag" + std::to_wstring(owner % 2); };
    std::vector<std::thread> threads;
    // The second round sends the same texts through new channels on the same owners. The join
    // between the rounds makes sure that every text has been handled once before it is repeated.
    for (int round = 0; round < 2; ++round) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs. The rest is captured by reference, which holds as the threads are joined before
        // those locals go.
        for (int i = 0; i < kOwners; ++i)
            threads.emplace_back([&, i] {
                auto channel = CChannel::Create(4, owners[i].get(), nullptr, nullptr, 0);
                channel->SetChannelId(Bstr(L"PV_Id").Get());
                EXPECT_EQ(channel->SetParameterXML(
                              Bstr(ChannelDocument(L"PV_Id", tagOf(i), i < 2 ? properties : L"")).Get()),
                          S_OK);
                // Sent after the good text in every thread, so the tags checked below must also
                // have survived a refusal.
                EXPECT_EQ(channel->SetParameterXML(Bstr(ChannelDocument(L"PV_Id", L"a/b")).Get()),
                          kInvalidXml);
            });
        for (std::thread& thread : threads)
            thread.join();
        // A joined thread cannot be joined again, so the vector has to be empty before the next
        // round fills it.
        threads.clear();
    }
    for (int i = 0; i < kOwners; ++i) {
        const CRepository& stored = owners[i]->m_repository;
        EXPECT_EQ(Bstr(stored.Get(L"ChannelProperty::PV_Id::tag").bstrVal).Str(), tagOf(i)) << i;
        // Owner 2 has the same tag as owner 0 but no properties. If one owner's result were used
        // for another, the key would turn up here or be missing there.
        EXPECT_EQ(stored.Contains(L"ChannelProperty::PV_Id::frameApplicationTag"), i < 2) << i;
    }
    auto channel = CChannel::Create(4, owners[0].get(), nullptr, nullptr, 0);
    channel->SetChannelId(Bstr(L"PV_Id").Get());
    // This is the very text owner 0 was given in both rounds. The new channel must hold the full
    // document from it, frameApplicationTag included, and not merely accept it.
    ASSERT_EQ(channel->SetParameterXML(Bstr(ChannelDocument(L"PV_Id", L"tag0", properties)).Get()), S_OK);
    const std::wstring held = ParameterXml(*channel);
    EXPECT_EQ(fixtures::TextAt(held, L"/FDT/*/@fdt:tag"), L"tag0");
    EXPECT_EQ(fixtures::TextAt(held, L"/FDT/*/@frameApplicationTag"), L"F");
}

// A document given as a maker is made when first asked for, once; what it
// will say of tag and assignment is stored at once. It is refused where a
// text would be, without running the maker; a maker that fails is tried again.
TEST_F(ChannelTest, ADocumentGivenAsAMakerIsMadeWhenFirstAskedForAndOnce) {
    int made = 0;
    bool fail = false;
    const auto maker = [&](const std::wstring& tag) {
        // The tag is copied into the inner lambda because the parameter is gone once the outer one
        // returns. The counter and the flag stay references to the test's own variables.
        return [&, tag] {
            // The flag is cleared in the same step that reads it, so one failure is followed by
            // success. The throw comes before the count, so made counts only documents that were
            // really returned.
            if (std::exchange(fail, false))
                throw std::runtime_error("not now");
            ++made;
            return ChannelDocument(L"PV_Id", tag);
        };
    };
    auto channel = MakeHartChannel(4);
    ASSERT_EQ(channel->SetParameterXMLMaker({L"made", L"0", L""}, maker(L"made")), S_OK);
    // Nothing has been made yet, so the values checked next can only come from the ones passed
    // alongside the maker.
    EXPECT_EQ(made, 0);
    EXPECT_EQ(Stored(L"ChannelProperty::PV_Id::tag"), L"made");
    EXPECT_EQ(Stored(L"ChannelProperty::PV_Id::protectedByChannelAssignment"), L"0");

    // Built with Make alone, so it has no id and stands for the kNotInitialized case below.
    auto withoutId = Make(4);
    auto assigned = MakeHartChannel(4, L"A_Id");
    ASSERT_EQ(assigned->SetParameterXML(
                  Bstr(ChannelDocument(L"A_Id", L"t", L"protectedByChannelAssignment='1'")).Get()),
              S_OK);
    // One channel for each reason to refuse: no id, a protecting assignment, and a tag with a
    // slash. The last is judged by the tag passed in, as no document exists yet to look at.
    const struct {
        CChannel* channel;
        const wchar_t* tag;
        HRESULT answer;
    } refusals[] = {{withoutId.Get(), L"t", kNotInitialized},
                    {assigned.Get(), L"t", kProtected},
                    {channel.Get(), L"a/b", kInvalidXml}};
    for (const auto& refusal : refusals)
        EXPECT_EQ(refusal.channel->SetParameterXMLMaker({refusal.tag, L"", L""}, maker(refusal.tag)),
                  refusal.answer)
            << refusal.answer;
    EXPECT_EQ(made, 0);
    // The refused maker has not replaced the accepted one: the stored tag is unchanged, and the
    // asks below still produce "made".
    EXPECT_EQ(Stored(L"ChannelProperty::PV_Id::tag"), L"made");

    fail = true;
    Bstr failed;
    // The maker's exception does not come out of the COM call; the caller just gets no text.
    channel->GetParameterXML(failed.Put());
    EXPECT_TRUE(failed.IsNull());
    // The first ask runs the maker again after its failure, the second is answered from the
    // document already made, which leaves the count at 1.
    for (int ask = 0; ask < 2; ++ask)
        EXPECT_EQ(fixtures::TextAt(ParameterXml(*channel), L"/FDT/*/@fdt:tag"), L"made");
    EXPECT_EQ(made, 1);
}

TEST_F(ChannelTest, ThePathJoinsSystemTagAndIdWithOneSlash) {
    auto channel = MakeHartChannel(4);
    // With or without a slash at the end of the system tag, the path has one slash before the id.
    // The slash inside the tag is left as it is.
    for (const wchar_t* systemTag : {L"system/tag", L"system/tag/"}) {
        m_owner.m_status.m_systemTag = systemTag;
        Bstr path;
        EXPECT_EQ(channel->GetChannelPath(path.Put()), S_OK);
        EXPECT_EQ(path.Str(), L"system/tag/PV_Id");
    }
    // A refused status is not reported as an error: the call still returns S_OK and the path is
    // empty.
    m_owner.m_status.Refuse(EDTMCondition::IFdtChannel);
    Bstr path;
    EXPECT_EQ(channel->GetChannelPath(path.Put()), S_OK);
    EXPECT_EQ(path.Str(), L"");
}

TEST_F(ChannelTest, ChannelParametersPerProtocol) {
    auto channel = MakeHartChannel(4, L"PV_Id", true);
    channel->SetParameterXML(Bstr(ChannelDocument(L"PV_Id", L"mine")).Get());
    Bstr listed, other;
    // This id must be recognised as the protocol added through kFdtHartProtocolId, and so yields
    // the channel's own document, the same text as GetParameterXML gives.
    channel->GetChannelParameters(nullptr, Bstr(L"036d1498-387b-11d4-86e1-00e0987270b9").Get(), listed.Put());
    EXPECT_EQ(listed.Str(), ParameterXml(*channel));
    // For a protocol that was not added, the answer is a FDTBasicChannel document carrying the
    // channel's id and current tag.
    channel->GetChannelParameters(nullptr, Bstr(kFdtProfibusProtocolId).Get(), other.Put());
    EXPECT_EQ(fixtures::TextAt(other.Str(), L"/FDT/FDTBasicChannel/@fdt:id"), L"PV_Id");
    EXPECT_EQ(fixtures::TextAt(other.Str(), L"/FDT/FDTBasicChannel/@fdt:tag"), L"mine");

    // With this answer from the callback the caller gets an empty text, even though the protocol
    // is one the channel supports.
    m_callbacks.m_parameters = L"unSupported";
    Bstr refused;
    channel->GetChannelParameters(nullptr, Bstr(kFdtHartProtocolId).Get(), refused.Put());
    EXPECT_EQ(refused.Str(), L"");
}

// A damaged data set's channel texts may hold characters no document
// carries: the documents show them as U+FFFD, and the stored texts stay.
TEST_F(ChannelTest, StoredTextsXmlCannotCarryShowAsReplacementCharacters) {
    auto channel = MakeHartChannel(4, L"PV_Id", true);
    ASSERT_EQ(channel->SetParameterXML(Bstr(ChannelDocument(L"PV_Id", L"t",
                                                            L"protectedByChannelAssignment='true' "
                                                            L"frameApplicationTag='F1'"))
                                           .Get()),
              S_OK);
    // Built from single characters because a wide literal would end at its first null when turned
    // into a string. Each text is three characters long, with the one XML cannot carry in the
    // middle.
    const std::wstring damaged[] = {{L'A', L'\x01', L'B'}, {L'A', L'\0', L'B'}, {L'A', L'\xFFFE', L'B'}};
    for (const std::wstring& text : damaged) {
        // Written straight into the repository, so no document check stands between these texts
        // and the channel.
        for (const wchar_t* property : {L"tag", L"frameApplicationTag"})
            m_owner.m_repository.Set(std::wstring(L"ChannelProperty::PV_Id::") + property, Variant(text));
        SCOPED_TRACE(testing::PrintToString(WideToUtf8(text)));
        // The channel's own document, and the default one of a protocol it does not serve.
        for (const bool own : {true, false}) {
            Bstr listed;
            const Bstr protocol(own ? kFdtHartProtocolId : kFdtProfibusProtocolId);
            EXPECT_EQ(channel->GetChannelParameters(nullptr, protocol.Get(), listed.Put()), S_OK);
            EXPECT_EQ(fixtures::TextAt(listed.Str(), L"/FDT/*/@fdt:tag"), L"A\uFFFDB");
            // The frame's tag is looked for in the channel's own document only; of the default one
            // just the channel tag is checked.
            if (own) {
                EXPECT_EQ(fixtures::TextAt(listed.Str(), L"//@frameApplicationTag"), L"A\uFFFDB");
            }
        }
        EXPECT_EQ(fixtures::TextAt(ParameterXml(*channel), L"/FDT/*/@fdt:tag"), L"A\uFFFDB");
        // Equality covers all three characters, so the text must be read by the BSTR's length and
        // not up to its first null.
        EXPECT_EQ(BstrText(m_owner.m_repository.Get(L"ChannelProperty::PV_Id::tag").bstrVal), text);
    }
}

TEST_F(ChannelTest, SetChannelParametersStoresTheTagOrSignalsTheFailure) {
    auto channel = MakeHartChannel(4);
    // The extra attribute is there to show later whether the document is replaced or only updated.
    channel->SetParameterXML(Bstr(ChannelDocument(L"PV_Id", L"old", L"extra='kept'")).Get());
    VARIANT_BOOL accepted = VARIANT_TRUE;
    // The id in the document differs from the channel's. The call itself returns S_OK, and the
    // failure is told through accepted and the owner's error list.
    EXPECT_EQ(channel->SetChannelParameters(nullptr, Bstr(kFdtHartProtocolId).Get(),
                                            Bstr(ChannelDocument(L"Wrong_Id", L"new")).Get(), &accepted),
              S_OK);
    EXPECT_EQ(accepted, VARIANT_FALSE);
    // The lock is given back on the failing path too.
    EXPECT_EQ(m_owner.m_unlocks, 1);
    EXPECT_EQ(m_owner.m_errors, std::vector<std::wstring>{L"SetChannelParameters failed!"});

    EXPECT_EQ(channel->SetChannelParameters(nullptr, Bstr(kFdtHartProtocolId).Get(),
                                            Bstr(ChannelDocument(L"PV_Id", L"new")).Get(), &accepted),
              S_OK);
    EXPECT_EQ(accepted, VARIANT_TRUE);
    // One request in total, so the failed attempt above did not ask for a save.
    EXPECT_EQ(m_owner.m_saveRequests, 1);
    EXPECT_EQ(m_owner.m_locks, m_owner.m_unlocks);
    const std::wstring held = ParameterXml(*channel);
    EXPECT_EQ(fixtures::TextAt(held, L"/FDT/*/@fdt:tag"), L"new");
    // The new document had no such attribute, so the call took the tag from it and kept the rest
    // of the held document.
    EXPECT_EQ(fixtures::TextAt(held, L"/FDT/*/@extra"), L"kept");

    m_owner.m_lockAllowed = false;
    EXPECT_EQ(channel->SetChannelParameters(nullptr, Bstr(kFdtHartProtocolId).Get(),
                                            Bstr(ChannelDocument(L"PV_Id", L"x")).Get(), &accepted),
              S_OK);
    EXPECT_EQ(accepted, VARIANT_FALSE);
    // Still the two unlocks of the calls before. An unlock here would release a lock the channel
    // did not get.
    EXPECT_EQ(m_owner.m_unlocks, 2) << "no unlock without a lock";
}

TEST_F(ChannelTest, CommunicationCallsGoToTheCallbackOnlyWhenAllowed) {
    // Without callbacks the requests have nowhere to go: the channel answers S_OK with
    // VARIANT_FALSE and an empty protocol list instead of an error.
    auto bare = Make(1);
    VARIANT_BOOL accepted = VARIANT_TRUE;
    EXPECT_EQ(bare->TransactionRequest(nullptr, nullptr, &accepted), S_OK);
    EXPECT_EQ(accepted, VARIANT_FALSE);
    EXPECT_EQ(bare->Abort(nullptr), S_OK);
    Bstr protocols;
    EXPECT_EQ(bare->GetSupportedProtocols(protocols.Put()), S_OK);
    EXPECT_EQ(protocols.Str(), L"");

    auto channel = MakeHartChannel(1, L"C_Id", true);
    // HART is the one protocol added, so this connect is turned down before it reaches the
    // callback. The list of calls below therefore holds a single connect.
    channel->ConnectRequest(nullptr, nullptr, Bstr(kFdtProfibusProtocolId).Get(), nullptr, &accepted);
    EXPECT_EQ(accepted, VARIANT_FALSE);
    channel->ConnectRequest(nullptr, nullptr, Bstr(L"036d1498-387b-11d4-86e1-00e0987270b9").Get(), nullptr,
                            &accepted);
    EXPECT_EQ(accepted, VARIANT_TRUE);
    // The two overloads belong to different interfaces, and the callback tells them apart as
    // "subtopology scan" and "scan".
    channel->ScanRequest(nullptr, &accepted);
    channel->ScanRequest(nullptr, nullptr, &accepted);
    channel->CancelAction(nullptr, &accepted);
    channel->Abort(nullptr);
    EXPECT_EQ(m_callbacks.m_calls,
              (std::vector<std::wstring>{L"connect 036d1498-387b-11d4-86e1-00e0987270b9 #42",
                                         L"subtopology scan #42", L"scan #42", L"cancel #42", L"abort #42"}));

    // The channel has callbacks, yet a status that refuses a method makes that method answer
    // VARIANT_FALSE. The conditions are named per method, so each is refused by itself.
    m_owner.m_status.Refuse(EDTMCondition::IFdtCommunication_TransactionRequest);
    m_owner.m_status.Refuse(EDTMCondition::IFdtCommunication_SequenceBegin);
    channel->TransactionRequest(nullptr, nullptr, &accepted);
    EXPECT_EQ(accepted, VARIANT_FALSE);
    accepted = VARIANT_TRUE;
    EXPECT_EQ(channel->SequenceBegin(nullptr, &accepted), S_OK);
    EXPECT_EQ(accepted, VARIANT_FALSE);

    Bstr failSafe;
    channel->GetFailSafeData(nullptr, failSafe.Put());
    // Fail-safe data is answered with a document that is valid but empty: a root element in the
    // fail-safe namespace with no children.
    XmlDocument empty;
    ASSERT_TRUE(empty.LoadXml(failSafe.Str()));
    EXPECT_EQ(empty.DocumentElement().NamespaceUri(), L"x-schema:FDTFailSafeDataSchema.xml");
    EXPECT_FALSE(empty.DocumentElement().HasChildNodes());
    channel->SetFailSafeData(nullptr, &accepted);
    EXPECT_EQ(accepted, VARIANT_FALSE);
}

// An empty type leaves the BusCategory without any CommunicationTypeEntry. The protocol id is in
// upper case here and in lower case in the tests above, and the channel takes both as its own.
std::wstring ChildDocument(const std::wstring& communicationType) {
    const std::wstring entry =
        communicationType.empty()
            ? L""
            : L"<fdt:CommunicationTypeEntry communicationType='" + communicationType + L"'/>";
    return L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
           L"<fdt:DtmDeviceType><fdt:BusCategories><fdt:BusCategory "
           L"busCategory='036D1498-387B-11D4-86E1-00E0987270B9'>" +
           entry + L"</fdt:BusCategory></fdt:BusCategories></fdt:DtmDeviceType></FDT>";
}

TEST_F(ChannelTest, AChildMustRequireTheChannelsProtocol) {
    auto channel = MakeHartChannel(1, L"C_Id", true);
    // A child with no entry at all is allowed just like one that says "required". One that merely
    // supports the protocol, one without parameters and one the owner does not know are refused.
    const struct {
        std::wstring communicationType;
        bool hasParameters;
        bool known;
        VARIANT_BOOL allowed;
    } cases[] = {
        {L"required", true, true, VARIANT_TRUE},   {L"", true, true, VARIANT_TRUE},
        {L"supported", true, true, VARIANT_FALSE}, {L"required", false, true, VARIANT_FALSE},
        {L"required", true, false, VARIANT_FALSE},
    };
    for (const auto& c : cases) {
        // Removes the child of the case before, without which the last case would find a known
        // child.
        m_owner.m_children.clear();
        if (c.known) {
            auto child = CreateComObject<test::ChildDtm>();
            child->m_document = ChildDocument(c.communicationType);
            child->m_hasParameters = c.hasParameters;
            m_owner.m_children[L"child"] = child;
        }
        VARIANT_BOOL allowed = VARIANT_TRUE;
        EXPECT_EQ(channel->ValidateAddChild(Bstr(L"child").Get(), &allowed), S_OK);
        EXPECT_EQ(allowed, c.allowed) << c.communicationType << c.hasParameters << c.known;
    }
    // The request for the unknown child brought nothing that could be given back, hence the
    // difference of one.
    EXPECT_EQ(m_owner.m_childReleases, m_owner.m_childRequests - 1) << "every child fetched is given back";

    VARIANT_BOOL allowed = VARIANT_TRUE;
    channel->ValidateRemoveChild(Bstr(L"child").Get(), &allowed);
    EXPECT_EQ(allowed, VARIANT_TRUE);
    channel->OnAddChild(Bstr(L"child").Get());
    EXPECT_EQ(m_callbacks.m_calls.back(), L"added child on C_Id");
}

TEST_F(ChannelTest, ChildProxyFetchesOnceAndHandsDocumentsToTheChild) {
    auto child = CreateComObject<test::ChildDtm>();
    child->m_document = L"<FDT/>";
    m_owner.m_children[L"c"] = child;
    { CDTMProxy unused(m_owner, L"c"); }
    // The first proxy did not load its child, so its destructor has nothing to release.
    EXPECT_EQ(m_owner.m_childReleases, 0);
    {
        CDTMProxy proxy(m_owner, L"c");
        proxy.LoadDTM();
        // The second load must reuse the child already fetched; the request count at the end is
        // still 1.
        proxy.LoadDTM();
        proxy.SetParameterDocument(L"<FDT new='1'/>");
        EXPECT_EQ(proxy.GetParameterDocument().DocumentElement().GetAttribute(L"new"), L"1");
        child->m_accepts = false;
        try {
            proxy.SetParameterDocument(L"<FDT/>");
            ADD_FAILURE();
        } catch (const CBaseException& error) {
            // A child that refuses the document turns into an exception with this code, not into a
            // silent loss of the change.
            EXPECT_EQ(error.GetCode(), 541);
        }
    }
    // Counted after the inner block, because the proxy gives its child back when it is destroyed
    // there.
    EXPECT_EQ(m_owner.m_childRequests, 1);
    EXPECT_EQ(m_owner.m_childReleases, 1);
}

TEST_F(ChannelTest, ChildrenAddressesAreSetByTheCallback) {
    auto channel = MakeHartChannel(1, L"C_Id", true);
    // The addresses sent are 1, 2 and 3 and all come back as 9, so the values in the answer are
    // the callback's and not those sent.
    const std::wstring list =
        L"<FDT><DeviceList><Device address='1'/><Device address='2'/><Device address='3'/>"
        L"</DeviceList></FDT>";
    Bstr result;
    EXPECT_EQ(channel->SetChildrenAddresses(Bstr(list).Get(), result.Put()), S_OK);
    XmlDocument answer;
    ASSERT_TRUE(answer.LoadXml(result.Str()));
    const XmlNodeList devices = answer.SelectNodes(L"//Device");
    ASSERT_EQ(devices.Length(), 3u);
    for (const XmlNode& device : devices)
        EXPECT_EQ(device.GetAttribute(L"address"), L"9");

    auto bare = Make(1);
    // The result still holds the list from the call before, so the empty text shows that it was
    // replaced.
    EXPECT_EQ(bare->SetChildrenAddresses(Bstr(list).Get(), result.Put()), S_OK);
    EXPECT_EQ(result.Str(), L"");

    // A list that was never given a document throws instead of returning an empty text.
    CDtmDeviceList empty;
    EXPECT_THROW(empty.GetXML(), CBaseException);
}

TEST_F(ChannelTest, ADetachedChannelFailsWithoutTouchingItsOwner) {
    auto channel = MakeHartChannel(1, L"C_Id", true);
    // Taken after the setup, so that only calls made once the channel is detached can change the
    // counts.
    const auto calls = m_callbacks.m_calls.size();
    const int locks = m_owner.m_locks;
    // From here on the channel must not use its plain owner pointer, as an owner may be gone while
    // clients still hold the channel. Every call checked below answers RPC_E_DISCONNECTED, and out
    // parameters are still set to null or VARIANT_FALSE.
    channel->DetachOwner();
    Bstr text(L"stale");
    EXPECT_EQ(channel->GetParameterXML(text.Put()), RPC_E_DISCONNECTED);
    EXPECT_TRUE(text.IsNull());
    VARIANT_BOOL accepted = VARIANT_TRUE;
    EXPECT_EQ(channel->SetChannelParameters(nullptr, nullptr, nullptr, &accepted), RPC_E_DISCONNECTED);
    EXPECT_EQ(accepted, VARIANT_FALSE);
    EXPECT_EQ(channel->TransactionRequest(nullptr, nullptr, &accepted), RPC_E_DISCONNECTED);
    EXPECT_EQ(channel->SetChannelTag(Bstr(L"t").Get()), RPC_E_DISCONNECTED);
    EXPECT_EQ(m_owner.m_locks, locks);
    EXPECT_EQ(m_callbacks.m_calls.size(), calls);
    EXPECT_TRUE(m_owner.m_errors.empty());
}

} // namespace

namespace {

// A single-threaded apartment of its own: builds its objects there, registers
// them in the global interface table and serves calls until it ends.
class ApartmentThread {
public:
    // Returns once the object is registered, so Get can be used straight away. The create function
    // runs on the new thread while the caller waits, which lets it use the caller's locals by
    // reference.
    explicit ApartmentThread(std::function<ComPtr<IUnknown>()> create) {
        m_thread = StartThread(
            [this, create] {
                CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
                {
                    // This reference ends with the block. From then on the registration in the
                    // table keeps the object alive until it is revoked.
                    const ComPtr<IUnknown> object = create();
                    GetGlobalInterfaceTable().RegisterInterfaceInGlobal(object.Get(), IID_IUnknown,
                                                                        &m_cookie);
                }
                // Signalled only after the cookie has been written, as the creating thread reads
                // it once the wait is over.
                SetEvent(m_ready);
                MSG message;
                // Calls from other apartments reach a single-threaded one as messages, so without
                // this loop every proxy call would hang. WM_QUIT gives 0 and an error gives -1,
                // and both end the loop.
                while (GetMessage(&message, nullptr, 0, 0) > 0)
                    DispatchMessage(&message);
                // Done on this thread and before CoUninitialize, so the object is released while
                // its apartment still exists.
                GetGlobalInterfaceTable().RevokeInterfaceFromGlobal(m_cookie);
                CoUninitialize();
                return DWORD{0};
            },
            &m_threadId);
        WaitForSingleObject(m_ready, INFINITE);
    }
    ~ApartmentThread() {
        PostThreadMessage(m_threadId, WM_QUIT, 0, 0);
        // The thread uses the members until it ends, so the handles may be closed only after this
        // wait. In the tests the proxies are declared after the apartment and are therefore
        // released first, while it still handles calls.
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        CloseHandle(m_ready);
    }
    // The running thread holds this object's address, so a copy would share its handles and close
    // them twice.
    ApartmentThread(const ApartmentThread&) = delete;
    ApartmentThread& operator=(const ApartmentThread&) = delete;

    DWORD ThreadId() const { return m_threadId; }
    // The object as the calling thread may use it.
    template <class Interface> ComPtr<Interface> Get() const {
        // The object is registered as IUnknown, and the table queries it for the interface asked
        // for. A caller in another apartment receives a proxy.
        ComPtr<Interface> result;
        EXPECT_EQ(
            GetGlobalInterfaceTable().GetInterfaceFromGlobal(m_cookie, IidOf<Interface>(), result.PutVoid()),
            S_OK);
        return result;
    }

private:
    // A manual-reset event that starts unset. Like the other members it is initialised before the
    // constructor's body starts the thread, so nothing the thread writes is overwritten.
    HANDLE m_ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    DWORD m_cookie = 0;
};

TEST_F(ChannelTest, EveryChannelInterfaceCrossesApartmentsThroughItsProxy) {
    // Kept for comparing addresses only. It holds no reference and is not used for calls from this
    // thread.
    CChannel* raw = nullptr;
    const ApartmentThread apartment([&] {
        auto channel = MakeHartChannel(CChannel::kCommunicationWithSubTopology, L"PV_Id", true);
        raw = channel.Get();
        // The channel has several interfaces that each derive from IUnknown, so one of them has to
        // be named for the conversion to be unambiguous.
        return ComPtr<IUnknown>(static_cast<IFdtChannel*>(channel.Get()));
    });
    const auto configuration = apartment.Get<IChannelConfiguration>();
    const auto fdtChannel = apartment.Get<IFdtChannel>();
    const auto subTopology = apartment.Get<IFdtChannelSubTopology>();
    const auto subTopology2 = apartment.Get<IFdtChannelSubTopology2>();
    const auto scan = apartment.Get<IFdtChannelScan>();
    const auto communication = apartment.Get<IFdtCommunication>();
    const auto functionBlocks = apartment.Get<IFdtFunctionBlockData>();
    // Proxies, not the object: a call from here must not run on this thread.
    EXPECT_NE(static_cast<void*>(configuration.Get()),
              static_cast<void*>(static_cast<IChannelConfiguration*>(raw)));
    EXPECT_NE(static_cast<void*>(fdtChannel.Get()), static_cast<void*>(static_cast<IFdtChannel*>(raw)));
    EXPECT_NE(static_cast<void*>(subTopology.Get()),
              static_cast<void*>(static_cast<IFdtChannelSubTopology*>(raw)));
    EXPECT_NE(static_cast<void*>(subTopology2.Get()),
              static_cast<void*>(static_cast<IFdtChannelSubTopology2*>(raw)));
    EXPECT_NE(static_cast<void*>(scan.Get()), static_cast<void*>(static_cast<IFdtChannelScan*>(raw)));
    EXPECT_NE(static_cast<void*>(functionBlocks.Get()),
              static_cast<void*>(static_cast<IFdtFunctionBlockData*>(raw)));

    LONG kind = 0;
    EXPECT_EQ(configuration->GetChannelKind(&kind), S_OK);
    EXPECT_EQ(kind, CChannel::kCommunicationWithSubTopology);
    Bstr path;
    EXPECT_EQ(fdtChannel->GetChannelPath(path.Put()), S_OK);
    VARIANT_BOOL accepted = VARIANT_FALSE;
    subTopology->ScanRequest(Bstr(L"<scan/>").Get(), &accepted);
    scan->CancelAction(Bstr(L"id").Get(), &accepted);
    communication->TransactionRequest(Bstr(L"id").Get(), Bstr(L"<t/>").Get(), &accepted);
    Bstr addresses, failSafe;
    subTopology2->SetChildrenAddresses(Bstr(L"<FDT/>").Get(), addresses.Put());
    functionBlocks->GetFailSafeData(Bstr(L"<r/>").Get(), failSafe.Put());
    // The number is checked first, since the loop below would pass over an empty list without a
    // word. The proxy calls return after the work is done, so the list can be read here.
    ASSERT_EQ(m_callbacks.m_threads.size(), 3u);
    for (const DWORD thread : m_callbacks.m_threads)
        EXPECT_EQ(thread, apartment.ThreadId());
}

TEST_F(ChannelTest, AChildsParameterInterfaceCrossesApartmentsThroughItsProxy) {
    test::ChildDtm* raw = nullptr;
    const ApartmentThread apartment([&] {
        auto child = CreateComObject<test::ChildDtm>();
        child->m_document = L"<FDT/>";
        // As in the test above, the address is only compared with the proxy's; the call itself
        // goes through the interface from the table.
        raw = child.Get();
        return ComPtr<IUnknown>(static_cast<IDtmParameter*>(child.Get()));
    });
    const auto parameters = apartment.Get<IDtmParameter>();
    EXPECT_NE(static_cast<void*>(parameters.Get()), static_cast<void*>(static_cast<IDtmParameter*>(raw)));
    Bstr text;
    EXPECT_EQ(parameters->GetParameters(Bstr(L"FDT").Get(), text.Put()), S_OK);
    EXPECT_EQ(text.Str(), L"<FDT/>");
}

} // namespace
