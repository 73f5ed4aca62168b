/*
 * Checks that debug output captures nest: the innermost live one takes the text, a null string
 * adds nothing, and its end hands output back.
 */
#include "platform/system/DebugOutput.h"

#include <gtest/gtest.h>

namespace {
TEST(DebugOutput, CapturesNestAndRestoreThePreviousSink) {
    const ScopedDebugOutputCapture outer;
    OutputDebugString(L"first ");
    {
        const ScopedDebugOutputCapture inner;
        OutputDebugString(L"inner");
        OutputDebugString(nullptr);
        EXPECT_EQ(inner.Text(), L"inner");
    }
    OutputDebugString(L"second \u00e9");
    EXPECT_EQ(outer.Text(), L"first second \u00e9");
}
} // namespace
