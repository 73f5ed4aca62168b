// The folders of the runtime build on one another in one direction only, so
// that each can be understood and tested with only the folders below it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace {
// Lower levels first; a folder includes only its own files and those of lower levels.
const std::map<std::string, int> kLevels = {
    {"system", 0}, {"com", 1}, {"threading", 2}, {"xml", 2}, {"fdt", 3}, {"satellite", 3},
};

TEST(IncludeOrder, PlatformFoldersIncludeOnlyDownwards) {
    const std::filesystem::path root = std::filesystem::path(ZELMAR_SOURCE_DIR) / "platform";
    const std::regex include(R"(^\s*#\s*include\s*"platform/([a-z]+)/)");
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
            continue;
        const std::string folder = entry.path().parent_path().filename().string();
        ASSERT_TRUE(kLevels.contains(folder)) << "a folder without a level: " << folder;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include))
                continue;
            const std::string target = match[1];
            ASSERT_TRUE(kLevels.contains(target)) << "an include of an unknown folder: " << line;
            EXPECT_TRUE(target == folder || kLevels.at(target) < kLevels.at(folder))
                << entry.path().lexically_relative(root).string() << ":" << number << " includes " << target;
        }
    }
    EXPECT_GT(files, 0);
}
} // namespace
