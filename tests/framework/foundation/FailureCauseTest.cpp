// The one table of causes and the words it gives every road, in the
// installed language: each cause told in whole sentences, its reason once
// and in its place, no sentence inside brackets and none told twice, and
// what became of the request said on the roads whose commands may change
// the device, never on those that only read.
#include "framework/foundation/FailureCause.h"
#include "framework/FailureWordsCheck.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/SourceLocation.h"
#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using test::Count;
using test::ExpectWholeSentences;

// A reason as each place takes one: a short token in the words, or a sentence of its own.
std::wstring SampleReason(ReasonPlace place) {
    switch (place) {
    case ReasonPlace::InWords:
        return L"0x80004005";
    case ReasonPlace::AfterWords:
        return L"The device answered that it was busy.";
    case ReasonPlace::IsWords:
        return L"The device answered response code 64, which command 34 does not list.";
    case ReasonPlace::ReplacesWords:
        return L"The device did not answer in time, so the connection to it was closed.";
    case ReasonPlace::None:
        break;
    }
    return {};
}

class FailureWords : public ::testing::Test {
protected:
    void SetUp() override {
        GetLanguageSupport().SetLanguageFromFile(Utf8ToWide(ZELMAR_SOURCE_DIR "/install/NLS/Language.xml"),
                                                 L"1033", false);
    }
    void TearDown() override { GetLanguageSupport().Clear(); }
};

// Every key the table names has its text; every cause of the list has its
// row and a name of its own; a connection told lost ends the work, and only
// a cause whose request went out, or never did for want of a connection, is one.
TEST_F(FailureWords, TheTableGivesEveryCauseItsRowItsNameAndItsTexts) {
    std::set<std::wstring> names;
    for (int value = 0; value <= static_cast<int>(FailureCause::Failed); ++value) {
        const auto cause = static_cast<FailureCause>(value);
        const FailureCauseRow& row = RowOf(cause);
        SCOPED_TRACE(WideToUtf8(row.name));
        EXPECT_EQ(row.cause, cause) << "the cause has its own row";
        EXPECT_TRUE(names.insert(row.name).second) << "a name of its own";
        EXPECT_EQ(CauseNamed(row.name).value_or(FailureCause::None), cause);
        for (const wchar_t* key : {row.wordsKey, row.statusKey})
            if (key) {
                EXPECT_TRUE(GetLanguageSupport().HasText(key)) << WideToUtf8(key);
            }
        if (row.connectionLost) {
            EXPECT_TRUE(row.endsTheWork);
            EXPECT_NE(row.fate, RequestFate::Answered);
        }
        if (row.fate == RequestFate::NotSent) {
            EXPECT_FALSE(row.connectionLost && row.cause != FailureCause::ConnectionLost)
                << "nothing sent is told lost only for want of a connection";
        }
        if (cause != FailureCause::None) {
            EXPECT_EQ(row.reason == ReasonPlace::IsWords, row.wordsKey == nullptr);
        }
    }
    EXPECT_EQ(std::size(kFailureCauses), names.size());
    for (const FailureRoadRow& road : kFailureRoads)
        for (const wchar_t* key :
             {road.notSentKey, road.outcomeUnknownKey, road.notCarriedOutKey, road.carriedOutKey})
            if (key) {
                EXPECT_TRUE(GetLanguageSupport().HasText(key)) << WideToUtf8(key);
            }
}

// Each cause on each road: the cause's words, its reason once in its place,
// and what became of the request once, where the road's command may change
// the device; a read, the identity check and a printout never say whether
// the device carried anything out. Every road's own frame around them (the
// value, the method, the command, the transfer) keeps them whole sentences.
TEST_F(FailureWords, EveryCauseIsToldOnEveryRoadInWholeSentencesOnce) {
    const std::wstring value = L"Pressure damping value";
    const std::wstring method = L"Zero trim";
    for (const FailureCauseRow& row : kFailureCauses) {
        if (row.cause == FailureCause::None)
            continue;
        const Failure failure{row.cause, SampleReason(row.reason)};
        for (const FailureRoadRow& road : kFailureRoads) {
            SCOPED_TRACE(WideToUtf8(row.name) + " on road " + std::to_string(static_cast<int>(road.road)));
            const std::wstring words = WordsOn(road.road, failure);
            ExpectWholeSentences(words);
            if (!failure.reason.empty()) {
                EXPECT_EQ(Count(words, failure.reason), 1u) << WideToUtf8(words);
            }
            if (row.wordsKey) {
                EXPECT_EQ(words.find(TextOf(row.cause, failure.reason)), 0u) << "the cause's words first";
            }
            const wchar_t* fate = row.fate == RequestFate::NotSent          ? road.notSentKey
                                  : row.fate == RequestFate::OutcomeUnknown ? road.outcomeUnknownKey
                                                                            : nullptr;
            if (fate) {
                EXPECT_EQ(Count(words, GetLanguageText(fate)), 1u) << WideToUtf8(words);
            }
            if (road.road == FailureRoad::Read) {
                EXPECT_EQ(words.find(L"carried out"), std::wstring::npos) << WideToUtf8(words);
            }
            // The frames of the roads.
            switch (road.road) {
            case FailureRoad::Read:
                ExpectWholeSentences(FormatLanguageText(L"ERROR_READING_PARAM_BECAUSE", value, words));
                ExpectWholeSentences(FormatLanguageText(L"COMMAND_FAILED_BECAUSE", 3, words));
                ExpectWholeSentences(
                    FormatLanguageText(L"TRANSFER_FAILED_BECAUSE", GetLanguageText(L"TRANSFER_UPLOAD_FAILED"),
                                       FormatLanguageText(L"ERROR_READING_PARAM_BECAUSE", value, words)));
                break;
            case FailureRoad::Write:
                ExpectWholeSentences(FormatLanguageText(L"ERROR_WRITING_PARAM_BECAUSE", value, words));
                ExpectWholeSentences(FormatLanguageText(
                    L"TRANSFER_FAILED_BECAUSE", GetLanguageText(L"TRANSFER_DOWNLOAD_FAILED"),
                    FormatLanguageText(L"ERROR_WRITING_PARAM_BECAUSE", value, words)));
                break;
            case FailureRoad::Command:
                ExpectWholeSentences(FormatLanguageText(L"COMMAND_FAILED_BECAUSE", 38, words));
                break;
            case FailureRoad::Method:
                ExpectWholeSentences(FormatLanguageText(L"METHOD_ENDED_BECAUSE", words));
                ExpectWholeSentences(FormatLanguageText(L"METHOD_FAILED_BECAUSE", method, words));
                break;
            }
        }
    }
}

// The identity check's failure as the dialog, a method not started and a
// transfer tell it: the finding, or the words of the exchange that failed.
TEST_F(FailureWords, TheIdentityChecksReasonIsToldInWholeSentences) {
    const Failure findings[] = {
        {FailureCause::DeviceNotChecked, GetLanguageText(L"IDENTITY_DEVICE_BUSY")},
        {FailureCause::DeviceNotChecked, GetLanguageText(L"ERROR_CONNECTED_DEVICE")},
        {FailureCause::DeviceNotChecked, GetLanguageText(L"IDENTITY_REPLY_UNREADABLE")},
        NotSentAfter(FailureCause::DeviceNotChecked, {FailureCause::AnswerLost, {}}),
        NotSentAfter(FailureCause::DeviceNotChecked, {FailureCause::FrameRefused, L"0x80004005"}),
        NotSentAfter(FailureCause::DeviceNotChecked, {FailureCause::NotConnected, L"timeout"}),
        NotSentAfter(FailureCause::DeviceNotChecked, {FailureCause::NoAnswer, {}}),
    };
    for (const Failure& finding : findings) {
        const std::wstring reason = ReasonOf(finding);
        ExpectWholeSentences(reason);
        ExpectWholeSentences(FormatLanguageText(L"METHOD_DEVICE_NOT_CONFIRMED", reason));
        ExpectWholeSentences(FormatLanguageText(L"TRANSFER_FAILED_BECAUSE",
                                                GetLanguageText(L"TRANSFER_UPLOAD_FAILED"), reason));
        ExpectWholeSentences(WordsOn(FailureRoad::Write, finding));
    }
}

// The work a failure stopped fails in turn for the failure it needed: for
// that failure itself where nothing more goes out after it, else for want
// of what it needed, with that failure's words.
TEST_F(FailureWords, WorkNotSentForWhatItNeededFailsAsTheTableSays) {
    const struct {
        Failure needed;
        Failure told;
    } cases[] = {
        {{FailureCause::ConnectionLost, {}}, {FailureCause::ConnectionLost, {}}},
        {{FailureCause::Released, {}}, {FailureCause::Released, {}}},
        {{FailureCause::NotConnected, L"timeout"}, {FailureCause::NotConnected, L"timeout"}},
        // Nothing more goes out, and the words say why the connection ended.
        {{FailureCause::NoAnswer, {}}, {FailureCause::ConnectionLost, TextOf(FailureCause::NoAnswer)}},
        {{FailureCause::ConnectionAborted, {}},
         {FailureCause::ConnectionLost, TextOf(FailureCause::ConnectionAborted)}},
        {{FailureCause::ReleasedOnItsWay, {}}, {FailureCause::Released, {}}},
        // The frame's refusal of the read is no refusal of the write: it is the values not read.
        {{FailureCause::FrameRefused, L"declined"},
         {FailureCause::ValuesNotRead, TextOf(FailureCause::FrameRefused, L"declined")}},
        {{FailureCause::AnswerLost, {}}, {FailureCause::ValuesNotRead, TextOf(FailureCause::AnswerLost)}},
        {{FailureCause::RequestDamaged, {}},
         {FailureCause::ValuesNotRead, TextOf(FailureCause::RequestDamaged)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(NameOf(c.needed.cause)));
        EXPECT_EQ(NotSentAfter(FailureCause::ValuesNotRead, c.needed), c.told);
    }
}

// A reason is taken from the failure only where the cause's words take one:
// the details of a code whose cause has a token, or the reason named with
// the cause; a gate's log text is never told.
TEST_F(FailureWords, AFailureTakesOnlyTheReasonItsCausesWordsTake) {
    const CBaseException gate(ZELMAR_HERE(), ErrorCode::kDeviceNotChecked, L"log text");
    EXPECT_EQ(FailureOf(gate), (Failure{FailureCause::DeviceNotChecked, {}}));
    const CBaseException noConnection(ZELMAR_HERE(), ErrorCode::kNoConnection, L"log text");
    EXPECT_EQ(FailureOf(noConnection), (Failure{FailureCause::ConnectionLost, {}}));
    EXPECT_EQ(WordsOf(FailureOf(noConnection)), GetLanguageText(L"FAILURE_CONNECTION_LOST"));
    const CBaseException refused(ZELMAR_HERE(), ErrorCode::kFrameCallFailed, L"0x80004005");
    EXPECT_EQ(FailureOf(refused), (Failure{FailureCause::FrameRefused, L"0x80004005"}));
    CBaseException frameError(ZELMAR_HERE(), ErrorCode::kFdtCommunicationError, L"<FDT answer/>");
    frameError.SetCause(FailureCause::FrameFailed, L"busy");
    EXPECT_EQ(FailureOf(frameError), (Failure{FailureCause::FrameFailed, L"busy"}));
    frameError.SetCause(FailureCause::NoAnswer, L"timeout");
    EXPECT_EQ(FailureOf(frameError), (Failure{FailureCause::NoAnswer, {}}));
}

} // namespace
