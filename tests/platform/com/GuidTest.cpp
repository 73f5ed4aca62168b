/*
 * Tests how GUIDs are parsed, formatted and generated. Parsing and formatting are checked against
 * one fixed value. Generated values are checked for their version and variant bits, for repeats
 * among a hundred draws, and for repeats between a parent process and its forked child.
 */
#include "platform/com/Guid.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>

namespace {
struct TextCase {
    const wchar_t* text;
    bool valid;
};

TEST(Guid, ParsesBothTextFormsIgnoringCase) {
    constexpr GUID expected = MakeGuid("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    // The rejected texts have an opening brace without a closing one, a missing first hyphen, a
    // last character that is no hex digit, and no characters at all.
    const TextCase cases[] = {
        {L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", true},
        {L"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", true},
        {L"{0a1b2c3d-4E5F-6071-8293-a4b5c6d7e8f9}", true},
        {L"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", false},
        {L"0a1b2c3d4e5f-6071-8293-a4b5c6d7e8f9--", false},
        {L"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8fz", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseGuid(c.text);
        // This must be fatal: going on would dereference an empty optional when a valid text is
        // refused.
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(*parsed, expected);
        }
    }
}

TEST(Guid, FormatsRegistryAndRpcForms) {
    constexpr GUID g = MakeGuid("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    EXPECT_EQ(StringFromCLSID(g), L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    EXPECT_EQ(GuidToRpcString(g), L"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
}

TEST(Guid, NewGuidsAreVersion4AndDistinct) {
    const GUID a = NewGuid(), b = NewGuid();
    EXPECT_NE(a, b);
    // The top four bits of Data3 hold the version, which is 4 for random GUIDs.
    EXPECT_EQ(a.Data3 & 0xF000, 0x4000);
    EXPECT_EQ(ParseGuid(GuidToRpcString(a)), a);
    // Across several batches of random bytes: every one new, every one of the variant.
    std::set<GUID> seen;
    for (int i = 0; i < 100; ++i) {
        const GUID g = NewGuid();
        // The variant is the bit pair 10 at the top of this byte, so it lies between 0x80 and
        // 0xBF.
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        EXPECT_TRUE(seen.insert(g).second);
    }
}

// Random bytes the parent drew before a fork must not reach the child too:
// both would hand out the same invoke ids.
TEST(Guid, AForkedChildDrawsGuidsOfItsOwn) {
    NewGuid(); // the parent now holds unused random bytes
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const GUID drawn = NewGuid();
        const bool written = write(channel[1], &drawn, sizeof drawn) == static_cast<ssize_t>(sizeof drawn);
        // _exit ends the child here, so it neither runs the remaining tests nor flushes output
        // buffers copied from the parent.
        _exit(written ? 0 : 1);
    }
    // With the parent's write end closed, read returns 0 instead of blocking if the child dies
    // before writing.
    close(channel[1]);
    GUID childs{};
    const bool read = ::read(channel[0], &childs, sizeof childs) == static_cast<ssize_t>(sizeof childs);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(read && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent's next draw is the one a child with copied random bytes would have repeated.
    EXPECT_NE(childs, NewGuid());
}
} // namespace
