// What a misbehaving frame hands the transmitter's DTM: parameter documents
// with bus information the DTM cannot use, and saved data sets that are cut,
// bit-flipped or read through a failing stream.
#include "TransmitterCoreOnFrame.h"

#include "fixtures/ScriptedStream.h"
#include "framework/dtmdata/PersistenceManager.h"
#include "framework/foundation/StreamWrapper.h"
#include "platform/com/PersistStreamInit.h"
#include "platform/com/Stream.h"
#include "platform/fdt/IDtmChannel.h"
#include "platform/fdt/IDtmParameter.h"
#include "platform/satellite/IChannelConfiguration.h"
#include "platform/satellite/IChannelDictionary.h"
#include "platform/xml/XmlEscape.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>

namespace {
constexpr const wchar_t* kEngineering =
    L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml'><OperationState operationPhase='engineering'/></FDT>";

std::wstring ParameterDocument(const std::wstring& tag, const std::wstring& busInformation) {
    return L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
           L"<DtmDevice fdt:tag='" +
           tag + L"'>" + busInformation + L"</DtmDevice></FDT>";
}

std::wstring Address(const std::wstring& address) {
    return L"<BusInformation><SlaveAddress slaveAddress='" + address + L"'/></BusInformation>";
}

ComPtr<IStream> StreamOf(const std::vector<BYTE>& bytes) {
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateMemoryStream(stream.Put()), S_OK);
    EXPECT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
    EXPECT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), S_OK);
    return stream;
}

// Where the text starts among the stream's UTF-16 texts (low byte first); the size when it is not there.
std::size_t Utf16Offset(const std::vector<BYTE>& bytes, std::wstring_view text) {
    std::vector<BYTE> units;
    for (const wchar_t c : text) {
        units.push_back(static_cast<BYTE>(c & 0xFF));
        units.push_back(static_cast<BYTE>((c >> 8) & 0xFF));
    }
    return static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), units.begin(), units.end()) -
                                    bytes.begin());
}

class HostileFrame : public test::TransmitterCoreOnFrame {
protected:
    std::wstring SetParameters(const std::wstring& document) {
        std::wstring answer;
        OnFrame([&] {
            VARIANT_BOOL result = 7;
            const HRESULT hr =
                m_dtm.As<IDtmParameter>()->SetParameters(nullptr, Bstr(document).Get(), &result);
            answer = FAILED(hr) ? L"fails" : result == VARIANT_TRUE ? L"TRUE" : L"FALSE";
        });
        return answer;
    }
    std::wstring GetParameters() {
        std::wstring answer;
        OnFrame([&] {
            Bstr text;
            const HRESULT hr = m_dtm.As<IDtmParameter>()->GetParameters(nullptr, text.Put());
            answer = FAILED(hr) ? L"fails" : text.IsNull() ? L"<null>" : text.Str();
        });
        return answer;
    }
    std::vector<BYTE> SavedDataSet() {
        std::vector<BYTE> bytes;
        OnFrame([&] { bytes = SavedBytes(*m_dtm.As<IPersistStreamInit>().Get()); });
        return bytes;
    }
    // The first channel of the DTM, configured as the DTM's own code configures it; null when there is none.
    static ComPtr<IChannelConfiguration> FirstChannel(IDtm& dtm) {
        ComPtr<IUnknown> collection;
        ComPtr<IUnknown> item;
        const auto channels = ComPtr<IDtm>(&dtm).As<IDtmChannel>();
        if (!channels || FAILED(channels->GetChannels(collection.Put())) || !collection)
            return nullptr;
        const auto dictionary = collection.As<IChannelDictionary>();
        if (!dictionary || FAILED(dictionary->GetItem(Variant(LONG{1}), item.Put())) || !item)
            return nullptr;
        return item.As<IChannelConfiguration>();
    }
    static std::wstring FirstChannelTag(IDtm& dtm) {
        const ComPtr<IChannelConfiguration> channel = FirstChannel(dtm);
        Bstr tag;
        return channel && SUCCEEDED(channel->GetChannelTag(tag.Put())) ? tag.Str() : L"<no channel>";
    }
    // Runs `work` on the frame's thread with DTMs made from the product's
    // parts beside the test's own; `next` makes another (the last one goes
    // then). All are let go of after the work, each waited for (bounded).
    void WithFreshDtms(const std::function<void(const std::function<test::TestDTMCore&()>& next)>& work) {
        std::vector<std::shared_ptr<std::atomic<bool>>> destroyed;
        OnFrame([&] {
            ComPtr<test::TestDTMCore> current;
            const auto next = [&]() -> test::TestDTMCore& {
                if (current)
                    current->Core().ReleaseSelfReference();
                destroyed.push_back(std::make_shared<std::atomic<bool>>(false));
                current = CreateComObject<test::TestDTMCore>(Parts(), destroyed.back());
                if (!current)
                    throw std::runtime_error("no DTM");
                return *current.Get();
            };
            work(next);
            if (current)
                current->Core().ReleaseSelfReference();
        });
        for (const auto& flag : destroyed) {
            for (int round = 0; round < 500 && !*flag; ++round) {
                OnFrame([] {});
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_TRUE(*flag);
        }
    }
};

TEST_F(HostileFrame, ABusInformationTheDtmCannotUseTakesOverNeitherTagNorAddress) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(SetParameters(ParameterDocument(L"PT-1", Address(L"3"))), L"TRUE");
    const std::wstring before = GetParameters();
    const struct {
        const char* name;
        std::wstring busInformation;
    } cases[] = {
        {"beyond a byte", Address(L"300")},
        {"negative", Address(L"-1")},
        {"no number", Address(L"3a")},
        {"empty", Address(L"")},
        {"far too large", Address(L"99999999999999999999")},
        {"no slave address", L"<BusInformation/>"},
        {"no attribute", L"<BusInformation><SlaveAddress/></BusInformation>"},
        {"no bus information", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetParameters(ParameterDocument(L"PT-2", c.busInformation)), L"FALSE") << c.name;
        EXPECT_TRUE(GetParameters() == before) << c.name;
    }
    // Still open to a usable document, and its address reaches the connect.
    EXPECT_EQ(SetParameters(ParameterDocument(L"PT-2", Address(L"5"))), L"TRUE");
    EXPECT_NE(GetParameters().find(L"slaveAddress=\"5\""), std::wstring::npos);
    EXPECT_EQ(SetCommunication(), L"TRUE");
}

// Earlier versions took slave addresses up to 255. Such a data set loads and
// saves back as it was, and the frame reads the address as stored; but no
// connection is made with it, since the wire would carry another device's
// address, and the frame is told why.
TEST_F(HostileFrame, AStoredAddressNoConnectionCanSendLoadsButNeverConnects) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(SetParameters(ParameterDocument(L"PT-1", Address(L"10"))), L"TRUE");
    std::vector<BYTE> saved = SavedDataSet();
    const auto utf16 = [](std::u16string_view text) {
        std::vector<BYTE> bytes;
        for (const char16_t unit : text) {
            bytes.push_back(static_cast<BYTE>(unit & 0xFF));
            bytes.push_back(static_cast<BYTE>(unit >> 8));
        }
        return bytes;
    };
    const std::vector<BYTE> ten = utf16(u"slaveAddress=\"10\""), stored = utf16(u"slaveAddress=\"64\"");
    const auto at = std::search(saved.begin(), saved.end(), ten.begin(), ten.end());
    ASSERT_NE(at, saved.end());
    std::copy(stored.begin(), stored.end(), at);
    const std::size_t connects = m_frame->Calls().size();
    WithFreshDtms([&](const auto& next) {
        test::TestDTMCore& dtm = next();
        ASSERT_EQ(dtm.Load(StreamOf(saved).Get()), S_OK);
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(dtm.Environment(Bstr(L"TAG").Get(), m_frame->GetContainer().Get(), &result), S_OK);
        EXPECT_EQ(dtm.Config(Bstr(test::kUserInformation).Get(), &result), S_OK);
        EXPECT_EQ(result, VARIANT_TRUE);
        Bstr parameters;
        EXPECT_EQ(
            ComPtr<test::TestDTMCore>(&dtm).As<IDtmParameter>()->GetParameters(nullptr, parameters.Put()),
            S_OK);
        EXPECT_NE(parameters.Str().find(L"slaveAddress=\"64\""), std::wstring::npos) << parameters.Str();
        EXPECT_EQ(dtm.SetCommunication(m_frame->GetCommunication().Get(), &result), S_OK);
        EXPECT_EQ(result, VARIANT_FALSE);
        EXPECT_EQ(SavedBytes(*ComPtr<test::TestDTMCore>(&dtm).As<IPersistStreamInit>().Get()), saved);
    });
    EXPECT_EQ(m_frame->Calls().size(), connects);
    const std::vector<fixtures::FrameEvent> told = m_frame->Events(L"OnErrorMessage");
    ASSERT_FALSE(told.empty());
    EXPECT_NE(told.back().second.find(
                  L"slaveAddress=\"64\"; a HART polling address is a whole number from 0 to 63"),
              std::wstring::npos)
        << told.back().second;
}

TEST_F(HostileFrame, ADtmWhoseFirstLoadFailedStartsAsANewOneAndSavesWhatANewOneSaves) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<BYTE> saved = SavedDataSet();
    WithFreshDtms([&](const auto& next) {
        test::TestDTMCore& fresh = next();
        const ComPtr<IPersistStreamInit> persist = ComPtr<test::TestDTMCore>(&fresh).As<IPersistStreamInit>();
        // Cut behind the device type: the DTM was set up for it when the cut showed.
        const std::vector<BYTE> cut(saved.begin(),
                                    saved.begin() + static_cast<std::ptrdiff_t>(saved.size() / 2));
        ASSERT_EQ(persist->Load(StreamOf(cut).Get()), E_FAIL);
        ASSERT_EQ(persist->InitNew(), S_OK);
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(fresh.Environment(Bstr(L"TAG").Get(), m_frame->GetContainer().Get(), &result), S_OK);
        EXPECT_EQ(result, VARIANT_TRUE);
        EXPECT_EQ(fresh.InitNew(Bstr(test::CoreDeviceType(test::kTransmitter)).Get(), &result), S_OK);
        EXPECT_EQ(result, VARIANT_TRUE);
        EXPECT_EQ(fresh.Config(Bstr(test::kUserInformation).Get(), &result), S_OK);
        EXPECT_EQ(result, VARIANT_TRUE);
        EXPECT_EQ(SavedBytes(*persist.Get()), saved);
    });
}

TEST_F(HostileFrame, AFlippedBitOrAFailingStreamLoadsOrFailsAndTheTrueDataSetStillLoads) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<BYTE> saved = SavedDataSet();
    WithFreshDtms([&](const auto& next) {
        test::TestDTMCore* dtm = &next();
        const auto load = [&](IStream* stream) { return dtm->Load(stream); };
        // Spread over header, device type, states, repository and object texts.
        for (std::size_t at = 0; at < saved.size(); at += saved.size() / 24 + 1) {
            for (const BYTE bit : {BYTE{0x01}, BYTE{0x40}}) {
                std::vector<BYTE> flipped = saved;
                flipped[at] ^= bit;
                const HRESULT hr = load(StreamOf(flipped).Get());
                ASSERT_TRUE(hr == S_OK || hr == E_FAIL) << at;
                if (hr == S_OK)
                    dtm = &next(); // a loaded DTM takes no other data set
            }
        }
        const auto scripted = [&](auto script) {
            const ComPtr<test::ScriptedStream> stream = CreateComObject<test::ScriptedStream>(saved);
            script(*stream.Get());
            return load(stream.Get());
        };
        EXPECT_EQ(scripted([](test::ScriptedStream& s) { s.m_readResult = E_FAIL; }), E_FAIL);
        EXPECT_EQ(scripted([](test::ScriptedStream& s) { s.m_seekResult = STG_E_INVALIDFUNCTION; }), E_FAIL);
        EXPECT_EQ(scripted([&](test::ScriptedStream& s) {
                      s.m_bytes.resize(saved.size() - 3);
                      s.m_shortReadsSucceed = true;
                  }),
                  E_FAIL);
        EXPECT_EQ(dtm->Core().GetState(), EDTMState::Up);
        EXPECT_EQ(load(StreamOf(saved).Get()), S_OK);
        EXPECT_EQ(dtm->Core().GetState(), EDTMState::ExistingCreated);
    });
}

// A data set the DTM refuses, whatever the cause and wherever it is damaged,
// leaves every object of the DTM as it was: one as made stays so (also after
// its set-up for the refused set's device type) and then takes a good data
// set as a fresh DTM does; one that holds a data set keeps it.
TEST_F(HostileFrame, ARefusedLoadLeavesEveryObjectOfTheDtmAsItWas) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(SetParameters(ParameterDocument(L"PT-A", Address(L"3"))), L"TRUE");
    const std::vector<BYTE> a = SavedDataSet();
    ASSERT_EQ(SetParameters(ParameterDocument(L"PT-B", Address(L"5"))), L"TRUE");
    const std::vector<BYTE> b = SavedDataSet();
    // B cut, flipped or failing to read at each 1/16 of its length: header,
    // device type, states, repository and object texts, most of them values.
    struct Damaged {
        std::string name;
        std::function<ComPtr<IStream>()> stream;
    };
    std::vector<Damaged> damaged;
    constexpr std::size_t kParts = 16;
    for (std::size_t part = 1; part < kParts; ++part) {
        const std::size_t at = b.size() * part / kParts;
        const std::string where = " at " + std::to_string(at);
        damaged.push_back({"cut" + where, [&b, at] {
                               return StreamOf({b.begin(), b.begin() + static_cast<std::ptrdiff_t>(at)});
                           }});
        for (const BYTE bit : {BYTE{0x01}, BYTE{0x40}})
            damaged.push_back({"bit " + std::to_string(bit) + where, [&b, at, bit] {
                                   std::vector<BYTE> flipped = b;
                                   flipped[at] ^= bit;
                                   return StreamOf(flipped);
                               }});
        damaged.push_back({"read fails" + where, [&b, at] {
                               const ComPtr<test::ScriptedStream> stream =
                                   CreateComObject<test::ScriptedStream>(b);
                               stream->m_readsFailFrom = at;
                               return stream.As<IStream>();
                           }});
    }
    // What a frame and the stored data set show of a DTM, in any state.
    struct Observed {
        std::vector<BYTE> saved;
        std::wstring parameters;
        HRESULT dirty = E_FAIL;
        EDTMState state = EDTMState::Zombie;
        LONG channels = -1;
        std::wstring functions;
        std::wstring firstChannelTag;
        bool operator==(const Observed&) const = default;
    };
    const auto observe = [](IDtm& dtm, CDTMCoreImpl& core) {
        Observed seen;
        ComPtr<IStream> stream;
        EXPECT_EQ(CreateMemoryStream(stream.Put()), S_OK);
        core.GetPersistenceManager().Save(stream.Get(), false);
        EXPECT_EQ(GetMemoryStreamBytes(stream.Get(), seen.saved), S_OK);
        Bstr parameters;
        seen.parameters =
            SUCCEEDED(ComPtr<IDtm>(&dtm).As<IDtmParameter>()->GetParameters(nullptr, parameters.Put()))
                ? std::wstring(parameters.Str())
                : L"fails";
        seen.dirty = ComPtr<IDtm>(&dtm).As<IPersistStreamInit>()->IsDirty();
        seen.state = core.GetState();
        if (const ComPtr<IChannelDictionary> channels = core.GetChannelDictionary()) {
            EXPECT_EQ(channels->GetCount(&seen.channels), S_OK);
        }
        Bstr functions;
        seen.functions = SUCCEEDED(dtm.GetFunctions(Bstr(kEngineering).Get(), functions.Put()))
                             ? std::wstring(functions.IsNull() ? L"<null>" : functions.Str())
                             : L"fails";
        seen.firstChannelTag = FirstChannelTag(dtm);
        return seen;
    };
    WithFreshDtms([&](const auto& next) {
        test::TestDTMCore* dtm = &next();
        const Observed asMade = observe(*dtm, dtm->Core());
        int refused = 0;
        for (const Damaged& load : damaged) {
            SCOPED_TRACE(load.name);
            const LogCapture capture;
            if (dtm->Load(load.stream().Get()) == S_OK) {
                dtm = &next(); // a flip its parameters take; a loaded DTM takes no other data set
                continue;
            }
            ++refused;
            EXPECT_TRUE(observe(*dtm, dtm->Core()) == asMade);
            // One refusal, which the undone set-up adds nothing to.
            EXPECT_EQ(std::ranges::count_if(capture.Records(),
                                            [](const LogCapture::Record& record) {
                                                return record.level == LogLevel::Error &&
                                                       record.message.starts_with(L"CPersistenceManager::");
                                            }),
                      1);
        }
        EXPECT_GE(refused, static_cast<int>(2 * (kParts - 1)));
        const auto started = [&](test::TestDTMCore& started) {
            EXPECT_EQ(started.Load(StreamOf(a).Get()), S_OK);
            VARIANT_BOOL result = VARIANT_FALSE;
            EXPECT_EQ(started.Environment(Bstr(L"TAG").Get(), m_frame->GetContainer().Get(), &result), S_OK);
            EXPECT_EQ(started.Config(Bstr(test::kUserInformation).Get(), &result), S_OK);
            return observe(started, started.Core());
        };
        const Observed afterRefusals = started(*dtm);
        EXPECT_EQ(afterRefusals.saved, a);
        const Observed fresh = started(next());
        EXPECT_EQ(afterRefusals.functions, fresh.functions);
        EXPECT_EQ(afterRefusals.firstChannelTag, fresh.firstChannelTag);
        EXPECT_TRUE(afterRefusals == fresh);
    });
    OnFrame([&] {
        const Observed holding = observe(*m_dtm.Get(), *m_core);
        for (const std::vector<BYTE>& other : {a, std::vector<BYTE>(b.begin(), b.end() - 8)}) {
            EXPECT_EQ(m_dtm.As<IPersistStreamInit>()->Load(StreamOf(other).Get()), E_FAIL);
            EXPECT_TRUE(observe(*m_dtm.Get(), *m_core) == holding);
        }
    });
}

// A data set far beyond what the DTM reads is refused by the count of the
// text that goes beyond: none of that text is read, and the DTM then takes the
// true data set as a fresh one does. The device-model text gets more online
// data: 64 MB (256 MB of text), or as much as makes it as long as the longest
// text the DTM reads, which the data set's other texts push past what the
// DTM reads of one data set.
TEST_F(HostileFrame, ADataSetFarBeyondWhatTheDtmReadsIsRefusedBeforeItsLongTextIsRead) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<BYTE> saved = SavedDataSet();
    const std::size_t model = Utf16Offset(saved, L"<?xml version=\"1.0\"?>\n<DeviceModel");
    const std::size_t onlineEnd = Utf16Offset(saved, L"</OnlineData>");
    ASSERT_LT(model, onlineEnd);
    ASSERT_LT(onlineEnd, saved.size());
    DWORD modelBytes = 0;
    std::memcpy(&modelBytes, &saved[model - 4], sizeof modelBytes);
    const struct {
        const char* name;
        std::size_t moreDigits;
        std::wstring told;
    } cases[] = {
        {"64 MB more", 2 * 64 * 1024 * 1024, L" bytes is longer than the longest the DTM reads"},
        {"as long as the longest text", (CStreamWrapper::kMaxTextBytes - modelBytes) / 2,
         L" bytes ends beyond the " + std::to_wstring(CStreamWrapper::kMaxTextBytes) +
             L" bytes the DTM reads of a data set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> longer = saved;
        const DWORD count = modelBytes + static_cast<DWORD>(2 * c.moreDigits);
        std::memcpy(&longer[model - 4], &count, sizeof count);
        const auto far = [&] {
            const ComPtr<test::ScriptedStream> stream = CreateComObject<test::ScriptedStream>(longer);
            stream->m_run = test::ScriptedStream::Run{onlineEnd, {'0', 0}, c.moreDigits};
            return stream;
        };
        WithFreshDtms([&](const auto& next) {
            test::TestDTMCore& dtm = next();
            const ComPtr<test::ScriptedStream> stream = far();
            const LogCapture capture;
            EXPECT_EQ(dtm.Load(stream.Get()), E_FAIL);
            EXPECT_LT(stream->m_bytesRead, saved.size());
            EXPECT_TRUE(capture.Contains(std::to_wstring(count) + c.told)) << WideToUtf8(capture.Text());
            EXPECT_EQ(dtm.Core().GetState(), EDTMState::Up);

            ASSERT_EQ(dtm.Load(StreamOf(saved).Get()), S_OK);
            VARIANT_BOOL result = VARIANT_FALSE;
            EXPECT_EQ(dtm.Environment(Bstr(L"TAG").Get(), m_frame->GetContainer().Get(), &result), S_OK);
            EXPECT_EQ(dtm.Config(Bstr(test::kUserInformation).Get(), &result), S_OK);
            EXPECT_EQ(SavedBytes(*ComPtr<test::TestDTMCore>(&dtm).As<IPersistStreamInit>().Get()), saved);
        });
        const std::wstring parameters = GetParameters();
        OnFrame([&] { EXPECT_EQ(m_dtm.As<IPersistStreamInit>()->Load(far().Get()), E_FAIL); });
        EXPECT_EQ(SavedDataSet(), saved);
        EXPECT_EQ(GetParameters(), parameters);
    }
}

// Every DTM builds its channels from the same texts, which the process reads
// once; a channel's tag still comes from the data set its own DTM loaded.
TEST_F(HostileFrame, EachLoadedDtmHasTheChannelTagsOfItsOwnDataSet) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<BYTE> plain = SavedDataSet();
    std::wstring builtTag;
    OnFrame([&] {
        builtTag = FirstChannelTag(*m_dtm.Get());
        const ComPtr<IChannelConfiguration> channel = FirstChannel(*m_dtm.Get());
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->SetChannelTag(Bstr(L"Renamed").Get()), S_OK);
    });
    ASSERT_NE(builtTag, L"<no channel>");
    ASSERT_NE(builtTag, L"Renamed");
    const std::vector<BYTE> renamed = SavedDataSet();
    WithFreshDtms([&](const auto& next) {
        for (const auto& [bytes, tag] :
             {std::pair{&renamed, L"Renamed"}, {&plain, builtTag.c_str()}, {&renamed, L"Renamed"}}) {
            test::TestDTMCore& dtm = next();
            ASSERT_EQ(dtm.Load(StreamOf(*bytes).Get()), S_OK);
            VARIANT_BOOL result = VARIANT_FALSE;
            EXPECT_EQ(dtm.Environment(Bstr(L"TAG").Get(), m_frame->GetContainer().Get(), &result), S_OK);
            EXPECT_EQ(FirstChannelTag(dtm), tag);
        }
    });
}

// A tag the frame chose comes back from the saved data set as it was, also
// one that is itself written as a stored text would be.
TEST_F(HostileFrame, ATagComesBackFromTheSavedDataSetAsTheFrameGaveIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::wstring tags[] = {L"<StringObject>PT-1</StringObject>",
                                 L"<a><StringObject/></a>",
                                 L"<StringObject>&lt;</StringObject>",
                                 L"a < b & \"c\"",
                                 L"PT-<2>",
                                 L" <StringObject>PT-3</StringObject>\n",
                                 L"\tPT\r\n-4 ",
                                 L"\U0001F600 <StringObject xml:space='preserve'> x </StringObject>\r",
                                 L"  ",
                                 L"\U00010000&\U0010FFFD"};
    std::vector<std::vector<BYTE>> saved;
    for (const std::wstring& tag : tags) {
        ASSERT_EQ(SetParameters(ParameterDocument(EscapeXmlAttribute(tag), Address(L"3"))), L"TRUE");
        saved.push_back(SavedDataSet());
    }
    WithFreshDtms([&](const auto& next) {
        for (std::size_t i = 0; i < saved.size(); ++i) {
            test::TestDTMCore& dtm = next();
            ASSERT_EQ(dtm.Load(StreamOf(saved[i]).Get()), S_OK);
            VARIANT_BOOL result = VARIANT_FALSE;
            EXPECT_EQ(dtm.Environment(Bstr(L"TAG").Get(), m_frame->GetContainer().Get(), &result), S_OK);
            EXPECT_EQ(dtm.Config(Bstr(test::kUserInformation).Get(), &result), S_OK);
            EXPECT_TRUE(SavedBytes(*ComPtr<test::TestDTMCore>(&dtm).As<IPersistStreamInit>().Get()) ==
                        saved[i])
                << i;
            Bstr parameters;
            ASSERT_EQ(
                ComPtr<test::TestDTMCore>(&dtm).As<IDtmParameter>()->GetParameters(nullptr, parameters.Put()),
                S_OK);
            EXPECT_NE(std::wstring(parameters.Str()).find(EscapeXmlAttribute(tags[i])), std::wstring::npos)
                << parameters.Str();
        }
    });
}

// A saved tag damaged into a character that XML cannot carry is refused with
// the data set: taken, it made every parameter document the frame asked for
// afterwards come back empty.
TEST_F(HostileFrame, ASavedTagXmlCannotCarryIsRefusedWithTheDataSet) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(SetParameters(ParameterDocument(L"PT-ZZ", Address(L"3"))), L"TRUE");
    const std::vector<BYTE> saved = SavedDataSet();
    const std::vector<BYTE> tag = {'P', 0, 'T', 0, '-', 0, 'Z', 0, 'Z', 0};
    const auto found = std::search(saved.begin(), saved.end(), tag.begin(), tag.end());
    ASSERT_NE(found, saved.end());
    const auto lastZ = static_cast<std::size_t>(found - saved.begin()) + 8;
    // The last unit of the tag as stored (UTF-16, low byte first), and whether the data set loads.
    const std::tuple<BYTE, BYTE, HRESULT> units[] = {
        {'Z', 0, S_OK}, {0x01, 0, E_FAIL}, {0, 0, E_FAIL}, {0xFE, 0xFF, E_FAIL}, {0x0D, 0, S_OK}};
    WithFreshDtms([&](const auto& next) {
        for (const auto& [low, high, loads] : units) {
            std::vector<BYTE> bytes = saved;
            bytes[lastZ] = low;
            bytes[lastZ + 1] = high;
            test::TestDTMCore& dtm = next();
            EXPECT_EQ(dtm.Load(StreamOf(bytes).Get()), loads) << int(low);
            if (loads != S_OK)
                continue;
            VARIANT_BOOL result = VARIANT_FALSE;
            EXPECT_EQ(dtm.Environment(Bstr(L"TAG").Get(), m_frame->GetContainer().Get(), &result), S_OK);
            EXPECT_EQ(dtm.Config(Bstr(test::kUserInformation).Get(), &result), S_OK);
            Bstr parameters;
            ASSERT_EQ(
                ComPtr<test::TestDTMCore>(&dtm).As<IDtmParameter>()->GetParameters(nullptr, parameters.Put()),
                S_OK);
            const std::wstring expected =
                L"fdt:tag=\"PT-Z" + EscapeXmlAttribute(std::wstring(1, low)) + L"\"";
            EXPECT_NE(std::wstring(parameters.Str()).find(expected), std::wstring::npos) << parameters.Str();
        }
    });
}

// A saved data set cut at each 1/32 of its length, or with the byte there
// flipped in bit 0 or bit 6, each loaded into a fresh DTM: a cut is refused,
// a flip is refused for the structure it breaks or loads; a flip inside the
// device model's values is another valid data set, which the DTM saves back
// unchanged.
TEST_F(HostileFrame, ADamagedDataSetIsRefusedForItsStructureAndAFlippedValueSavesBackToItself) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<BYTE> saved = SavedDataSet();
    ASSERT_GT(saved.size(), 4096u);
    const std::size_t valuesBegin = Utf16Offset(saved, L"<OnlineData>");
    const std::size_t valuesEnd = Utf16Offset(saved, L"</OfflineData>");
    ASSERT_LT(valuesBegin, valuesEnd);
    ASSERT_LT(valuesEnd, saved.size());
    struct Outcomes {
        int refused = 0;
        int savedBack = 0;
        int changed = 0;
    };
    std::map<std::string, Outcomes> outcomes;
    constexpr std::size_t kParts = 32;
    WithFreshDtms([&](const auto& next) {
        const auto loadAndSave = [&](const std::vector<BYTE>& bytes) -> std::optional<std::vector<BYTE>> {
            test::TestDTMCore& dtm = next();
            if (dtm.Load(StreamOf(bytes).Get()) != S_OK) {
                EXPECT_EQ(dtm.Core().GetState(), EDTMState::Up);
                return std::nullopt;
            }
            // Started as the saving one was, it saves what it took.
            VARIANT_BOOL result = VARIANT_FALSE;
            EXPECT_EQ(dtm.Environment(Bstr(L"TAG").Get(), m_frame->GetContainer().Get(), &result), S_OK);
            EXPECT_EQ(dtm.Config(Bstr(test::kUserInformation).Get(), &result), S_OK);
            return SavedBytes(*ComPtr<test::TestDTMCore>(&dtm).As<IPersistStreamInit>().Get());
        };
        EXPECT_EQ(loadAndSave(saved), saved);
        for (std::size_t part = 1; part < kParts; ++part) {
            const std::size_t at = saved.size() * part / kParts;
            const bool inValues = at > valuesBegin && at < valuesEnd;
            std::vector<BYTE> cut(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(at));
            std::vector<BYTE> low = saved;
            low[at] ^= 0x01;
            std::vector<BYTE> high = saved;
            high[at] ^= 0x40;
            for (const auto& [kind, bytes] : {std::pair{"cut", &cut}, {"bit 0", &low}, {"bit 6", &high}}) {
                SCOPED_TRACE(std::string(kind) + " at " + std::to_string(at));
                const std::string where = std::string(kind) + (inValues && bytes != &cut ? " in values" : "");
                Outcomes& counts = outcomes[where];
                const std::optional<std::vector<BYTE>> again = loadAndSave(*bytes);
                ++(!again ? counts.refused : *again == *bytes ? counts.savedBack : counts.changed);
            }
        }
    });
    for (const auto& [where, counts] : outcomes)
        std::printf("%s: %d refused, %d saved back unchanged, %d saved changed\n", where.c_str(),
                    counts.refused, counts.savedBack, counts.changed);
    EXPECT_EQ(outcomes["cut"].refused, static_cast<int>(kParts) - 1);
    for (const char* where : {"bit 0 in values", "bit 6 in values"})
        EXPECT_EQ(outcomes[where].changed, 0) << where;
    // A digit flipped in bit 0 is another digit.
    EXPECT_GT(outcomes["bit 0 in values"].savedBack, 0);
}

} // namespace
