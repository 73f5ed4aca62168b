#include "platform/system/RegularFile.h"

#include "fixtures/TempFolder.h"

#include <gtest/gtest.h>

namespace {
// A file is read whole, as it is, and held once: a large file read at start-up
// must not leave a second, grown copy behind (each fresh page costs).
TEST(RegularFile, ReadsAFileWholeAndHoldsItOnce) {
    TempFolder folder;
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{130000}}) {
        std::string content(size, 'x');
        for (std::size_t i = 0; i < size; i += 7)
            content[i] = static_cast<char>('a' + i % 26);
        const std::wstring path = folder.Write("file" + std::to_string(size), content);
        const RegularFileContent read = ReadRegularFile(path, 1 << 20);
        ASSERT_TRUE(read.read) << size;
        EXPECT_EQ(read.bytes, content) << size;
        EXPECT_LE(read.bytes.capacity(), size + 64) << size;
    }
}

TEST(RegularFile, RefusesAFileOverTheBound) {
    TempFolder folder;
    const std::wstring path = folder.Write("big", std::string(4097, 'x'));
    EXPECT_FALSE(ReadRegularFile(path, 4096).read);
    EXPECT_TRUE(ReadRegularFile(path, 4097).read);
}
} // namespace
