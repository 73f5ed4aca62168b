// The device types of the DTM's information document, read once per process
// for the document's text and the language table's texts.
#include "framework/dtmcore/KnownDeviceTypes.h"

#include "framework/foundation/LanguageSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using Identity = CKnownDeviceTypes::Identity;

std::wstring Information(const std::wstring& deviceTypes) {
    return L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
           L"<DtmInfo/><DtmDeviceTypes>" +
           deviceTypes + L"</DtmDeviceTypes></FDT>";
}

// `name` is the name attribute or nothing; `ids` the element's id attributes.
std::wstring DeviceType(const std::wstring& name, const std::wstring& ids) {
    return L"<fdt:DtmDeviceType " + ids + L"><fdt:VersionInformation " + name +
           L" vendor='Test' version='1' date='2020-01-01'/></fdt:DtmDeviceType>";
}

TEST(KnownDeviceTypes, AreKeptForTheTextAndTheLanguageTextsAndReadAgainWhenATextChanged) {
    GetLanguageSupport().SetText(L"KNOWN_TYPE_NAME", L"First name");
    const std::wstring information =
        Information(DeviceType(L"name='{KNOWN_TYPE_NAME}'", L"manufacturerId='38' deviceTypeId='7'"));
    const auto first = CKnownDeviceTypes::For(information);
    EXPECT_EQ(CKnownDeviceTypes::For(information), first);
    const CKnownDeviceTypes::Known* found = first->Find(L"First name");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->identity, Identity(38, 7));

    GetLanguageSupport().SetText(L"KNOWN_TYPE_NAME", L"Second name");
    const auto second = CKnownDeviceTypes::For(information);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Find(L"First name"), nullptr);
    EXPECT_NE(second->Find(L"Second name"), nullptr);
    // Another text is another document.
    const auto other = CKnownDeviceTypes::For(Information(DeviceType(L"name='Other'", L"")));
    EXPECT_NE(other, second);
    EXPECT_EQ(other->Find(L"Other")->identity, std::nullopt);
}

// A document that fails part-way answers as a walk through it would: the
// types before the failure are found, a search that reaches it fails, and
// such a read is never kept.
TEST(KnownDeviceTypes, AnswerAsAWalkThroughTheDocumentWhereItFailsAndAreNotKeptThen) {
    const std::wstring ids = L"manufacturerId='38' deviceTypeId='7'";
    const struct {
        const char* document;
        std::wstring information;
        bool loads;
        bool findsFirst;
    } cases[] = {
        {"does not parse", L"<FDT", false, false},
        {"a type without name", Information(DeviceType(L"", ids) + DeviceType(L"name='First'", ids)), true,
         false},
        {"a type without name behind", Information(DeviceType(L"name='First'", ids) + DeviceType(L"", ids)),
         true, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.document);
        const auto types = CKnownDeviceTypes::For(each.information);
        EXPECT_NE(CKnownDeviceTypes::For(each.information), types);
        if (!each.loads) {
            EXPECT_ANY_THROW(types->RequireDocument());
            continue;
        }
        EXPECT_NO_THROW(types->RequireDocument());
        if (each.findsFirst)
            EXPECT_NE(types->Find(L"First"), nullptr);
        else
            EXPECT_ANY_THROW(types->Find(L"First"));
        EXPECT_ANY_THROW(types->Find(L"Unknown"));
    }
}

// Reads on several threads while another thread changes the name's text:
// each answer names the type with a text it had during the read, and the
// first read after a change has the new text, whatever the others kept.
TEST(KnownDeviceTypes, FollowTheTextsWhileOtherThreadsReadThem) {
    const auto name = [](int round) { return L"Raced name " + std::to_wstring(round); };
    const std::wstring information =
        Information(DeviceType(L"name='{KNOWN_TYPE_RACED}'", L"manufacturerId='38' deviceTypeId='7'"));
    GetLanguageSupport().SetText(L"KNOWN_TYPE_RACED", name(0));
    std::atomic<int> lastSet{0};
    std::atomic<bool> stop{false};
    std::atomic<int> unexplained{0};
    std::vector<std::jthread> readers;
    for (int reader = 0; reader < 3; ++reader)
        readers.emplace_back([&] {
            while (!stop) {
                const int first = lastSet;
                const auto types = CKnownDeviceTypes::For(information);
                // A text set during the read may be announced only after it.
                bool explained = false;
                for (int round = first; round <= lastSet + 1 && !explained; ++round)
                    explained = types->Find(name(round)) != nullptr;
                unexplained += explained ? 0 : 1;
            }
        });
    for (int round = 1; round <= 300; ++round) {
        GetLanguageSupport().SetText(L"KNOWN_TYPE_RACED", name(round));
        lastSet = round;
        const auto types = CKnownDeviceTypes::For(information);
        const CKnownDeviceTypes::Known* found = types->Find(name(round));
        EXPECT_TRUE(found && found->identity == Identity(38, 7)) << round;
    }
    stop = true;
    readers.clear();
    EXPECT_EQ(unexplained, 0);
}

} // namespace
