/*
 * Checks where a text comes from: the DTM when one is set, otherwise the built-in texts, and at
 * last a marker made of ## and the key. A scripted fake DTM answers and records its calls, so the
 * tests see both the text and the exact question asked.
 */
#include "ui/framework/TextProvider.h"
#include "fixtures/FakeDtm.h"
#include "platform/com/ComError.h"
#include "platform/satellite/IDTMBaseServices.h"

#include <gtest/gtest.h>

using fixtures::FakeDtm;
using fixtures::FakeDtmScript;

namespace {

// The result of the query is not checked: an interface the fake does not offer gives an empty
// pointer.
template <class Interface> ComPtr<Interface> Query(const std::shared_ptr<FakeDtm>& dtm) {
    ComPtr<Interface> result;
    dtm->Dtm()->QueryInterface(Interface::kIid, reinterpret_cast<void**>(result.Put()));
    return result;
}

TEST(TextProvider, WithoutASourceKeysAreNoTextsAndNumbersTheBuiltInOnes) {
    CTextProvider texts;
    EXPECT_EQ(texts.GetText(std::wstring(L"ANY_KEY")), L"##ANY_KEY");
    EXPECT_EQ(texts.GetText(22), L"Input is not a valid whole number");
    // A number without a built-in text is shown as its key, UI_TEXT_12, behind the marker.
    EXPECT_EQ(texts.GetText(12), L"##UI_TEXT_12");
    EXPECT_EQ(texts.GetText(31), L"Input is not a valid number: use \".\" as the decimal separator");
    EXPECT_EQ(texts.GetText(32),
              L"Numeric value is too small for the device's floating-point format: it would be stored as 0");
    EXPECT_EQ(texts.GetText(33), L"Blanks after the number are not taken: remove them");
    EXPECT_EQ(texts.GetText(34), L"##UI_TEXT_34");
    EXPECT_EQ(texts.GetText(-1), L"##UI_TEXT_-1");
    // This variant gives the bare key back, without the marker.
    EXPECT_EQ(texts.GetTextOrKey(L"ANY_KEY"), L"ANY_KEY");
}

// A non-empty key decides that the text is asked by key; the id is then ignored.
struct SourceCase {
    const char* name;
    bool extended;
    std::wstring key;   // asked by key, or
    LONG id;            // by number when the key is empty
    std::wstring text;  // answered
    std::wstring asked; // the call the DTM saw
};

TEST(TextProvider, TheDtmAnswersKeysAndOverridesBuiltInTexts) {
    // An empty text from the DTM is an answer and is kept, as for number 17, while number 22 is
    // unknown to it and falls back to the built-in text. The id -1 is asked as 4294967295, its
    // unsigned 32-bit value, but the marker keeps -1.
    const SourceCase cases[] = {
        {"override by number", false, L"", 28, L"Wert fehlt", L"GetText UI_TEXT_28"},
        {"empty text for a number", false, L"", 17, L"", L"GetText UI_TEXT_17"},
        {"empty text for a key", false, L"EMPTY", 0, L"", L"GetText EMPTY"},
        {"unknown number falls back", false, L"", 22, L"Input is not a valid whole number",
         L"GetText UI_TEXT_22"},
        {"negative ids as unsigned", false, L"", -1, L"##UI_TEXT_-1", L"GetText UI_TEXT_4294967295"},
        {"extended services first", true, L"NAME", 0, L"Device", L"Ex.GetText NAME"},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDtmScript script;
        script.offersBaseServicesEx = c.extended;
        script.texts = {
            {L"UI_TEXT_28", L"Wert fehlt"}, {L"UI_TEXT_17", L""}, {L"EMPTY", L""}, {L"NAME", L"Device"}};
        // A new DTM for each case keeps its call log to this one question. The comparison
        // therefore also fails if the provider asks twice or asks the base services after the
        // extended ones.
        const std::shared_ptr<FakeDtm> dtm = FakeDtm::Create(script);
        CTextProvider texts;
        texts.SetDTMBaseServices(Query<IDTMBaseServices>(dtm).Get());
        if (c.extended)
            texts.SetAlternateTextSource(Query<IDTMBaseServicesEx>(dtm).Get());
        EXPECT_EQ(c.key.empty() ? texts.GetText(c.id) : texts.GetText(c.key), c.text);
        EXPECT_EQ(dtm->Calls(), std::vector<std::wstring>{c.asked});
    }
}

TEST(TextProvider, GetTextOrKeyAndFailures) {
    FakeDtmScript script;
    script.texts = {{L"NAME", L"Device"}, {L"HASH", L"#"}};
    const std::shared_ptr<FakeDtm> dtm = FakeDtm::Create(script);
    CTextProvider texts;
    texts.SetDTMBaseServices(Query<IDTMBaseServices>(dtm).Get());
    EXPECT_EQ(texts.GetTextOrKey(L"NAME"), L"Device");
    EXPECT_EQ(texts.GetTextOrKey(L"UNKNOWN"), L"UNKNOWN");
    // A text that merely begins with # is not mistaken for the marker of a missing one.
    EXPECT_EQ(texts.GetTextOrKey(L"HASH"), L"#");

    // A failing call is not the same as an unknown key: it raises an error instead of falling back
    // to the marker.
    script.textResult = E_FAIL;
    dtm->Script(script);
    EXPECT_THROW(texts.GetText(std::wstring(L"NAME")), ComError);
}

} // namespace
