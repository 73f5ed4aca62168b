/*
 * Compares the texts built by the DTMInfo functions with literal XML snippets, character for
 * character, so a changed quote or blank fails the test.
 */
#include "framework/foundation/UINotification.h"

#include <gtest/gtest.h>

namespace {

TEST(UINotification, StatusSnippetsAreTheExactTexts) {
    // Left is the built text, right the literal it must equal. LanguageChanged has no blank before
    // its closing slash, unlike the other rows.
    const std::pair<std::wstring, const wchar_t*> kCases[] = {
        {DTMInfo::DataSetState(L"validModified"), L"<DTMInfo dataSetState='validModified' />"},
        {DTMInfo::IsCommunicating(true), L"<DTMInfo isCommunicating='1' />"},
        {DTMInfo::IsCommunicating(false), L"<DTMInfo isCommunicating='0' />"},
        {DTMInfo::IsPrivateDialogEnabled(true), L"<DTMInfo isPrivateDialogEnabled='1' />"},
        {DTMInfo::ModifiedInDevice(false), L"<DTMInfo modifiedInDevice='0' />"},
        {DTMInfo::State(EDTMState::CommunicationSet), L"<DTMInfo state='CommunicationSet' />"},
        {DTMInfo::State(EDTMState::Up), L"<DTMInfo state='Up' />"},
        {DTMInfo::AbortedState(), L"<DTMInfo state='Aborted' />"},
        {DTMInfo::LanguageChanged(), L"<DTMInfo languageChanged='1'/>"},
    };
    for (const auto& [built, expected] : kCases)
        EXPECT_EQ(built, expected);
}

} // namespace
