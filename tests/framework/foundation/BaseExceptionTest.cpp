/*
 * Exercises the framework's exception type from construction to its final report: text lookup,
 * formatting, location chains, COM error info and the catch macros that convert, store, rethrow or
 * log a foreign exception. A thrown value of some kind enters a macro, becomes a CBaseException
 * with code, text, details and location, and each further handler puts its own location in front.
 * Error texts come from a language table shared by the whole process, so tests that change it use
 * a fixture that resets it. The COM tests pass their result through the thread's error object,
 * which has to be read after each call that sets it.
 */
#include "framework/foundation/BaseException.h"
#include "fixtures/TempFolder.h"
#include "framework/LogCapture.h"
#include "framework/foundation/ComErrorReport.h"
#include "framework/foundation/DefaultErrorTexts.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IBaseExceptionAdapter.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/system/RegistryKey.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {
// Stands for an exception type from outside the framework. The code is chosen by the test, while
// location and details are fixed so that the tests can tell which of them a conversion keeps.
class TestAdapter : public IBaseExceptionAdapter {
public:
    explicit TestAdapter(WORD code) : m_code(code) {}
    WORD GetErrorCode() const override { return m_code; }
    std::wstring GetLocation() const override { return L"Foreign::Call (foreign.cpp:1)"; }
    std::wstring GetDetails() const override { return L"foreign details"; }

private:
    WORD m_code;
};

// Each test that touches the language table leaves it empty.
class BaseExceptionTest : public ::testing::Test {
protected:
    // Runs after each fixture test, even a failed one. Without it the entry for ERROR_TEXT_520
    // would replace the English text in whichever test asks for code 520 next.
    void TearDown() override {
        GetLanguageSupport().Clear();
        GetLanguageSupport().SetMissingPrefix(L"##");
    }
};

TEST_F(BaseExceptionTest, ConstructorsSetCodeTextAndErrorFlag) {
    // A default object already reports code 512, so HasError, not the code, tells whether an error
    // is held.
    const CBaseException none;
    EXPECT_FALSE(none.HasError());
    EXPECT_EQ(none.GetCode(), 512);
    EXPECT_EQ(none.GetText(), L"");

    const CBaseException coded(L"A::B (a.cpp:1)", ErrorCode::kInvalidXmlFormat, L"bad");
    EXPECT_TRUE(coded.HasError());
    EXPECT_EQ(coded.GetCode(), 526);
    EXPECT_EQ(coded.GetText(), L"Invalid XML format");
    EXPECT_EQ(coded.GetDetails(), L"bad");
    EXPECT_EQ(coded.GetLocation(), L"A::B (a.cpp:1)");

    // Code 512 without description has no text of its own.
    EXPECT_EQ(CBaseException(L"", ErrorCode::kNotSpecified, L"").GetText(), L"");
    // The type of the second argument selects the constructor: a wstring is a free description
    // that becomes the text under code 512, while a WORD is a code whose text is looked up.
    const CBaseException described(L"loc", std::wstring(L"free text"), L"more");
    EXPECT_TRUE(described.HasError());
    EXPECT_EQ(described.GetCode(), 512);
    EXPECT_EQ(described.GetText(), L"free text");

    // The message from what() lands in the details; the text is the fixed one for code 550.
    const CBaseException standard(L"loc", std::runtime_error("went wrong"));
    EXPECT_EQ(standard.GetCode(), 550);
    EXPECT_EQ(standard.GetText(), L"Catched standard C++ exception");
    EXPECT_EQ(standard.GetDetails(), L"went wrong");

    const CBaseException com(L"loc", ComError(E_FAIL, L"desc", L"src"));
    EXPECT_EQ(com.GetCode(), 549);
    // Compares only the beginning of the report, because the error message after it comes from the
    // system and its wording may differ.
    EXPECT_EQ(com.GetDetails().rfind(L"Report:\nDescription: desc\nError Message: ", 0), 0u);

    const CBaseException adapted(L"loc", TestAdapter(7));
    EXPECT_EQ(adapted.GetCode(), 7);
    // Conversion from an adapter takes over code and details but not the adapter's own location.
    // The given location is followed by a line feed, as if it had been put in front of an empty
    // chain.
    EXPECT_EQ(adapted.GetLocation(), L"loc\n");
    EXPECT_EQ(adapted.GetDetails(), L"foreign details");
}

TEST_F(BaseExceptionTest, TextComesFromLanguageThenEnglishTableThenNotFound) {
    EXPECT_EQ(CBaseException(L"", ErrorCode::kLanguageNotSupported, L"").GetText(),
              L"Language is not supported");
    // The key is ERROR_TEXT_ followed by the decimal code. An entry in the language table wins
    // over the built-in English text.
    GetLanguageSupport().SetText(L"ERROR_TEXT_520", L"Sprache nicht unterstuetzt");
    EXPECT_EQ(CBaseException(L"", ErrorCode::kLanguageNotSupported, L"").GetText(),
              L"Sprache nicht unterstuetzt");
    // Code 600 lies outside the built-in table, so the marker text appears until the language
    // table gets an entry for it.
    EXPECT_EQ(CBaseException(L"", WORD{600}, L"").GetText(), L"_not_found_");
    GetLanguageSupport().SetText(L"ERROR_TEXT_600", L"six hundred");
    EXPECT_EQ(CBaseException(L"", WORD{600}, L"").GetText(), L"six hundred");
    EXPECT_EQ(CBaseException(L"", WORD{520}, L"").GetErrorTextKey(), L"ERROR_TEXT_520");
}

TEST(DefaultErrorTexts, CoversEveryCodeWithoutGaps) {
    const auto& texts = GetErrorTexts();
    // Walks all 74 codes from 512 to 585, both ends included. The checks on 511 and 586 fix the
    // limits, so adding a code to the table means moving the upper one here too.
    for (WORD code = 512; code <= 585; ++code)
        EXPECT_NE(texts.GetText(code), L"_not_found_") << code;
    EXPECT_EQ(texts.GetText(511), L"_not_found_");
    EXPECT_EQ(texts.GetText(586), L"_not_found_");
    EXPECT_EQ(texts.GetText(516), L"Unknwon error");
    EXPECT_EQ(texts.GetText(583), L"Call to Frame Application returned an error or was not accepted");
}

TEST_F(BaseExceptionTest, FormatReplacesFirstOccurrenceOfEachPlaceholderInTurn) {
    const CBaseException error(L"L", ErrorCode::kTimeout, L"D");
    EXPECT_EQ(error.Format(L"%s %m %d"), L"L Timeout D");
    // Only the first %m is replaced; the second stays as plain text.
    EXPECT_EQ(error.Format(L"%m%m"), L"Timeout%m");
    EXPECT_EQ(error.Format(L""), L"");
    // A replacement that itself holds a later placeholder is substituted too:
    // the replacements work on the growing text.
    const CBaseException tricky(L"LOC", ErrorCode::kTimeout, L"%s");
    // The details go in before the location. "%d|%s" first becomes "%s|%s", then the first %s
    // turns into LOC, which gives "LOC|%s". With the opposite order the result would be "%s|LOC".
    EXPECT_EQ(tricky.Format(L"%d|%s"), L"LOC|%s");
}

TEST(FormatLocation, JoinsFunctionFileAndLine) {
    EXPECT_EQ(FormatLocation(L"CGIT::RegisterInterface", "framework/GIT.cpp", 42),
              L"CGIT::RegisterInterface (framework/GIT.cpp:42)");
    EXPECT_EQ(FormatLocation(L"", "x.cpp", 7), L" (x.cpp:7)");
    // The macro records the line on which it stands, the one right after this. A line inserted
    // between the two breaks the comparison.
    const int line = __LINE__ + 1;
    EXPECT_EQ(ZELMAR_LOCATION(L"T::M"),
              L"T::M (tests/framework/foundation/BaseExceptionTest.cpp:" + std::to_wstring(line) + L")");
}

TEST(FormatLocation, WritesEveryLineAndFileInFull) {
    // Covers zero, the step from one digit to two, negative numbers and both ends of int. The
    // smallest int is written as a subtraction because 2147483648 does not fit an int literal. In
    // the last case the bytes C5 BD decode to U+017D and E2 82 AC to U+20AC.
    const struct {
        const char* file;
        int line;
        const wchar_t* expected;
    } cases[] = {
        {"a.cpp", 0, L"F (a.cpp:0)"},
        {"a.cpp", 9, L"F (a.cpp:9)"},
        {"a.cpp", 10, L"F (a.cpp:10)"},
        {"a.cpp", -7, L"F (a.cpp:-7)"},
        {"a.cpp", 2147483647, L"F (a.cpp:2147483647)"},
        {"a.cpp", -2147483647 - 1, L"F (a.cpp:-2147483648)"},
        // A file name beyond ASCII arrives as UTF-8.
        {"d/\xC5\xBD\xE2\x82\xAC.cpp", 1, L"F (d/\u017D\u20AC.cpp:1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLocation(L"F", c.file, c.line), c.expected) << c.line;
}

TEST(BaseException, AddLocationPrependsAndKeepsTrailingLineFeedOfEmptyChain) {
    CBaseException error(L"", ErrorCode::kTimeout, L"");
    // The new location and a line feed go in front of what is there; with an empty chain that
    // leaves "outer" and a trailing line feed.
    error.AddLocation(L"outer");
    EXPECT_EQ(error.GetLocation(), L"outer\n");
    // Rethrow adds the location to this very object before throwing, so the change can be read
    // from it afterwards.
    EXPECT_THROW(error.Rethrow(L"outermost"), CBaseException);
    EXPECT_EQ(error.GetLocation(), L"outermost\nouter\n");
}

// Innermost of four nested functions. Its location has no file or line, which lets the test
// recognise it at the end of the chain.
void Thrower() {
    throw CBaseException(L"throw site", ErrorCode::kStreamError, L"d");
}
void Inner() {
    try {
        Thrower();
    }
    // The macro supplies the catch handlers that complete the try block, so it must follow the
    // closing brace directly. It adds the given name with file and line, then throws again for the
    // caller's handler.
    ZELMAR_CATCH_AND_RETHROW(L"Test::Inner")
}
void Middle() {
    try {
        Inner();
    }
    ZELMAR_CATCH_AND_RETHROW(L"Test::Middle")
}
void Outer() {
    try {
        Middle();
    }
    ZELMAR_CATCH_AND_RETHROW(L"Test::Outer")
}

TEST(HandlerChain, RethrowingFormChainsLocationsOutermostFirst) {
    try {
        Outer();
        FAIL() << "nothing thrown";
    } catch (const CBaseException& error) {
        const std::wstring location = error.GetLocation();
        const auto outer = location.find(L"Test::Outer (");
        // The leading line feed in the search text proves that the location starts a line of its
        // own.
        const auto middle = location.find(L"\nTest::Middle (");
        const auto inner = location.find(L"\nTest::Inner (");
        EXPECT_EQ(outer, 0u);
        EXPECT_LT(outer, middle);
        EXPECT_LT(middle, inner);
        // The 11 characters are the line feed plus the ten of "throw site". The original location
        // has to stay last in the chain.
        EXPECT_EQ(location.substr(location.size() - 11), L"\nthrow site");
        EXPECT_NE(location.find(L"BaseExceptionTest.cpp:"), std::wstring::npos);
        EXPECT_EQ(error.GetCode(), ErrorCode::kStreamError);
        EXPECT_EQ(error.GetDetails(), L"d");
    }
}

// One kind of thrown value with the code, text and details its conversion must give. Details of
// "*" mean that they are not compared, which is needed where they contain system text.
struct KindCase {
    const char* name;
    std::function<void()> raise;
    WORD code;
    std::wstring text;
    std::wstring details;
};

// Each function throws a different type, so each entry takes its own way through the handlers. The
// int matches none of the known types and ends as code 516; code 7 from the adapter has no table
// entry, hence the marker text.
std::vector<KindCase> KindCases() {
    return {
        {"framework", [] { throw CBaseException(L"site", ErrorCode::kTimeout, L"t"); }, 565, L"Timeout",
         L"t"},
        {"com", [] { throw ComError(E_FAIL); }, 549, L"Catched COM wrapper exception", L"*"},
        {"bstr", [] { throw Bstr(L"bstr text"); }, 512, L"bstr text", L""},
        {"wstring", [] { throw std::wstring(L"wide text"); }, 512, L"wide text", L""},
        {"literal", [] { throw L"literal text"; }, 512, L"literal text", L""},
        {"standard", [] { throw std::logic_error("logic"); }, 550, L"Catched standard C++ exception",
         L"logic"},
        {"adapter", [] { throw TestAdapter(7); }, 7, L"_not_found_", L"foreign details"},
        {"other", [] { throw 42; }, 516, L"Unknwon error", L""},
    };
}

TEST(HandlerChain, RethrowingAndStoringFormsConvertEveryKind) {
    for (const auto& c : KindCases()) {
        SCOPED_TRACE(c.name);
        // Starts without an error, so the check of HasError after the macro proves that the
        // handler filled it.
        CBaseException stored;
        try {
            c.raise();
        }
        ZELMAR_CATCH_AND_STORE(L"Test::Store", stored)
        ASSERT_TRUE(stored.HasError());
        EXPECT_EQ(stored.GetCode(), c.code);
        EXPECT_EQ(stored.GetText(), c.text);
        if (c.details != L"*") {
            EXPECT_EQ(stored.GetDetails(), c.details);
        }
        EXPECT_EQ(stored.GetLocation().rfind(L"Test::Store (", 0), 0u);

        try {
            // The inner try lets the macro convert the raised value and throw again; the outer one
            // receives the result, which must be a CBaseException whatever was raised.
            try {
                c.raise();
            }
            ZELMAR_CATCH_AND_RETHROW(L"Test::Rethrow")
        } catch (const CBaseException& thrown) {
            EXPECT_EQ(thrown.GetCode(), c.code);
            EXPECT_EQ(thrown.GetLocation().rfind(L"Test::Rethrow (", 0), 0u);
        }
    }
}

TEST(HandlerChain, StoringFormLeavesTheCaughtExceptionUnchanged) {
    CBaseException original(L"site", ErrorCode::kTimeout, L"");
    CBaseException stored;
    try {
        throw original;
    }
    ZELMAR_CATCH_AND_STORE(L"Test::Store", stored)
    EXPECT_EQ(original.GetLocation(), L"site");
    // The stored exception has the handler's location first and the original one on the next line.
    EXPECT_NE(stored.GetLocation().find(L"\nsite"), std::wstring::npos);
}

struct ErrorInfoTexts {
    GUID guid;
    Bstr source;
    Bstr description;
};

// Fetches the thread's current error object and copies its parts out. GetErrorInfo also clears
// that object, so it can be read once per SetComErrorInfo call. If there is none, the expectation
// fails and the early return hands back a null GUID and no strings instead of using a null
// pointer.
ErrorInfoTexts TakeErrorInfo() {
    ComPtr<IErrorInfo> info;
    EXPECT_EQ(GetErrorInfo(0, info.Put()), S_OK);
    ErrorInfoTexts texts{};
    if (!info)
        return texts;
    info->GetGUID(&texts.guid);
    info->GetSource(texts.source.Put());
    info->GetDescription(texts.description.Put());
    return texts;
}

TEST_F(BaseExceptionTest, ComErrorInfoCarriesCodeAndTextForTheCaller) {
    // The result code is 0x80040000 plus the error code: 548 is 0x224 and gives 0x80040224.
    const struct {
        WORD code;
        std::uint32_t hr;
    } cases[] = {{548, 0x80040224u}, {520, 0x80040208u}, {512, 0x80040200u}};
    for (const auto& c : cases) {
        const CBaseException error(L"", c.code, L"");
        EXPECT_EQ(static_cast<std::uint32_t>(error.SetComErrorInfo(GUID_NULL, GUID_NULL)), c.hr);
        const auto info = TakeErrorInfo();
        EXPECT_EQ(info.guid, GUID_NULL);
        // With a null class id there is no ProgID to name, so the source stays null.
        EXPECT_TRUE(info.source.IsNull());
        EXPECT_EQ(info.description.Str(), error.GetText());
    }
}

TEST_F(BaseExceptionTest, ComErrorInfoNamesTheProgIdOfARegisteredClass) {
    TempFolder folder;
    const std::string registry = (folder.Path() / "registry.xml").string();
    // Points the registry at a file in the temporary folder before the key is created. The
    // variable has to stay set until SetComErrorInfo has looked up the class.
    setenv("ZELMAR_REGISTRY", registry.c_str(), 1);
    constexpr CLSID kClass = MakeGuid("6F1D2C3B-0A9E-4F6D-8C7B-1A2B3C4D5E6F");
    constexpr IID kInterface = MakeGuid("11111111-2222-3333-4444-555555555555");
    RegistryKey key;
    // COM registration keeps the ProgID in a subkey below CLSID and the class id in braces; the
    // lookup under test has to find it there.
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, L"CLSID\\" + StringFromCLSID(kClass) + L"\\ProgID"),
              ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(L"", L"Test.Class.1"), ERROR_SUCCESS);

    // The exception is a temporary that is gone after this statement; the error info it set stays
    // with the thread and is read next.
    CBaseException(L"", ErrorCode::kDtmBusy, L"").SetComErrorInfo(kClass, kInterface);
    const auto info = TakeErrorInfo();
    unsetenv("ZELMAR_REGISTRY");
    EXPECT_EQ(info.guid, kInterface);
    EXPECT_EQ(info.source.Str(), L"Test.Class.1");
    EXPECT_EQ(info.description.Str(), L"DTM is busy");
}
} // namespace

namespace {
// Without a system text, codes from 0x80040200 upwards are numbered from that base: 0x205 gives 5,
// and 0x80041234 gives 0x1234 - 0x200 = 0x1034, which is 4148. The code 0x1FF lies just below the
// base and is printed in hexadecimal as unknown.
TEST(ComErrorReport, HasFourLinesAndFallsBackForCodesWithoutSystemText) {
    EXPECT_EQ(FormatComErrorReport(ComError(MakeItfError(0x205))),
              L"Report:\nDescription: \nError Message: IDispatch error #5\nSource: \n");
    EXPECT_EQ(FormatComErrorReport(ComError(static_cast<HRESULT>(0x80041234u), L"what", L"who")),
              L"Report:\nDescription: what\nError Message: IDispatch error #4148\nSource: who\n");
    EXPECT_EQ(FormatComErrorReport(ComError(MakeItfError(0x1FF))),
              L"Report:\nDescription: \nError Message: Unknown error 0x800401FF\nSource: \n");
    // The system's wording for E_POINTER is not fixed here; the test only makes sure that neither
    // fallback was used.
    const std::wstring known = FormatComErrorReport(ComError(E_POINTER));
    EXPECT_EQ(known.find(L"Unknown error"), std::wstring::npos);
    EXPECT_EQ(known.find(L"IDispatch error"), std::wstring::npos);
}
} // namespace

namespace {
// A record has location, text and details, each ended by a line feed. The thrown wstring has no
// details, so its record ends in an empty line.
TEST(HandlerChain, LoggingFormWritesOneLevelOneRecordPerKind) {
    const struct {
        const char* name;
        std::function<void()> raise;
        std::wstring record; // after "Level: 1, ctx\n"
    } cases[] = {
        {"framework", [] { throw CBaseException(L"site", ErrorCode::kTimeout, L"t"); },
         L"site\nTimeout\nt\n"},
        {"com", [] { throw ComError(E_FAIL, L"d", L"s"); }, L"\nCOM exception\nReport:\nDescription: d\n"},
        {"text", [] { throw std::wstring(L"thrown text"); }, L"\nthrown text\n\n"},
        {"standard", [] { throw std::runtime_error("broken"); }, L"\nC++ Exception\nbroken\n"},
        {"adapter", [] { throw TestAdapter(7); },
         L"Foreign::Call (foreign.cpp:1)\nIBaseExceptionAdapter Exception, ErrorCode=7\nforeign details\n"},
        {"other", [] { throw 3.5; }, L"\nUnhandled Exception\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each kind, before anything is thrown, so that the search below looks at
        // the output of this pass.
        LogCapture log;
        try {
            c.raise();
        }
        ZELMAR_CATCH_AND_LOG(L"Test::Logged", L"ctx")
        const std::wstring text = log.Text();
        const auto start = text.find(L"Level: 1, ctx\n");
        ASSERT_NE(start, std::wstring::npos) << WideToUtf8(text);
        // Skips the 14 characters of the header searched for above, its line feed included.
        const std::wstring record = text.substr(start + 14);
        // An expected record that begins with a line feed has no location from the exception
        // itself; the handler's location then fills the first line. Its line number is not fixed,
        // so that line is checked by its beginning and the rest by searching from the line feed
        // on.
        const bool ownLocation = c.record.front() == L'\n';
        if (ownLocation) {
            EXPECT_EQ(record.rfind(L"Test::Logged (tests/framework/foundation/BaseExceptionTest.cpp:", 0),
                      0u);
        }
        EXPECT_NE(record.find(c.record), std::wstring::npos) << WideToUtf8(record);
    }
}
} // namespace
