/*
 * Checks the three kinds of string parameter: packed ASCII, ASCII and bit strings. A test enters a
 * display text, then compares the error, the stored bytes and the text read back, so both
 * directions of the conversion are covered. A refused text must leave the bytes as they were, and
 * several tables rely on this by running their cases in order on one parameter. The fixture
 * supplies the data set and counts the announced changes in m_changes.
 */
#include "DeviceModel/parameters/StringParameter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "DeviceModel/ParameterSetFixture.h"
#include "DeviceModel/parameters/ParameterError.h"

namespace {

constexpr wchar_t kLengthExceeded[] = L"EDMERROR_ENGINEERING_VALUE_STRING_LENGTH_EXCEEDED";

class StringParameterTest : public test::ParameterSetFixture {
protected:
    void SetUp() override {
        ParameterSetFixture::SetUp();
        // Only this error gets a language text, whose %d is filled with the permitted length.
        // Other errors therefore appear as ## and their key, which lets the tests tell them apart.
        GetLanguageSupport().SetText(kLengthExceeded, L"at most %d");
    }
    void TearDown() override { GetLanguageSupport().Clear(); }

    // Builds the name from the id, such as text_1, so parameters with different ids in one test
    // also have different names.
    template <class P> P& Add(std::int32_t id, std::int32_t length) {
        return AddParameter<P>(id, L"text_" + std::to_wstring(id), true, length);
    }
};

TEST_F(StringParameterTest, PackedAsciiPacksFourCharactersIntoThreeBytes) {
    auto& message = Add<CStringPackedAsciiParameter>(1, 8);
    auto& tag = Add<CStringPackedAsciiParameter>(2, 4);
    EXPECT_EQ(6u, message.GetValueSize());
    EXPECT_EQ(L"????????", message.GetEngineeringValue()); // never written
    std::wstring error;
    ASSERT_TRUE(message.SetFromEngineeringValue(L"ABC", error));
    // Each character keeps its low 6 bits and missing ones are filled with spaces. A, B, C and
    // space are 000001 000010 000011 100000, regrouped as 04 20 E0; four more spaces, 100000 each,
    // give 82 08 20.
    EXPECT_EQ((std::vector<BYTE>{0x04, 0x20, 0xE0, 0x82, 0x08, 0x20}), StoredBytes(message));
    EXPECT_EQ(L"ABC     ", message.GetEngineeringValue());
    ASSERT_TRUE(tag.SetFromEngineeringValue(L"HART", error));
    // H, A, R and T are 001000 000001 010010 010100, which regroup as 20 14 94.
    EXPECT_EQ((std::vector<BYTE>{0x20, 0x14, 0x94}), StoredBytes(tag));
    // One change for each accepted text; reading the values adds none.
    EXPECT_EQ(2, m_changes);
}

TEST_F(StringParameterTest, PackedAsciiTextsAreUpperCasedAndChecked) {
    struct Case {
        const wchar_t* text;
        const wchar_t* error; // null: accepted
        const wchar_t* shown;
    };
    // Row order counts: the third row stores 12345678, and the refused rows after it expect to
    // find that text unchanged. The underscore, 0x5F, is the last character of the packed set and
    // is accepted; the backquote, 0x60, follows it directly and is refused.
    const Case cases[] = {
        {L"abc", nullptr, L"ABC     "},
        {L"ab_c", nullptr, L"AB_C    "},
        {L"12345678", nullptr, L"12345678"},
        {L"a{b", L"##EDMERROR_INVALID_PACKED_ASCII_STRING: \"{\"", L"12345678"},
        {L"a`b", L"##EDMERROR_INVALID_PACKED_ASCII_STRING: \"`\"", L"12345678"},
        {L"caf\u00e9", L"##EDMERROR_INVALID_PACKED_ASCII_STRING: \"\u00e9\"", L"12345678"},
        // Each refused character named once, in the order typed; nothing dropped.
        {L"PT-\u00dc1\u00b0", L"##EDMERROR_INVALID_PACKED_ASCII_STRING: \"\u00dc\", \"\u00b0\"", L"12345678"},
        {L"~{}~", L"##EDMERROR_INVALID_PACKED_ASCII_STRING: \"~\", \"{\", \"}\"", L"12345678"},
        {L"123456789", L"at most 8", L"12345678"},
    };
    auto& parameter = Add<CStringPackedAsciiParameter>(1, 8);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "text " << c.text);
        std::wstring error;
        EXPECT_EQ(c.error == nullptr, parameter.SetFromEngineeringValue(c.text, error));
        EXPECT_EQ(c.error ? c.error : L"", error);
        EXPECT_EQ(c.shown, parameter.GetEngineeringValue());
    }
}

TEST_F(StringParameterTest, PackedAsciiDefaultMustPassTheCheckAsGiven) {
    auto& parameter = Add<CStringPackedAsciiParameter>(1, 8);
    // A typed text is put into upper case first, but a default is not, so abc is accepted there
    // and refused here. The nine characters of the next one exceed the length of 8.
    EXPECT_THROW(parameter.SetDefaultValue(L"abc"), std::invalid_argument);
    EXPECT_THROW(parameter.SetDefaultValue(L"ABCDEFGHI"), std::invalid_argument);
    // A refused default is not kept, which is why applying it next writes nothing.
    EXPECT_EQ(L"", parameter.GetDefaultValue());
    parameter.ApplyDefaultValue(); // no default text: nothing written
    EXPECT_EQ(0, m_changes);
    parameter.SetDefaultValue(L"ABC");
    parameter.ApplyDefaultValue();
    EXPECT_EQ(L"ABC     ", parameter.GetEngineeringValue());
}

TEST_F(StringParameterTest, StringLengthsAreCheckedBeforeAnyByteIsReserved) {
    const auto reserved = [this] { return m_dataSet.GetBuffer(false)->GetLength(); };
    // 30 characters would need 30 * 6 / 8 = 22.5 bytes, so this is a range error, while negative
    // lengths count as invalid arguments.
    EXPECT_THROW(Add<CStringPackedAsciiParameter>(1, 30), std::range_error);
    EXPECT_THROW(Add<CStringAsciiParameter>(2, -1), std::invalid_argument);
    EXPECT_THROW(Add<CStringBitStringParameter>(3, -8), std::invalid_argument);
    // A length of 0 shows that the check comes before the reservation; bytes taken by a failed
    // constructor would shift the offsets of later values.
    EXPECT_EQ(0u, reserved());
    EXPECT_FALSE(m_dataSet.HasParameter(1));
}

TEST_F(StringParameterTest, AsciiStoresOneByteACharacterAndZeroFillsTheRest) {
    auto& parameter = Add<CStringAsciiParameter>(1, 16);
    std::wstring error;
    EXPECT_FALSE(parameter.SetFromEngineeringValue(L"ABCDEFGHIJKLMNOPQ", error));
    EXPECT_EQ(L"at most 16", error);
    ASSERT_TRUE(parameter.SetFromEngineeringValue(L"ABCDEFGHIJKLMNOP", error));
    // A text may fill all 16 bytes; no room is kept for a terminator.
    EXPECT_EQ(L"ABCDEFGHIJKLMNOP", parameter.GetEngineeringValue());
    ASSERT_TRUE(parameter.SetFromEngineeringValue(L"ab", error)); // no case change
    std::vector<BYTE> expected(16, 0);
    expected[0] = 'a';
    expected[1] = 'b';
    EXPECT_EQ(expected, StoredBytes(parameter));
    // The padding is part of the text read back: 2 characters and 14 times U+0000, always 16 in
    // total unless a byte 0xFF is skipped.
    EXPECT_EQ(std::wstring(L"ab") + std::wstring(14, L'\0'), parameter.GetEngineeringValue());
    EXPECT_EQ(0, m_changes); // the ASCII wrapper announces nothing

    // Bytes 0xFF are skipped; the same text again writes nothing.
    expected[1] = 0xFF;
    expected[2] = 'c';
    // Writes past the text check to get a byte 0xFF between a and c. Reading drops it, which
    // leaves 15 characters instead of 16.
    parameter.GetValueWrapper()->SetRawData(expected.data());
    EXPECT_EQ(std::wstring(L"ac") + std::wstring(13, L'\0'), parameter.GetEngineeringValue());
    ASSERT_TRUE(parameter.SetFromEngineeringValue(L"ac", error));
    // The 0xFF is still there, so the entry was compared with the text as read and no write took
    // place. A write would have stored a, c and zeros.
    EXPECT_EQ(expected, StoredBytes(parameter));
}

TEST_F(StringParameterTest, AsciiRefusesWhatWouldNotReadBackAsWritten) {
    auto& parameter = Add<CStringAsciiParameter>(1, 8);
    std::wstring error;
    ASSERT_TRUE(parameter.SetFromEngineeringValue(L"caf\u00e9", error));
    const std::wstring stored = parameter.GetEngineeringValue();
    EXPECT_EQ(std::wstring(L"caf\u00e9") + std::wstring(4, L'\0'), stored);
    ASSERT_TRUE(parameter.SetFromEngineeringValue(stored, error)); // trailing U+0000 are padding
    const auto bytes = StoredBytes(parameter);
    EXPECT_EQ((std::vector<BYTE>{'c', 'a', 'f', 0xE9, 0, 0, 0, 0}), bytes);

    // The two texts with U+0000 inside need an explicit length, since a string built from the bare
    // literal would end at that character.
    const std::wstring refused[] = {
        L"\u0100",                        // would be stored as U+0000
        L"a\u20acb",                      // would be stored as U+00AC
        L"\u00ff",                        // a byte 0xFF is skipped when read
        std::wstring(L"ab\0cd", 5),       // would read back as "ab"
        std::wstring(L"caf\u00e9\0x", 6), // equal up to the U+0000 to what is stored
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(testing::Message() << "text of " << text.size() << " characters");
        // Cleared for each text, so that a message left by the previous one cannot satisfy the
        // check below.
        error.clear();
        EXPECT_FALSE(parameter.SetFromEngineeringValue(text, error));
        // Searching backwards from position 0 tests whether the message starts with this key.
        // ASCII parameters report refused characters under the packed ASCII key as well.
        EXPECT_EQ(error.rfind(L"##EDMERROR_INVALID_PACKED_ASCII_STRING: ", 0), 0u) << error;
        EXPECT_EQ(bytes, StoredBytes(parameter));
        // The wrapper refuses the text on its own too, so a write that goes around the parameter's
        // check cannot store it either.
        EXPECT_THROW(parameter.GetValueWrapper()->SetString(text), std::invalid_argument);
        EXPECT_EQ(bytes, StoredBytes(parameter));
    }
}

TEST_F(StringParameterTest, BitStringsHoldOneCharacterPerBitInWholeBytes) {
    auto& parameter = Add<CStringBitStringParameter>(1, 16);
    // A bit string has a default from the start, one 0 per bit, unlike packed ASCII, whose default
    // is empty until set.
    EXPECT_EQ(std::wstring(16, L'0'), parameter.GetDefaultValue());
    parameter.ApplyDefaultValue();
    EXPECT_EQ((std::vector<BYTE>{0x00, 0x00}), StoredBytes(parameter));
    EXPECT_EQ(0, m_changes);

    struct Case {
        const wchar_t* text;
        const wchar_t* error; // null: accepted
        std::vector<BYTE> bytes;
    };
    // The first character is the highest bit of the first byte, so 10000000 10100000 becomes 80
    // A0. The length must match exactly: 15 characters are refused just like 17. The refused rows
    // expect the bytes of the second row.
    const Case cases[] = {
        {L"0000000000000001", nullptr, {0x00, 0x01}},
        {L"1000000010100000", nullptr, {0x80, 0xA0}},
        {L"000000000000001", L"at most 16", {0x80, 0xA0}},
        {L"00000000000000010", L"at most 16", {0x80, 0xA0}},
        {L"000000000000000x", L"##EDMERROR_INVALID_BIT_STRING_FORMAT", {0x80, 0xA0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "text " << c.text);
        std::wstring error;
        EXPECT_EQ(c.error == nullptr, parameter.SetFromEngineeringValue(c.text, error));
        EXPECT_EQ(c.error ? c.error : L"", error);
        EXPECT_EQ(c.bytes, StoredBytes(parameter));
    }
    EXPECT_EQ(L"1000000010100000", parameter.GetEngineeringValue());
    // One change for each of the two accepted rows; the refused ones and the default applied
    // earlier announce none.
    EXPECT_EQ(2, m_changes);
    // A wrong length raises a different exception at each level: CParameterError from the wrapper,
    // invalid_argument for a default.
    EXPECT_THROW(parameter.GetValueWrapper()->SetString(L"01"), CParameterError);
    EXPECT_THROW(parameter.SetDefaultValue(L"01"), std::invalid_argument);

    // Only whole bytes are stored: the last bits of a 12-bit text are dropped.
    auto& partial = Add<CStringBitStringParameter>(2, 12);
    std::wstring error;
    ASSERT_TRUE(partial.SetFromEngineeringValue(L"000000011111", error));
    // 12 bits hold 12 / 8 = 1 whole byte. The first eight characters, 00000001, are stored as
    // 0x01, the closing 1111 is lost, and the text reads back with 8 characters.
    EXPECT_EQ(std::vector<BYTE>{0x01}, StoredBytes(partial));
    EXPECT_EQ(L"00000001", partial.GetEngineeringValue());
}

} // namespace
