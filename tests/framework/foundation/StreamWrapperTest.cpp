/*
 * Fixes the byte layout in which the stream wrapper stores numbers, texts and variants, and the
 * repository block built on top of it. A scripted stream exposes its bytes and position and can
 * cut short or fail its calls, while ErrorOf turns a thrown exception into a code and details that
 * can be compared. Writing leaves the stream pointer behind the data, so a test that reads back
 * first sets the position. The later tests feed damaged or oversized data and check which error
 * results and what the repository keeps.
 */
#include "framework/foundation/StreamWrapper.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/Repository.h"

#include "fixtures/ScriptedStream.h"
#include "framework/LogCapture.h"
#include "platform/com/ComError.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
using Bytes = std::vector<BYTE>;

// Takes ints so that the tables can mix characters and numbers without narrowing errors; a value
// above 255 would lose its upper bits.
Bytes MakeBytes(std::initializer_list<int> values) {
    Bytes bytes;
    for (int v : values)
        bytes.push_back(static_cast<BYTE>(v));
    return bytes;
}

// Runs the operation and returns the code and details of the CBaseException it threw.
std::pair<WORD, std::wstring> ErrorOf(const std::function<void()>& operation) {
    try {
        // An exception of another type is not caught here and fails the calling test.
        operation();
    } catch (const CBaseException& e) {
        return {e.GetCode(), e.GetDetails()};
    }
    // A normal return gives code 0 and a telling text, so a missing exception shows up as a
    // mismatch in the comparison.
    return {0, L"no exception"};
}

Variant Bstring(const wchar_t* text) {
    return Variant(std::wstring_view(text));
}

struct GoldenCase {
    const char* name;
    std::function<void(CStreamWrapper&)> write;
    Bytes bytes;
};

// Numbers are little-endian and a variant starts with its two-byte type. A plain text stores its
// byte count without a terminator, "abc" as 6, whereas a VT_BSTR counts the terminator, so "hi" is
// also 6. VT_EMPTY is stored like an empty text, with the count 2, and a null object as sixteen
// zero bytes of class id.
TEST(StreamWrapper, WritesTheStoredLayout) {
    Variant nullObject(static_cast<IUnknown*>(nullptr));
    const GoldenCase cases[] = {
        {"DWORD", [](CStreamWrapper& s) { s.WriteDWORD(0x01020304u); }, MakeBytes({4, 3, 2, 1})},
        {"three characters", [](CStreamWrapper& s) { s.WriteString(L"abc"); },
         MakeBytes({6, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0})},
        {"empty text", [](CStreamWrapper& s) { s.WriteString(L""); }, MakeBytes({0, 0, 0, 0})},
        {"VT_I4", [](CStreamWrapper& s) { s.WriteVariant(Variant(LONG{-2})); },
         MakeBytes({3, 0, 0xFE, 0xFF, 0xFF, 0xFF})},
        {"VT_BSTR", [](CStreamWrapper& s) { s.WriteVariant(Bstring(L"hi")); },
         MakeBytes({8, 0, 6, 0, 0, 0, 'h', 0, 'i', 0, 0, 0})},
        {"VT_EMPTY", [](CStreamWrapper& s) { s.WriteVariant(Variant()); },
         MakeBytes({0, 0, 2, 0, 0, 0, 0, 0})},
        {"empty VT_BSTR", [](CStreamWrapper& s) { s.WriteVariant(Variant(std::wstring_view())); },
         MakeBytes({8, 0, 2, 0, 0, 0, 0, 0})},
        {"VT_UI1", [](CStreamWrapper& s) { s.WriteVariant(Variant(BYTE{0xAB})); }, MakeBytes({17, 0, 0xAB})},
        {"VT_BOOL", [](CStreamWrapper& s) { s.WriteVariant(Variant(true)); }, MakeBytes({11, 0, 0xFF, 0xFF})},
        {"VT_R8", [](CStreamWrapper& s) { s.WriteVariant(Variant(1.0)); },
         MakeBytes({5, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"null object", [&](CStreamWrapper& s) { s.WriteVariant(nullObject); },
         MakeBytes({13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        // A fresh stream per case, so the compared bytes are those of one write.
        auto stream = CreateComObject<test::ScriptedStream>();
        CStreamWrapper wrapper(stream.Get());
        c.write(wrapper);
        EXPECT_EQ(stream->m_bytes, c.bytes) << c.name;
    }
}

TEST(StreamWrapper, NullBstrIsTheCountZeroAlone) {
    auto stream = CreateComObject<test::ScriptedStream>();
    CStreamWrapper wrapper(stream.Get());
    VARIANT nullText;
    VariantInit(&nullText);
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    wrapper.WriteVariant(nullText);
    // The count 0 without a terminator keeps a null BSTR apart from an empty one, which has the
    // count 2 and a terminator, so the null survives reading back.
    EXPECT_EQ(stream->m_bytes, MakeBytes({8, 0, 0, 0, 0, 0}));
    stream->m_position = 0;
    const Variant back = wrapper.ReadVariant();
    EXPECT_EQ(back.vt, VT_BSTR);
    EXPECT_EQ(back.bstrVal, nullptr);
}

TEST(StreamWrapper, ValuesReadBackAsWritten) {
    // The text holds a character beyond the 16-bit range, which takes two UTF-16 units and must
    // come back whole.
    const Variant values[] = {
        Variant(LONG{-7}), Variant(BYTE{200}), Variant(SHORT{-300}), Variant(ULONGLONG{1} << 40),
        Variant(2.5f),     Variant(-0.125),    Variant(false),       Bstring(L"\u00E4\U0001F600"),
        Variant()};
    auto stream = CreateComObject<test::ScriptedStream>();
    CStreamWrapper wrapper(stream.Get());
    wrapper.WriteDWORD(42);
    wrapper.WriteString(L"name");
    for (const auto& value : values)
        wrapper.WriteVariant(value);
    stream->m_position = 0;
    EXPECT_EQ(wrapper.ReadDWORD(), 42u);
    EXPECT_EQ(wrapper.ReadString(), L"name");
    for (const auto& value : values) {
        const Variant back = wrapper.ReadVariant();
        ASSERT_EQ(back.vt, value.vt);
        // A BSTR is compared by its text, since the pointers differ. For the other types the whole
        // eight-byte union is compared, which requires that the bytes a narrow type does not use
        // are equal in both variants.
        if (value.vt == VT_BSTR)
            EXPECT_EQ(std::wstring(back.bstrVal), std::wstring(value.bstrVal));
        else
            EXPECT_EQ(back.llVal & 0xFFFFFFFFFFFFFFFFull, value.llVal & 0xFFFFFFFFFFFFFFFFull);
    }
}

TEST(StreamWrapper, OtherTypesTravelAsText) {
    // VT_NULL has no text form, so it cannot be written; nothing reaches the stream.
    auto target = CreateComObject<test::ScriptedStream>();
    CStreamWrapper writer(target.Get());
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    // The details carry the failed conversion's HRESULT as a signed decimal number.
    EXPECT_EQ(ErrorOf([&] { writer.WriteVariant(null); }),
              std::make_pair(ErrorCode::kStreamError, std::to_wstring(DISP_E_TYPEMISMATCH)));
    // The type must therefore not be written before the conversion has succeeded, or a half value
    // would remain in the stream.
    EXPECT_TRUE(target->m_bytes.empty());

    // Stored in text form: VT_NULL converts back; a type the runtime does not know fails.
    auto stored = CreateComObject<test::ScriptedStream>(
        MakeBytes({1, 0, 2, 0, 0, 0, 0, 0, /* VT_BYREF|VT_I4 */ 3, 0x40, 4, 0, 0, 0, '5', 0, 0, 0}));
    CStreamWrapper reader(stored.Get());
    // The two stored values follow each other: type 1 with an empty text, then type 0x4003 with
    // the text "5". The second read starts where the first one ended.
    EXPECT_EQ(reader.ReadVariant().vt, VT_NULL);
    EXPECT_EQ(ErrorOf([&] { reader.ReadVariant(); }),
              std::make_pair(ErrorCode::kStreamError, std::to_wstring(DISP_E_BADVARTYPE)));
}

TEST(StreamWrapper, StoredObjectsAreNeverCreated) {
    // Type 9 is VT_DISPATCH. One byte of the class id is set because sixteen zero bytes would be
    // the stored form of a null object.
    Bytes bytes = MakeBytes({9, 0});
    for (int i = 0; i < 16; ++i)
        bytes.push_back(i == 3 ? 1 : 0);
    auto stream = CreateComObject<test::ScriptedStream>(bytes);
    CStreamWrapper wrapper(stream.Get());
    EXPECT_EQ(ErrorOf([&] { wrapper.ReadVariant(); }).first, ErrorCode::kStreamError);

    auto object = CreateComObject<test::ScriptedStream>();
    auto target = CreateComObject<test::ScriptedStream>();
    CStreamWrapper writer(target.Get());
    EXPECT_EQ(ErrorOf([&] {
                  writer.WriteVariant(Variant(static_cast<IUnknown*>(static_cast<IStream*>(object.Get()))));
              }).first,
              ErrorCode::kStreamError);
    // Refusing a live object happens before its type is written.
    EXPECT_TRUE(target->m_bytes.empty());
}

// The bytes end inside the item that the read function asks for; the name tells where.
struct TruncatedCase {
    const char* name;
    Bytes bytes;
    std::function<void(CStreamWrapper&)> read;
};

TEST(StreamWrapper, ShortReadsAreStreamErrorsWithDetailsOne) {
    // The huge count is 0x07FFFFFE, 134217726 bytes, with a single unit behind it. It has to end
    // as the same short-read error as the small cases.
    const TruncatedCase cases[] = {
        {"DWORD", MakeBytes({1, 2, 3}), [](CStreamWrapper& s) { s.ReadDWORD(); }},
        {"string count", MakeBytes({6, 0}), [](CStreamWrapper& s) { s.ReadString(); }},
        {"string units", MakeBytes({6, 0, 0, 0, 'a', 0}), [](CStreamWrapper& s) { s.ReadString(); }},
        {"VARTYPE", MakeBytes({3}), [](CStreamWrapper& s) { s.ReadVariant(); }},
        {"VT_I4 payload", MakeBytes({3, 0, 1, 2}), [](CStreamWrapper& s) { s.ReadVariant(); }},
        {"VT_R8 payload", MakeBytes({5, 0, 1, 2, 3, 4, 5, 6, 7}), [](CStreamWrapper& s) { s.ReadVariant(); }},
        {"VT_BSTR count", MakeBytes({8, 0, 6, 0}), [](CStreamWrapper& s) { s.ReadVariant(); }},
        {"VT_BSTR units", MakeBytes({8, 0, 6, 0, 0, 0, 'a', 0}), [](CStreamWrapper& s) { s.ReadVariant(); }},
        {"huge VT_BSTR count", MakeBytes({8, 0, 0xFE, 0xFF, 0xFF, 0x07, 'a', 0}),
         [](CStreamWrapper& s) { s.ReadVariant(); }},
        {"class id", MakeBytes({13, 0, 0, 0, 0}), [](CStreamWrapper& s) { s.ReadVariant(); }},
    };
    // A stream may report a short read as a success with fewer bytes or with another result. Both
    // ways must give the details 1, the value of S_FALSE, so the byte count has to be checked as
    // well as the result.
    for (bool shortReadsSucceed : {false, true}) {
        for (const auto& c : cases) {
            auto stream = CreateComObject<test::ScriptedStream>(c.bytes);
            stream->m_shortReadsSucceed = shortReadsSucceed;
            CStreamWrapper wrapper(stream.Get());
            const auto [code, details] = ErrorOf([&] { c.read(wrapper); });
            EXPECT_EQ(code, ErrorCode::kStreamError) << c.name;
            EXPECT_EQ(details, L"1") << c.name;
        }
    }
}

// A text longer than any the DTM reads is refused by its count, before a
// byte of it is read, though the stream holds all of it; the longest is read.
TEST(StreamWrapper, ATextLongerThanAnyTheDtmReadsIsRefusedBeforeItIsRead) {
    // The limit of a VT_BSTR is two bytes higher because its count includes the terminator.
    const struct {
        const char* name;
        Bytes type; // in front of the count
        ULONG longest;
        std::function<void(CStreamWrapper&)> read;
    } cases[] = {
        {"text", {}, CStreamWrapper::kMaxTextBytes, [](CStreamWrapper& s) { s.ReadString(); }},
        {"VT_BSTR, with its terminator", MakeBytes({8, 0}), CStreamWrapper::kMaxTextBytes + 2,
         [](CStreamWrapper& s) { s.ReadVariant(); }},
    };
    // Appends the count as four bytes, lowest first, as the wrapper stores it.
    const auto counted = [](Bytes bytes, ULONG count) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<BYTE>(count >> shift));
        return bytes;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One UTF-16 unit more than allowed; an odd count could be refused for another reason.
        const ULONG beyond = c.longest + 2;
        auto whole = CreateComObject<test::ScriptedStream>(counted(c.type, beyond));
        // The run supplies the text right behind the count, as beyond / 2 units of two bytes, so
        // the refusal cannot come from missing data.
        whole->m_run = test::ScriptedStream::Run{whole->m_bytes.size(), MakeBytes({'a', 0}), beyond / 2};
        CStreamWrapper reader(whole.Get());
        const auto [code, details] = ErrorOf([&] { c.read(reader); });
        EXPECT_EQ(code, ErrorCode::kUnexpectedFileContent);
        EXPECT_NE(details.find(std::to_wstring(beyond) + L" bytes"), std::wstring::npos) << details;
        // For the VT_BSTR case this allows 2 + 8 = 10 bytes, far less than the text itself.
        EXPECT_LE(whole->m_bytesRead, c.type.size() + 8) << "no more than the count, looked at twice";

        // This stream ends after one unit of the longest text.
        Bytes cut = counted(c.type, c.longest);
        cut.insert(cut.end(), {'a', 0});
        auto longest = CreateComObject<test::ScriptedStream>(cut);
        CStreamWrapper cutReader(longest.Get());
        // A short-read error instead of kUnexpectedFileContent shows that the longest count passed
        // the length check, without storing a text of that size.
        EXPECT_EQ(ErrorOf([&] { c.read(cutReader); }),
                  std::make_pair(ErrorCode::kStreamError, std::wstring(L"1")));
    }
}

// Behind a reading limit, a text or a text value that would end beyond it is
// refused before it is read; one that ends at the limit is read.
TEST(StreamWrapper, ATextThatWouldEndBeyondTheReadingLimitIsRefusedBeforeItIsRead) {
    // The ends follow from the layout: 4 for the number, 4 + 6 for "abc", 2 + 4 + 6 for the
    // variant with its terminator, and 4 + 2 for "f".
    auto stream = CreateComObject<test::ScriptedStream>();
    CStreamWrapper writer(stream.Get());
    writer.WriteDWORD(7);
    writer.WriteString(L"abc");          // ends at 14
    writer.WriteVariant(Bstring(L"de")); // ends at 26
    writer.WriteString(L"f");            // ends at 32
    // 25 cuts off the last byte of the variant, while 26 is exactly its end, so the pair tests
    // both sides of the boundary.
    for (const ULONGLONG limit : {25u, 26u}) {
        SCOPED_TRACE(limit);
        stream->m_position = 0;
        CStreamWrapper reader(stream.Get());
        reader.LimitReading(limit);
        EXPECT_EQ(reader.ReadDWORD(), 7u);
        EXPECT_EQ(reader.ReadString(), L"abc");
        // The expected count is the stored one, so it is 6 for "de", including the terminator, but
        // 2 for the plain text "f".
        const auto refused = [&](const std::function<void()>& read, ULONG byteCount) {
            // The stream's read counter runs on over the earlier reads, so the difference is what
            // this read used.
            const std::size_t before = stream->m_bytesRead;
            const auto [code, details] = ErrorOf(read);
            EXPECT_EQ(code, ErrorCode::kUnexpectedFileContent);
            EXPECT_EQ(details, L"A stored text of " + std::to_wstring(byteCount) +
                                   L" bytes ends beyond the " + std::to_wstring(limit) +
                                   L" bytes the DTM reads of a data set");
            EXPECT_LE(stream->m_bytesRead - before, 8u) << "no more than its type and count";
        };
        if (limit == 25) {
            refused([&] { reader.ReadVariant(); }, 6);
            // The refused value was not consumed as a whole, so nothing meaningful can be read
            // behind it.
            continue;
        }
        EXPECT_EQ(std::wstring(reader.ReadVariant().bstrVal), L"de");
        refused([&] { reader.ReadString(); }, 2);
    }
}

TEST(StreamWrapper, ShortWritesAreStreamErrorsWithDetailsOne) {
    struct Case {
        const char* name;
        std::size_t capacity;
        std::function<void(CStreamWrapper&)> write;
    };
    // The capacities break off inside an item. For "string units", 7 leaves room for the count and
    // three of six bytes; for VT_BSTR, 9 holds type, count and three of eight.
    const Case cases[] = {
        {"DWORD", 3, [](CStreamWrapper& s) { s.WriteDWORD(1); }},
        {"string count", 2, [](CStreamWrapper& s) { s.WriteString(L"abc"); }},
        {"string units", 7, [](CStreamWrapper& s) { s.WriteString(L"abc"); }},
        {"VT_I4", 5, [](CStreamWrapper& s) { s.WriteVariant(Variant(LONG{1})); }},
        {"VT_BSTR", 9, [](CStreamWrapper& s) { s.WriteVariant(Variant(L"abc")); }},
    };
    // As with reading, a short write has to be noticed from the number of bytes written even if
    // the stream calls it a success.
    for (bool shortWritesSucceed : {false, true}) {
        for (const auto& c : cases) {
            auto stream = CreateComObject<test::ScriptedStream>();
            stream->m_writeCapacity = c.capacity;
            stream->m_shortWritesSucceed = shortWritesSucceed;
            CStreamWrapper wrapper(stream.Get());
            const auto [code, details] = ErrorOf([&] { c.write(wrapper); });
            EXPECT_EQ(code, ErrorCode::kStreamError) << c.name << " " << shortWritesSucceed;
            EXPECT_EQ(details, L"1") << c.name << " " << shortWritesSucceed;
        }
    }
}

TEST(StreamWrapper, FailingStreamCallsCarryTheirHResult) {
    auto stream = CreateComObject<test::ScriptedStream>(MakeBytes({1, 2, 3, 4}));
    CStreamWrapper wrapper(stream.Get());
    stream->m_readResult = E_FAIL;
    // E_FAIL is 0x80004005, which is -2147467259 as a signed number.
    EXPECT_EQ(ErrorOf([&] { wrapper.ReadDWORD(); }),
              std::make_pair(ErrorCode::kStreamError, std::wstring(L"-2147467259")));
    EXPECT_EQ(ErrorOf([&] { wrapper.ReadVariant(); }).second, L"-2147467259");
    EXPECT_THROW(wrapper.ReadString(), std::runtime_error);
    // S_FALSE passes a SUCCEEDED test, yet the wrapper has to treat it as a failed write.
    stream->m_writeResult = S_FALSE;
    EXPECT_EQ(ErrorOf([&] { wrapper.WriteDWORD(1); }),
              std::make_pair(ErrorCode::kStreamError, std::wstring(L"1")));
    stream->m_seekResult = STG_E_INVALIDFUNCTION;
    EXPECT_EQ(ErrorOf([&] { wrapper.StoreSeekPointer(); }).first, ErrorCode::kStreamError);
    EXPECT_EQ(ErrorOf([&] { wrapper.FindInitialReadPosition(); }).first, ErrorCode::kStreamError);
}

// The plain reads, writes and seeks report a missing stream as kClassNotInitialized, whereas the
// variant functions report it as kStreamError. Code that tells the two apart must know which kind
// it called.
TEST(StreamWrapper, WithoutAStreamEveryOperationFails) {
    CStreamWrapper wrapper(nullptr);
    const std::function<void()> needStream[] = {
        [&] { wrapper.WriteDWORD(1); },
        [&] { wrapper.ReadDWORD(); },
        [&] { wrapper.WriteString(L"x"); },
        [&] { wrapper.ReadString(); },
        [&] { wrapper.StoreSeekPointer(); },
        [&] { wrapper.RestoreSeekPointer(); },
        [&] { wrapper.FindInitialReadPosition(); },
    };
    for (const auto& operation : needStream)
        EXPECT_EQ(ErrorOf(operation), std::make_pair(ErrorCode::kClassNotInitialized, std::wstring()));
    EXPECT_EQ(ErrorOf([&] { wrapper.WriteVariant(Variant(LONG{1})); }).first, ErrorCode::kStreamError);
    EXPECT_EQ(ErrorOf([&] { wrapper.ReadVariant(); }).first, ErrorCode::kStreamError);
    EXPECT_THROW(CStreamWrapper::GetStreamSize(nullptr), ComError);
}

TEST(StreamWrapper, SeekPositionsAndInitialReadPosition) {
    auto stream = CreateComObject<test::ScriptedStream>(Bytes(10, 0));
    CStreamWrapper wrapper(stream.Get());
    stream->m_position = 4;
    wrapper.StoreSeekPointer();
    stream->m_position = 9;
    // The position moved in between, so the 4 checked next comes from the remembered value.
    wrapper.RestoreSeekPointer();
    EXPECT_EQ(stream->m_position, 4u);

    // The positions before and after the call, and which of the two log messages it has to leave.
    struct InitialCase {
        std::size_t before;
        std::size_t after;
        bool notZero;
        bool rewound;
    };
    // With ten bytes in the stream, 0 is silent, 6 is kept but logged, and 10 is the end, so the
    // pointer goes back to 0 and both messages appear.
    const InitialCase initial[] = {{0, 0, false, false}, {6, 6, true, false}, {10, 0, true, true}};
    for (const auto& c : initial) {
        LogCapture log;
        stream->m_position = c.before;
        wrapper.FindInitialReadPosition();
        EXPECT_EQ(stream->m_position, c.after) << c.before;
        EXPECT_EQ(log.Contains(L"Stream pointer is not 0!"), c.notZero) << c.before;
        EXPECT_EQ(log.Contains(L"Stream pointer was at the end of the stream. Set pointer to 0!"), c.rewound)
            << c.before;
    }
    // A position kept in the middle is also the remembered one.
    stream->m_position = 0;
    // The result is 6 from the second case, although the third one ran later: rewinding from the
    // end does not replace the remembered position.
    wrapper.RestoreSeekPointer();
    EXPECT_EQ(stream->m_position, 6u);
    stream->m_position = 2;
    EXPECT_EQ(CStreamWrapper::GetStreamSize(stream.Get()), 10u);
    // Measuring the size leaves the pointer at the end, so a caller that wants to read afterwards
    // has to set it again.
    EXPECT_EQ(stream->m_position, 10u);
}

TEST(StreamWrapper, MemoryStreamRoundTrip) {
    const auto stream = CStreamWrapper::CreateMemoryStream();
    ASSERT_TRUE(stream);
    CStreamWrapper wrapper(stream.Get());
    wrapper.WriteString(L"tag");
    EXPECT_EQ(CStreamWrapper::GetStreamSize(stream.Get()), 10u);
    // After writing and measuring, the pointer is at the end, 4 + 6 = 10, and this call takes it
    // back to 0 so that the text can be read.
    wrapper.FindInitialReadPosition();
    EXPECT_EQ(wrapper.ReadString(), L"tag");
}

// The block is the number of entries followed by name and variant of each. The entries are set in
// the order b, a to show that the names decide the order.
TEST(Repository, SavesEntriesInNameOrder) {
    CRepository repository;
    repository.Set(L"b", Variant(LONG{2}));
    repository.Set(L"a", Bstring(L"x"));
    auto stream = CreateComObject<test::ScriptedStream>();
    CStreamWrapper wrapper(stream.Get());
    repository.Save(wrapper);
    EXPECT_EQ(stream->m_bytes, MakeBytes({2, 0, 0, 0,                                         // entries
                                          2, 0, 0, 0, 'a', 0, 8, 0, 4, 0, 0, 0, 'x', 0, 0, 0, // a
                                          2, 0, 0, 0, 'b', 0, 3, 0, 2, 0, 0, 0}));            // b
    // Saving does not clear the dirty flag; that is left to the caller through ClearDirty.
    EXPECT_TRUE(repository.IsDirty());
}

TEST(Repository, OrdersNamesByUtf16CodeUnits) {
    CRepository repository;
    // U+FF01 is the smaller code point, but U+10000 begins with the surrogate 0xD800, which is
    // below 0xFF01, and so it comes first. Comparing whole code points would change the stored
    // order.
    repository.Set(L"\uFF01", Variant(LONG{1}));
    repository.Set(L"\U00010000", Variant(LONG{2}));
    repository.Set(L"ab", Variant(LONG{3}));
    repository.Set(L"a", Variant(LONG{4}));
    auto stream = CreateComObject<test::ScriptedStream>();
    CStreamWrapper wrapper(stream.Get());
    repository.Save(wrapper);
    // Skips the entry count, which is not part of this check.
    stream->m_position = 4;
    std::vector<std::wstring> names;
    for (int i = 0; i < 4; ++i) {
        names.push_back(wrapper.ReadString());
        // The value is not needed, but it must be read to reach the next name.
        wrapper.ReadVariant();
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"ab", L"\U00010000", L"\uFF01"}));
}

TEST(Repository, NamesWithACommonBeginningOrderByTheirFirstDifference) {
    CRepository repository;
    // Behind the common U+10000 the next units are 0x61, 0x62, 0xD800 and 0xFF01, so a surrogate
    // pair also sorts before U+FF01 in the middle of a name.
    const std::vector<std::wstring> ordered = {L"\U00010000",           L"\U00010000a",      L"\U00010000b",
                                               L"\U00010000\U00010001", L"\U00010000\uFF01", L"\uFF01"};
    // Set in reverse order, so that the expected sequence cannot result from the order of
    // insertion.
    for (auto name = ordered.rbegin(); name != ordered.rend(); ++name)
        repository.Set(*name, Variant(LONG{1}));
    auto stream = CreateComObject<test::ScriptedStream>();
    CStreamWrapper wrapper(stream.Get());
    repository.Save(wrapper);
    stream->m_position = 4;
    std::vector<std::wstring> names;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        names.push_back(wrapper.ReadString());
        wrapper.ReadVariant();
    }
    EXPECT_EQ(names, ordered);
}

TEST(Repository, LoadAddsToPresentEntriesAndLeavesItClean) {
    CRepository source;
    source.Set(L"a", Variant(LONG{1}));
    source.Set(L"b", Bstring(L"two"));
    const auto stream = CStreamWrapper::CreateMemoryStream();
    CStreamWrapper wrapper(stream.Get());
    source.Save(wrapper);

    CRepository target;
    target.Set(L"c", Variant(LONG{3}));
    target.Set(L"a", Variant(LONG{0}));
    // No position was stored before, so this goes back to the start of the stream, where the block
    // begins.
    wrapper.RestoreSeekPointer();
    target.Load(wrapper);
    // Loading clears the flag although the two Set calls above had made the target dirty, so
    // unsaved changes are no longer visible as such afterwards.
    EXPECT_FALSE(target.IsDirty());
    // The stored value replaces the 0 set before, while "c", which is not in the block, keeps its
    // value.
    EXPECT_EQ(target.Get(L"a").lVal, 1);
    EXPECT_EQ(std::wstring(target.Get(L"b").bstrVal), L"two");
    EXPECT_EQ(target.Get(L"c").lVal, 3);
    target.Set(L"c", Variant(LONG{4}));
    EXPECT_TRUE(target.IsDirty());
    target.ClearDirty();
    EXPECT_FALSE(target.IsDirty());
    try {
        // An unknown name throws instead of giving an empty value, so callers cannot mistake a
        // missing entry for a stored one.
        target.Get(L"missing");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CRepository: Item not found");
    }
}

TEST(Repository, BlockThatEndsEarlyKeepsTheEntriesReadSoFar) {
    // Three entries announced, one and a half stored.
    auto stream = CreateComObject<test::ScriptedStream>(
        MakeBytes({3, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 3, 0, 7, 0, 0, 0, 2, 0, 0, 0, 'b', 0, 3, 0}));
    CStreamWrapper wrapper(stream.Get());
    CRepository repository;
    repository.ClearDirty();
    const auto [code, details] = ErrorOf([&] { repository.Load(wrapper); });
    EXPECT_EQ(code, ErrorCode::kStreamError);
    EXPECT_EQ(details, L"1");
    // Entries are added as they are read, so a failed load is not undone: "a" stays, and "b",
    // whose type was read but not its value, is not added.
    EXPECT_EQ(repository.Get(L"a").lVal, 7);
    EXPECT_THROW(repository.Get(L"b"), std::runtime_error);
}
} // namespace

TEST(Repository, RefusesValuesWithoutAStoredForm) {
    CRepository repository;
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    // Refused when it is set, so the error reaches the code that supplied the value and not a
    // later Save.
    EXPECT_EQ(ErrorOf([&] { repository.Set(L"null", null); }).first, ErrorCode::kStreamError);

    // A stored VT_NULL (type 1 as text) is refused on load; the entries before it stay.
    auto stored = CreateComObject<test::ScriptedStream>(MakeBytes(
        {2, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 3, 0, 7, 0, 0, 0, 2, 0, 0, 0, 'b', 0, 1, 0, 2, 0, 0, 0, 0, 0}));
    CStreamWrapper reader(stored.Get());
    // The stream wrapper alone reads this value as VT_NULL; it is the repository that turns it
    // down.
    EXPECT_EQ(ErrorOf([&] { repository.Load(reader); }).first, ErrorCode::kStreamError);
    EXPECT_EQ(repository.Get(L"a").lVal, 7);
}

TEST(StreamWrapper, TextsThatWouldLoseACharacterAreStreamErrors) {
    // "ab" and the first byte of a third unit.
    auto stream = CreateComObject<test::ScriptedStream>(MakeBytes({5, 0, 0, 0, 'a', 0, 'b', 0, 'c'}));
    CStreamWrapper wrapper(stream.Get());
    // The count 5 is not a multiple of two. Rounding it down would quietly return "ab".
    EXPECT_EQ(ErrorOf([&] { wrapper.ReadString(); }).first, ErrorCode::kStreamError);

    // The same for a name in the repository block: the entry is not taken.
    auto block = CreateComObject<test::ScriptedStream>(
        MakeBytes({1, 0, 0, 0, 3, 0, 0, 0, 'a', 0, 'b', 3, 0, 7, 0, 0, 0}));
    CStreamWrapper reader(block.Get());
    CRepository repository;
    // The name has the count 3. Cut down to "a", it would be followed by a valid VT_I4 of 7, so
    // the damage would go unnoticed.
    EXPECT_EQ(ErrorOf([&] { repository.Load(reader); }).first, ErrorCode::kStreamError);
    EXPECT_THROW(repository.Get(L"a"), std::runtime_error);

    // A stored BSTR whose last unit is a character, not the terminator.
    auto unterminated = CreateComObject<test::ScriptedStream>(MakeBytes({8, 0, 4, 0, 0, 0, 'a', 0, 'b', 0}));
    CStreamWrapper value(unterminated.Get());
    // Dropping the last unit as if it were the terminator would lose the "b".
    EXPECT_EQ(ErrorOf([&] { value.ReadVariant(); }).first, ErrorCode::kStreamError);
}

// Every stored type with a text, a fixed payload or a class id behind it: a
// value or a stream error, and the repository takes only what it can store again.
TEST(StreamWrapper, EveryStoredTypeReadsAsAValueOrAStreamError) {
    // All 65536 type values are tried, including combinations with flag bits. The counter is wider
    // than 16 bits because a 16-bit one would wrap to 0 and the loop would not end.
    for (std::uint32_t type = 0; type <= 0xFFFF; ++type) {
        // A repository block with one entry named "n"; the type under test follows, low byte
        // first.
        Bytes bytes = MakeBytes({1, 0, 0, 0, 2, 0, 0, 0, 'n', 0});
        bytes.push_back(static_cast<BYTE>(type));
        bytes.push_back(static_cast<BYTE>(type >> 8));
        // Read as a text this is the count 4, the character 1 and a terminator. Read as a fixed
        // payload it is a plain number, and as a class id it is not zero, so object types fail.
        for (int b : {4, 0, 0, 0, int{'1'}, 0, 0, 0})
            bytes.push_back(static_cast<BYTE>(b));
        // The padding keeps fixed payloads and class ids from running into the end of the stream,
        // so an error here is due to the type and not to missing bytes.
        bytes.resize(bytes.size() + 16, 0);
        auto stream = CreateComObject<test::ScriptedStream>(bytes);
        CStreamWrapper wrapper(stream.Get());
        CRepository repository;
        try {
            repository.Load(wrapper);
            const Variant value = repository.Get(L"n");
            // What the repository accepted must be storable again, otherwise a loaded block could
            // not be saved.
            ASSERT_TRUE(CStreamWrapper::HasExactStoredForm(value)) << type;
            auto copy = CreateComObject<test::ScriptedStream>();
            CStreamWrapper writer(copy.Get());
            repository.Save(writer);
        } catch (const CBaseException& e) {
            ASSERT_EQ(e.GetCode(), ErrorCode::kStreamError) << type;
        } catch (...) {
            // Reached by exceptions of other types as well, such as the one Get throws for a
            // missing entry, and names the type that caused it.
            FAIL() << "type " << type << " threw something other than a stream error";
        }
    }
}
