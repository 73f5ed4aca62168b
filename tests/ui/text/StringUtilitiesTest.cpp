/*
 * Pins down the string helpers by tables of inputs and expected results, then their stream format
 * by way of a scripted in-memory stream. The table tests go on after a mismatch, so one run shows
 * each wrong row. The stream tests write texts, compare the raw bytes and read them back from the
 * same stream, which needs its position set back to the start first. Error tests compare the whole
 * exception message, so a change of wording in the helpers has to be made here too.
 */
#include "ui/text/StringUtilities.h"

#include "fixtures/ScriptedStream.h"

#include <gtest/gtest.h>

namespace {
TEST(StringUtilities, ReplaceChangesOnlyTheFirstOccurrence) {
    EXPECT_EQ(CStringUtilities::Replace(L"{min} to {min}", L"{min}", L"0"), L"0 to {min}");
    EXPECT_EQ(CStringUtilities::Replace(L"abc", L"x", L"y"), L"abc");
}

// One pair of texts and whether they count as equal under the given case rule.
struct CompareCase {
    const wchar_t* a;
    const wchar_t* b;
    bool ignoreCase;
    bool equal;
};

// A-umlaut and a-umlaut stay different even with ignoreCase set, although ToLower and ToUpper do
// map them to each other. Texts of different length are never equal.
TEST(StringUtilities, CompareFoldsOnlyAsciiLettersWhenAsked) {
    const CompareCase cases[] = {
        {L"Value", L"vALUE", false, false}, {L"Value", L"vALUE", true, true},    {L"", L"", false, true},
        {L"ab", L"abc", true, false},       {L"\u00C4", L"\u00E4", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStringUtilities::Compare(c.a, c.b, c.ignoreCase), c.equal) << c.a << L" / " << c.b;
}

// One text and part with the expected answer of each of the three searches. An empty part is
// contained in, starts and ends any text.
struct SearchCase {
    const wchar_t* text;
    const wchar_t* part;
    bool contains;
    bool startsWith;
    bool endsWith;
};

TEST(StringUtilities, SearchOperations) {
    const SearchCase cases[] = {
        {L"pressure", L"", true, true, true},
        {L"pressure", L"press", true, true, false},
        {L"pressure", L"sure", true, false, true},
        {L"pressure", L"x", false, false, false},
        // Overlapping occurrences count: the suffix is compared at the end.
        {L"aaa", L"aa", true, true, true},
        {L"aa", L"aaa", false, false, false},
        {L"abab", L"ab", true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CStringUtilities::Contains(c.text, c.part), c.contains) << c.text << L" " << c.part;
        EXPECT_EQ(CStringUtilities::StartsWith(c.text, c.part), c.startsWith) << c.text << L" " << c.part;
        EXPECT_EQ(CStringUtilities::EndsWith(c.text, c.part), c.endsWith) << c.text << L" " << c.part;
    }
}

// `actual` is computed while the table is built, so all the calls have run before the first
// comparison.
struct TextCase {
    std::wstring actual;
    std::wstring expected;
};

// SubString gives nothing when the range does not fit, rather than a shortened piece: from 3 only
// two characters of "abcde" are left, so a count of 3 yields an empty string. The Before and After
// forms return the whole text when no separator occurs. Trimming leaves the no-break space U+00A0
// alone.
TEST(StringUtilities, CaseTrimAndSubstrings) {
    const TextCase cases[] = {
        {CStringUtilities::ToLower(L"AbC\u00C4"), L"abc\u00E4"},
        {CStringUtilities::ToUpper(L"aBc\u00E4"), L"ABC\u00C4"},
        {CStringUtilities::Concat(L"ab", L"cd"), L"abcd"},
        {CStringUtilities::Trim(L" \t \r\n"), L""},
        {CStringUtilities::Trim(L"\t x y \n"), L"x y"},
        {CStringUtilities::TrimLeft(L"  x  "), L"x  "},
        {CStringUtilities::TrimRight(L"  x  "), L"  x"},
        {CStringUtilities::TrimLeft(L"\u00A0x"), L"\u00A0x"},
        {CStringUtilities::SubString(L"abcde", 3, 2), L"de"},
        {CStringUtilities::SubString(L"abcde", 3, 3), L""},
        {CStringUtilities::SubString(L"abcde", 9, 0), L""},
        {CStringUtilities::SubStringBefore(L"11.0.9600", L"."), L"11"},
        {CStringUtilities::SubStringBefore(L"11", L"."), L"11"},
        {CStringUtilities::SubStringAfter(L"a/b\\c", L"/\\"), L"c"},
        {CStringUtilities::SubStringAfter(L"abc", L"/"), L"abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
    // Two letters of two bytes each and one surrogate pair of four bytes make 8.
    EXPECT_EQ(CStringUtilities::ByteLength(L"ab\U0001F600"), 8u);
}

// `separators` is a set of single characters, each of which splits on its own.
struct SplitCase {
    const wchar_t* text;
    const wchar_t* separators;
    std::vector<std::wstring> pieces;
};

// A text with n separators gives n + 1 pieces, so an empty text still gives one empty piece.
TEST(StringUtilities, SplitKeepsEmptyPieces) {
    const SplitCase cases[] = {
        {L"a,,b,", L",", {L"a", L"", L"b", L""}},
        {L"192.168;0.1", L".;", {L"192", L"168", L"0", L"1"}},
        {L"", L",", {L""}},
        {L"abc", L",", {L"abc"}},
    };
    for (const auto& c : cases) {
        // The vector starts with an entry to prove that Split appends and does not clear what the
        // caller already had.
        std::vector<std::wstring> pieces{L"kept"};
        CStringUtilities::Split(c.text, pieces, c.separators);
        // Must stop the test here: front() and begin() + 1 are undefined on an empty vector.
        ASSERT_FALSE(pieces.empty());
        EXPECT_EQ(pieces.front(), L"kept");
        EXPECT_EQ(std::vector<std::wstring>(pieces.begin() + 1, pieces.end()), c.pieces) << c.text;
    }
}

TEST(StringUtilities, AppendToTextAppendsInPlace) {
    std::wstring text = L"id=";
    // The inner call returns the same string by reference, which lets the calls be nested.
    AppendToText(AppendToText(text, -12), L"/");
    AppendToText(text, std::wstring(L"x"));
    // A null pointer appends nothing.
    AppendToText(text, static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(text, L"id=-12/x");
}
} // namespace

namespace {
// Each value is cast to one byte, so the list should stay within 0 to 255.
std::vector<BYTE> Bytes(std::initializer_list<int> values) {
    std::vector<BYTE> bytes;
    for (int v : values)
        bytes.push_back(static_cast<BYTE>(v));
    return bytes;
}

// The count comes first as four bytes, low byte first, and counts bytes, not characters: "ab" and
// U+1F600 are four UTF-16 units, hence 8. The last character is stored as the pair D83D DE00, each
// unit low byte first. An empty text is just a count of zero.
TEST(StringUtilitiesStream, WritesByteCountAndUtf16UnitsWithoutTerminator) {
    auto stream = CreateComObject<test::ScriptedStream>();
    CStringUtilities::WriteToStream(L"ab\U0001F600", stream.Get());
    CStringUtilities::WriteToStream(L"", stream.Get());
    EXPECT_EQ(stream->m_bytes,
              Bytes({8, 0, 0, 0, 'a', 0, 'b', 0, 0x3D, 0xD8, 0x00, 0xDE, /* empty */ 0, 0, 0, 0}));
    // Both reads depend on this rewind, and the second also on the first having consumed exactly
    // its own count and data.
    stream->m_position = 0;
    EXPECT_EQ(CStringUtilities::ReadFromStream(stream.Get()), L"ab\U0001F600");
    EXPECT_EQ(CStringUtilities::ReadFromStream(stream.Get()), L"");
}

TEST(StringUtilitiesStream, NullStreamsAreInvalidArguments) {
    try {
        CStringUtilities::WriteToStream(L"x", nullptr);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "CStringUtilities::WriteToStream: Stream is null");
    }
    try {
        CStringUtilities::ReadFromStream(nullptr);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "CStringUtilities::ReadFromStream: Stream is null");
    }
}

TEST(StringUtilitiesStream, FailedOrShortTransfersNameTheirHResult) {
    auto failing = CreateComObject<test::ScriptedStream>();
    // E_FAIL is 0x80004005, which reads as -2147467259 when taken as a signed 32-bit number, the
    // form used in the message.
    failing->m_writeResult = E_FAIL;
    try {
        CStringUtilities::WriteToStream(L"x", failing.Get());
        FAIL();
    } catch (const CStreamCallError& e) {
        EXPECT_STREQ(e.what(),
                     "CStringUtilities::WriteToStream: Failed writing to stream. HRESULT=-2147467259");
    }
    // S_FALSE is a success code by its sign, yet a write that returns it must count as failed. The
    // empty text shows that writing the count alone is checked.
    failing->m_writeResult = S_FALSE;
    EXPECT_THROW(CStringUtilities::WriteToStream(L"", failing.Get()), std::runtime_error);

    struct ReadCase {
        std::vector<BYTE> bytes;
        bool shortReadsSucceed;
    };
    // The first row ends inside the four-byte count. The next two promise four bytes and hold two;
    // they differ only in the flag, so a short read must be noticed whether or not the stream
    // reports it as a success.
    const ReadCase truncated[] = {
        {Bytes({4, 0}), false},
        {Bytes({4, 0, 0, 0, 'a', 0}), false},
        {Bytes({4, 0, 0, 0, 'a', 0}), true},
        // A corrupt count far beyond the data fails without reserving it.
        {Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}), false},
    };
    for (const auto& c : truncated) {
        auto stream = CreateComObject<test::ScriptedStream>(c.bytes);
        stream->m_shortReadsSucceed = c.shortReadsSucceed;
        try {
            CStringUtilities::ReadFromStream(stream.Get());
            ADD_FAILURE() << c.bytes.size();
        } catch (const CStreamCallError& e) {
            // S_FALSE has the value 1, which is the number at the end of the message below.
            EXPECT_EQ(e.GetHResult(), S_FALSE);
            EXPECT_STREQ(e.what(), "CStringUtilities::ReadFromStream: Failed reading from stream. HRESULT=1");
        }
    }
}
} // namespace
