/*
 * Tests the table of language texts: loading one language from an XML file or string, looking keys
 * up with a prefix for missing ones, the generation that tells of changes, and the callers that
 * build on it, namely error texts, formatting and the translator. Most tests use the fixture's own
 * table; those callers read the process-wide GetLanguageSupport(), which therefore has to be
 * loaded first and is cleared after each test. Files are written to a temporary folder, so a test
 * can change one between two loads.
 */
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/Translator.h"
#include "framework/foundation/XMLLoader.h"

#include "fixtures/TempFolder.h"
#include "framework/CaughtException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

namespace {
// A language row maps an lcid to the code its locale elements carry: 1033 picks the texts marked
// en. The rest are edge cases: a quote inside a code, a key on an element not called entry, a key
// given twice, a locale without a key around it, an empty key, a text in German only, and a
// pattern with more places than some callers fill.
constexpr const char* kLanguageFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<Texts>
  <languages>
    <language lcid="1033" code="en"/>
    <language lcid="1031" code="de"/>
    <language lcid="1036" code="f'r"/>
    <language lcid="de-CH" code="de"/>
  </languages>
  <entry key="HELLO"><locale code="en">Hello</locale><locale code="de">Hallo</locale><locale code="f'r">Bonjour</locale></entry>
  <group><text key="ONLY_EN"><locale code="en">English only</locale></text></group>
  <entry key="DUP"><locale code="en">first</locale></entry>
  <entry key="DUP"><locale code="en">second</locale></entry>
  <locale code="en">orphan</locale>
  <entry key=""><locale code="en">empty key</locale></entry>
  <entry key="ERROR_TEXT_520"><locale code="de">Sprache nicht unterstützt</locale></entry>
  <entry key="FORMAT"><locale code="en">%s items %n %d%s%s</locale></entry>
</Texts>
)";

using test::CaughtFrom;

class LanguageSupportTest : public ::testing::Test {
protected:
    // The process-wide table outlives the test, so what one test loads would show in the next.
    // Clear keeps the prefix, which is why that is put back on its own.
    void TearDown() override {
        GetLanguageSupport().Clear();
        GetLanguageSupport().SetMissingPrefix(L"##");
    }

    // Has to stand before m_file: members are initialised in the order they are declared, and
    // m_file's initialiser writes through the folder.
    TempFolder m_folder;
    const std::wstring m_file = m_folder.Write("NLS/Language.xml", kLanguageFile);
    CLanguageSupportImpl m_texts;
};

TEST_F(LanguageSupportTest, MissingKeyGivesPrefixAndKey) {
    EXPECT_FALSE(m_texts.HasText(L"NOPE"));
    EXPECT_EQ(m_texts.GetText(L"NOPE"), L"##NOPE");
    m_texts.SetMissingPrefix(L"?");
    EXPECT_EQ(m_texts.GetText(L"NOPE"), L"?NOPE");
    EXPECT_EQ(m_texts.GetErrorTextKey(520), L"ERROR_TEXT_520");
}

TEST_F(LanguageSupportTest, LoadsTheTextsOfTheLanguage) {
    m_texts.SetLanguageFromFile(m_file, L"1033", false);
    EXPECT_EQ(m_texts.GetLanguage(), L"1033");
    EXPECT_EQ(m_texts.GetText(L"HELLO"), L"Hello");
    EXPECT_EQ(m_texts.GetText(L"ONLY_EN"), L"English only");
    // Of two entries with the same key the later wins, and the empty key is found like another.
    EXPECT_EQ(m_texts.GetText(L"DUP"), L"second");
    EXPECT_EQ(m_texts.GetText(L""), L"empty key");
    // This entry has only a German text. Under 1033 the key is missing altogether; no other
    // language steps in.
    EXPECT_FALSE(m_texts.HasText(L"ERROR_TEXT_520"));
    EXPECT_FALSE(m_texts.HasText(L"orphan"));

    m_texts.SetLanguageFromFile(m_file, L"1036", false);
    EXPECT_EQ(m_texts.GetText(L"HELLO"), L"Bonjour");
    // Without keeping, a load replaces the table: the text the English load brought is gone, since
    // the entry has none for this language.
    EXPECT_FALSE(m_texts.HasText(L"ONLY_EN"));
}

TEST_F(LanguageSupportTest, KeepExistingKeepsKeysTheNewLanguageLacks) {
    m_texts.SetLanguageFromFile(m_file, L"1033", false);
    // Merging overwrites the keys the new language has and leaves the others, so the table now
    // holds HELLO in German and ONLY_EN in English.
    m_texts.SetLanguageFromFile(m_file, L"1031", true);
    EXPECT_EQ(m_texts.GetText(L"HELLO"), L"Hallo");
    EXPECT_EQ(m_texts.GetText(L"ONLY_EN"), L"English only");
    // A load that does not keep also drops what an earlier merge brought in, here the German-only
    // key.
    m_texts.SetLanguageFromFile(m_file, L"1033", false);
    EXPECT_FALSE(m_texts.HasText(L"ERROR_TEXT_520"));
}

TEST_F(LanguageSupportTest, SameFileAndLanguageAgainDoesNothing) {
    m_texts.SetLanguageFromFile(m_file, L"1033", false);
    m_texts.SetText(L"HELLO", L"changed");
    // Parsing this content would throw, and putting the file's texts back would undo the change to
    // HELLO. The two loads below do neither, whichever way the keep flag stands, because file and
    // language are still the current ones.
    m_folder.Write("NLS/Language.xml", "not xml at all");
    EXPECT_NO_THROW(m_texts.SetLanguageFromFile(m_file, L"1033", true));
    EXPECT_NO_THROW(m_texts.SetLanguageFromFile(m_file, L"1033", false));
    EXPECT_EQ(m_texts.GetText(L"HELLO"), L"changed");
}

// Each change that can alter an answer gives a new generation; asking and
// reading the current file and language again gives none.
TEST_F(LanguageSupportTest, EveryChangeOfAnAnswerAndOnlySuchAChangeGivesANewGeneration) {
    // The steps run in this order on one table, and each alters an answer in the state the step
    // before left: the text step, for instance, changes the Hello that the load brought.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"load", [&] { m_texts.SetLanguageFromFile(m_file, L"1033", false); }},
        {"text", [&] { m_texts.SetText(L"HELLO", L"changed"); }},
        {"prefix", [&] { m_texts.SetMissingPrefix(L"??"); }},
        {"other language", [&] { m_texts.SetLanguageFromFile(m_file, L"1031", true); }},
        {"clear", [&] { m_texts.Clear(); }},
    };
    for (const auto& [name, step] : steps) {
        const std::uint64_t before = m_texts.GetGeneration();
        step();
        EXPECT_NE(m_texts.GetGeneration(), before) << name;
    }
    m_texts.SetLanguageFromFile(m_file, L"1033", false);
    const std::uint64_t loaded = m_texts.GetGeneration();
    // The keep flag differs from the load before, but file and language do not, so this counts as
    // a repeat and not as a change.
    m_texts.SetLanguageFromFile(m_file, L"1033", true);
    m_texts.GetText(L"HELLO");
    EXPECT_EQ(m_texts.GetGeneration(), loaded);
}

// A text given once is given again only until something it comes from changes.
TEST_F(LanguageSupportTest, EveryChangeShowsInTheTextsAskedForBefore) {
    const struct {
        const char* name;
        std::function<void()> step;
        const wchar_t* hello;
        const wchar_t* missing;
    } steps[] = {
        {"load", [&] { m_texts.SetLanguageFromFile(m_file, L"1033", false); }, L"Hello", L"##NONE"},
        {"text", [&] { m_texts.SetText(L"HELLO", L"changed"); }, L"changed", L"##NONE"},
        {"prefix", [&] { m_texts.SetMissingPrefix(L"??"); }, L"changed", L"??NONE"},
        {"other language", [&] { m_texts.SetLanguageFromFile(m_file, L"1031", false); }, L"Hallo", L"??NONE"},
        {"text added", [&] { m_texts.SetText(L"NONE", L"some"); }, L"Hallo", L"some"},
        {"clear", [&] { m_texts.Clear(); }, L"??HELLO", L"??NONE"},
    };
    m_texts.SetMissingPrefix(L"##");
    // Asked before the first step, so that there is an earlier answer the load has to replace.
    EXPECT_EQ(m_texts.GetText(L"HELLO"), L"##HELLO");
    for (const auto& step : steps) {
        step.step();
        // The second round catches a right first answer that is then remembered wrongly.
        for (int again = 0; again < 2; ++again) {
            EXPECT_EQ(m_texts.GetText(L"HELLO"), step.hello) << step.name;
            EXPECT_EQ(m_texts.GetText(L"NONE"), step.missing) << step.name;
        }
    }
}

TEST_F(LanguageSupportTest, AFileReadBeforeGivesItsTextsAgainUntilItChanges) {
    m_texts.SetLanguageFromFile(m_file, L"1033", false);
    m_texts.SetText(L"HELLO", L"changed");
    m_texts.Clear();
    // What was read is kept as read: a change made to the table is not.
    m_texts.SetLanguageFromFile(m_file, L"1033", true);
    EXPECT_EQ(m_texts.GetText(L"HELLO"), L"Hello");
    EXPECT_EQ(m_texts.GetText(L"DUP"), L"second");
    // The German texts lack ONLY_EN, so finding it shows that texts read earlier are merged like
    // freshly read ones.
    m_texts.SetLanguageFromFile(m_file, L"1031", true);
    EXPECT_EQ(m_texts.GetText(L"ONLY_EN"), L"English only");

    std::string changed = kLanguageFile;
    // The new word is one letter longer, so the file changes in length as well as in content.
    changed.replace(changed.find("Hallo"), 5, "Servus");
    m_folder.Write("NLS/Language.xml", changed);
    // Without this the next load would name the current file and language and do nothing, leaving
    // Hallo in place.
    m_texts.Clear();
    m_texts.SetLanguageFromFile(m_file, L"1031", false);
    EXPECT_EQ(m_texts.GetText(L"HELLO"), L"Servus");
    m_folder.Write("NLS/Language.xml", "not xml at all");
    m_texts.Clear();
    EXPECT_EQ(CaughtFrom([&] { m_texts.SetLanguageFromFile(m_file, L"1031", false); }).GetCode(),
              ErrorCode::kInvalidXmlFormat);
    // Clear had already forgotten the language, and the failed load sets none.
    EXPECT_EQ(m_texts.GetLanguage(), L"");
}

// A language listed before or after its texts, texts split by comments and
// CDATA, white space kept where asked, a locale inside a locale (of the same
// key, the inner one started later and wins, unless its language differs),
// a key given twice (the later wins).
TEST_F(LanguageSupportTest, TextsAreTheSameWhereverTheLanguagesAreListed) {
    // Three rows for the same lcid: the one without a code is passed over, and de, the first with
    // a code, is taken rather than en.
    const std::string languages =
        R"(<languages><language lcid="1031"/><language lcid="1031" code="de"/><language lcid="1031" code="en"/></languages>)";
    const std::string texts = R"(
  <entry key="SPLIT"><locale code="de"> a<!-- x --> <![CDATA[ <b> ]]>c </locale></entry>
  <entry key="KEPT" xml:space="preserve"><locale code="de">[<x> </x>|<y>&#32;</y>]</locale></entry>
  <entry key="OUTER"><locale code="de" key="INNER">out <locale code="de">in</locale></locale></entry>
  <entry key="OTHER"><locale code="en">other</locale><p:locale xmlns:p="urn:p" code="de">p</p:locale></entry>
  <entry key="SAME"><locale code="de" key="SAME">outer <locale code="de">inner</locale></locale></entry>
  <entry key="MIXED"><locale code="de" key="MIXED">outer <locale code="en">inner</locale></locale></entry>
  <entry key="TWICE"><locale code="de">first</locale></entry><entry key="TWICE"><locale code="de">second</locale></entry>
  <entry key="LAST"><locale code="de" key="LAST">a <locale code="de">b</locale></locale><locale code="de">c</locale></entry>
)";
    for (const bool listedFirst : {false, true})
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(std::to_string(listedFirst) + " " + std::to_string(fromFile));
            const std::string file =
                "<Texts>" + (listedFirst ? languages + texts : texts + languages) + "</Texts>";
            if (fromFile)
                m_texts.SetLanguageFromFile(
                    m_folder.Write("late" + std::to_string(listedFirst) + ".xml", file), L"1031", false);
            else
                m_texts.SetLanguageFromString(Utf8ToWide(file), L"1031", false);
            // The pieces are a blank and a, a lone blank after the comment, the CDATA with a blank
            // at each end, and c with a blank. The lone blank is dropped, or two would stand
            // before the bracketed b, and the ends are trimmed.
            EXPECT_EQ(m_texts.GetText(L"SPLIT"), L"a <b> c");
            // The entry's xml:space reaches down to x, whose only content is a blank that would
            // otherwise be dropped.
            EXPECT_EQ(m_texts.GetText(L"KEPT"), L"[ | ]");
            // A locale takes its key from the element around it, not from itself. The outer one
            // belongs to OUTER and includes the inner one's words; its own key attribute serves
            // only the inner one, which gives INNER.
            EXPECT_EQ(m_texts.GetText(L"OUTER"), L"out in");
            EXPECT_EQ(m_texts.GetText(L"INNER"), L"in");
            // Fails if the en row were taken for 1031, or if a locale element from another
            // namespace counted.
            EXPECT_FALSE(m_texts.HasText(L"OTHER"));
            EXPECT_EQ(m_texts.GetText(L"SAME"), L"inner");
            // The inner locale is of another language and gives no text of its own, yet its words
            // still belong to the text around it.
            EXPECT_EQ(m_texts.GetText(L"MIXED"), L"outer inner");
            EXPECT_EQ(m_texts.GetText(L"TWICE"), L"second");
            // Three texts compete for this key, in the order they start: "a b", "b" and "c".
            EXPECT_EQ(m_texts.GetText(L"LAST"), L"c");
        }
}

TEST_F(LanguageSupportTest, UnlistedOrMalformedLcidIsNotSupportedAndKeepsTheTable) {
    m_texts.SetLanguageFromFile(m_file, L"1033", false);
    // de-CH stands in the sample file's list and is refused all the same, so being listed is not
    // enough; 2052 has the right form but is not listed. The value with quotes would match each
    // row if it were pasted into an XPath condition.
    for (const std::wstring lcid :
         {L"2052", L"", L"1033' or '1'='1", L"10 33", L"1033]", L"-1033", L"de-CH"}) {
        SCOPED_TRACE(WideToUtf8(lcid));
        const CBaseException error = CaughtFrom([&] { m_texts.SetLanguageFromFile(m_file, lcid, false); });
        EXPECT_EQ(error.GetCode(), ErrorCode::kLanguageNotSupported);
        EXPECT_EQ(error.GetDetails(), lcid);
        // The location lists the outermost function first and the inner ones on lines of their
        // own. Searching backwards from position 0 tests whether the text starts with the name.
        EXPECT_EQ(error.GetLocation().rfind(L"CLanguageSupportImpl::SetLanguageFromFile (", 0), 0u);
        EXPECT_NE(error.GetLocation().find(L"\nCLanguageSupportImpl::SetLanguage ("), std::wstring::npos);
        EXPECT_EQ(m_texts.GetText(L"HELLO"), L"Hello");
        EXPECT_EQ(m_texts.GetLanguage(), L"1033");
    }
}

TEST_F(LanguageSupportTest, FileThatIsMissingOrDoesNotParseFailsWithParseError) {
    const std::wstring broken = m_folder.Write("broken.xml", "<Texts><languages></Texts>");
    // An absent file and a malformed one end in the same code, so callers cannot tell them apart
    // by it.
    for (const std::wstring& path : {broken, m_folder.File("absent.xml")}) {
        const CBaseException error = CaughtFrom([&] { m_texts.SetLanguageFromFile(path, L"1033", false); });
        EXPECT_EQ(error.GetCode(), ErrorCode::kInvalidXmlFormat);
        EXPECT_EQ(error.GetDetails().rfind(L"Error #: ", 0), 0u);
        EXPECT_NE(error.GetLocation().find(L"\nCXMLLoaderImpl::LoadFromFile ("), std::wstring::npos);
    }
}

TEST_F(LanguageSupportTest, LoadsFromTextAlwaysAndForgetsTheFile) {
    m_texts.SetLanguageFromFile(m_file, L"1033", false);
    m_texts.SetLanguageFromString(Utf8ToWide(kLanguageFile), L"1031", false);
    EXPECT_EQ(m_texts.GetText(L"HELLO"), L"Hallo");
    m_texts.SetText(L"HELLO", L"changed");
    // Same text and language as before, yet it loads again and undoes the change to HELLO: the
    // skipping of repeats holds for files only.
    m_texts.SetLanguageFromString(Utf8ToWide(kLanguageFile), L"1031", false);
    EXPECT_EQ(m_texts.GetText(L"HELLO"), L"Hallo");
    // The file is no longer current, so loading it again reads it.
    m_texts.SetLanguageFromFile(m_file, L"1033", false);
    EXPECT_EQ(m_texts.GetText(L"HELLO"), L"Hello");

    const CBaseException unlisted =
        CaughtFrom([&] { m_texts.SetLanguageFromString(Utf8ToWide(kLanguageFile), L"9999", false); });
    EXPECT_EQ(unlisted.GetCode(), ErrorCode::kLanguageNotSupported);
    const CBaseException broken = CaughtFrom([&] { m_texts.SetLanguageFromString(L"<a>", L"1033", false); });
    EXPECT_EQ(broken.GetCode(), ErrorCode::kInvalidXmlFormat);
    EXPECT_EQ(broken.GetLocation().rfind(L"CLanguageSupportImpl::SetLanguageFromString (", 0), 0u);
}

TEST_F(LanguageSupportTest, ErrorTextsFollowTheProcessLanguage) {
    // Exceptions and GetLanguageText ask the process-wide table, so loading m_texts would have no
    // effect here.
    GetLanguageSupport().SetLanguageFromFile(m_file, L"1031", false);
    EXPECT_EQ(CBaseException(L"", ErrorCode::kLanguageNotSupported, L"").GetText(),
              L"Sprache nicht unterstützt");
    // The sample file has no text for this code; the answer is a built-in one, not the prefixed
    // key.
    EXPECT_EQ(CBaseException(L"", ErrorCode::kTimeout, L"").GetText(), L"Timeout");
    EXPECT_EQ(GetLanguageText(L"HELLO"), L"Hallo");
}

TEST_F(LanguageSupportTest, HostileTextUsedAsPatternNeverReadsMissingArguments) {
    GetLanguageSupport().SetLanguageFromFile(m_file, L"1033", false);
    // One argument fills the first %s. Places without an argument stay as written, and %n is never
    // acted on. With three arguments, as in the next line, %d and the second %s are filled too and
    // only the last %s remains.
    EXPECT_EQ(FormatLanguageText(L"FORMAT", L"three"), L"three items %n %d%s%s");
    EXPECT_EQ(FormatLanguageText(L"FORMAT", L"two", 2, L"!"), L"two items %n 2!%s");
    // For a missing key the prefixed key itself becomes the pattern, so a key with percent signs
    // must be harmless as well.
    EXPECT_EQ(FormatLanguageText(L"MISSING_%s%n"), L"##MISSING_%s%n");
}

// The table holds what the file holds, not the wide form: keys and texts of
// one to four bytes a character come back as they went in, from the file and
// set one by one, and a key one character off finds nothing.
TEST_F(LanguageSupportTest, KeysAndTextsOutsideAsciiComeBackAsTheyWent) {
    m_texts.SetLanguageFromString(LR"(<Texts><languages><language lcid="1033" code="en"/></languages>
  <entry key="Druck_°C"><locale code="en"> Bereich in °C </locale></entry>
  <entry key="Ω_Ω"><locale code="en">€ &amp; 𝄞</locale></entry></Texts>)",
                                  L"1033", false);
    m_texts.SetText(L"Schlüssel_𝄞", L"Wert ü €");
    // The first text was loaded with a blank at each end, which the load trims. In UTF-8 the plain
    // letters take one byte, ° and Ω two, € three and the clef four.
    const std::pair<const wchar_t*, const wchar_t*> found[] = {
        {L"Druck_°C", L"Bereich in °C"}, {L"Ω_Ω", L"€ & 𝄞"}, {L"Schlüssel_𝄞", L"Wert ü €"}};
    for (const auto& [key, text] : found) {
        EXPECT_TRUE(m_texts.HasText(key)) << key;
        EXPECT_EQ(m_texts.GetText(key), text);
        EXPECT_EQ(m_texts.FindText(key), text);
    }
    // Near misses: another last letter, the small omega, the code point right after the clef, and
    // a key cut short.
    for (const wchar_t* key : {L"Druck_°F", L"Ω_ω", L"Schlüssel_𝄟", L"Druck_"}) {
        EXPECT_FALSE(m_texts.FindText(key)) << key;
        EXPECT_EQ(m_texts.GetText(key), std::wstring(L"##") + key);
    }
}

// A key is found only as it was set: keys UTF-8 cannot carry (a lone
// surrogate, a code past U+10FFFF) must not meet each other or U+FFFD, and
// keys apart only in case or in normalisation stay apart, also once merged
// with a loaded language.
TEST_F(LanguageSupportTest, KeysAreFoundOnlyAsTheyWereSet) {
    // The last two are the same é, composed and decomposed. \x110000 fits only a wchar_t wider
    // than 16 bits.
    const std::wstring keys[] = {std::wstring(L"k\xD800"),
                                 std::wstring(L"k\xDC00"),
                                 std::wstring(L"k\x110000"),
                                 L"k\xFFFD",
                                 L"Key",
                                 L"KEY",
                                 L"\x00E9",
                                 L"e\x0301"};
    // Each key's text is its index, which makes a mix-up visible: if the first three all turned
    // into U+FFFD, they would answer 3, the text set last.
    for (std::size_t i = 0; i < std::size(keys); ++i)
        m_texts.SetText(keys[i], std::to_wstring(i));
    m_texts.SetLanguageFromString(LR"(<Texts><languages><language lcid="1033" code="en"/></languages>
  <entry key="key"><locale code="en">loaded</locale></entry></Texts>)",
                                  L"1033", true);
    for (std::size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(m_texts.FindText(keys[i]), std::to_wstring(i)) << i;
    EXPECT_EQ(m_texts.GetText(L"key"), L"loaded");
    // Never set: another lone surrogate, another code out of range, and the bare k that would be
    // left if such characters were dropped.
    for (const std::wstring& key :
         {std::wstring(L"k\xDFFF"), std::wstring(L"k\x7FFFFFFF"), std::wstring(L"k")})
        EXPECT_FALSE(m_texts.HasText(key));
}

TEST_F(LanguageSupportTest, LookupsDuringALoadSeeEitherLanguageCompletely) {
    // Loaded before the reader starts, or its first lookups would rightly find no HELLO and be
    // counted as missing.
    m_texts.SetLanguageFromFile(m_file, L"1033", false);
    std::atomic<bool> done{false};
    std::atomic<int> missing{0};
    std::atomic<int> neither{0};
    std::thread reader([&] {
        while (!done) {
            if (!m_texts.HasText(L"HELLO"))
                ++missing;
            // A text given during a switch is one language's, and never outlives the next switch.
            const std::wstring text = m_texts.GetText(L"HELLO");
            if (text != L"Hello" && text != L"Hallo")
                ++neither;
        }
    });
    // Even rounds load German and odd ones English, so the last round, 49, leaves Hello for the
    // check after the join.
    for (int i = 0; i < 50; ++i)
        m_texts.SetLanguageFromString(Utf8ToWide(kLanguageFile), i % 2 ? L"1033" : L"1031", false);
    done = true;
    reader.join();
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(neither, 0);
    EXPECT_EQ(m_texts.GetText(L"HELLO"), L"Hello");
    m_texts.SetLanguageFromString(Utf8ToWide(kLanguageFile), L"1031", false);
    EXPECT_EQ(m_texts.GetText(L"HELLO"), L"Hallo");
}

// value goes unescaped between single quotes into the test's XML, so it must hold no single quote,
// ampersand or less-than sign.
struct TranslateCase {
    const wchar_t* value;
    const wchar_t* expected;
};

TEST_F(LanguageSupportTest, TranslatorReplacesWholeBracedValuesInTheWholeDocument) {
    GetLanguageSupport().SetLanguageFromFile(m_file, L"1033", false);
    // Only a value that is one braced whole is a key. One pair of braces comes off: {} asks for
    // the empty key, and {{HELLO}} asks for {HELLO}, which is missing and comes back with the
    // prefix.
    const TranslateCase cases[] = {
        {L"{HELLO}", L"Hello"},
        {L"{NOPE}", L"##NOPE"},
        {L"{}", L"empty key"},
        {L"{", L"{"},
        {L"}", L"}"},
        {L"x{HELLO}", L"x{HELLO}"},
        {L"{HELLO}x", L"{HELLO}x"},
        {L"HELLO", L"HELLO"},
        {L"{{HELLO}}", L"##{HELLO}"},
    };
    std::wstring xml = L"<root a='{HELLO}'><child>";
    for (const auto& c : cases)
        xml += L"<v value='" + std::wstring(c.value) + L"'/>";
    xml += L"</child></root>";
    const XmlDocument document = GetXMLLoader().LoadFromString(xml, false, GetNullNamespaceManager());

    // The node handed over is child, yet the attribute of root above it is translated too: the
    // node only leads to its document.
    CTranslator().TranslateAttributeValues(document.SelectSingleNode(L"//child"));
    EXPECT_EQ(document.DocumentElement().GetAttribute(L"a"), L"Hello");
    const XmlNodeList values = document.SelectNodes(L"//v");
    // Stops the test on a mismatch, since the loop uses the same index for cases.
    ASSERT_EQ(values.Length(), std::size(cases));
    for (std::size_t i = 0; i < values.Length(); ++i)
        EXPECT_EQ(values.Item(i).GetAttribute(L"value"), cases[i].expected) << WideToUtf8(cases[i].value);

    // An empty node leads to no document, and the call says so with an error instead of doing
    // nothing.
    const CBaseException error = CaughtFrom([] { CTranslator().TranslateAttributeValues(XmlNode()); });
    EXPECT_EQ(error.GetCode(), ErrorCode::kInvalidArgument);
    EXPECT_EQ(error.GetLocation().rfind(L"CTranslator::TranslateAttributeValues (", 0), 0u);
}
} // namespace
