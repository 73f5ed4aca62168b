// Writes the shared 16 x 16 icons of the user-interface controls into a
// resource bundle folder: "icon-<id>.png" for each icon of the pixel table
// (Icons.txt: the ids 1 to 37 and the print icon 202), plus a note on where
// the pictures come from. The pictures are kept as text, so the bundle needs
// no binary files in the tree.
//
// Usage: DrawIcons <pixel table> <bundle folder> [id...]   (no ids: every icon)
#include "platform/system/TextConversion.h"
#include "platform/windowing/Canvas.h"
#include "platform/windowing/pictures/PictureFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 16;

struct Icon {
    int id;
    std::vector<std::string> rows;
};

// The palette and the icons of a pixel table, or the first fault in it.
class PixelTable {
public:
    // False with Fault() set when the table is malformed.
    bool Read(std::istream& input) {
        std::string line;
        while (std::getline(input, line)) {
            ++m_line;
            if (line.empty() || line[0] == '#')
                continue;
            if (!(line.starts_with("icon ") ? ReadIcon(line, input) : ReadColour(line)))
                return false;
        }
        return true;
    }

    const std::string& Fault() const { return m_fault; }
    const std::vector<Icon>& Icons() const { return m_icons; }

    // The icon as a picture; every character is in the palette (checked on reading).
    Canvas Draw(const Icon& icon) const {
        Canvas picture(kSize, kSize, 0);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                picture.SetPixel(x, y, m_palette.at(icon.rows[y][x]));
        return picture;
    }

private:
    // "<character> <ARGB in 8 hexadecimal digits> [name]"
    bool ReadColour(const std::string& line) {
        std::istringstream fields(line);
        std::string key, argb;
        fields >> key >> argb;
        if (key.size() != 1 || argb.size() != 8 ||
            argb.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return Fail("expected a palette line or \"icon <id>\"");
        m_palette[key[0]] = static_cast<std::uint32_t>(std::stoul(argb, nullptr, 16));
        return true;
    }

    bool ReadIcon(const std::string& header, std::istream& input) {
        const std::optional<int> id = ParseId(header.substr(5));
        if (!id)
            return Fail("the icon's id is not a number from 1");
        Icon icon{*id, {}};
        std::string row;
        while (icon.rows.size() < kSize && std::getline(input, row)) {
            ++m_line;
            if (row.size() != kSize)
                return Fail("a row holds 16 pixels");
            for (const char pixel : row)
                if (!m_palette.contains(pixel))
                    return Fail(std::string("'") + pixel + "' is not in the palette");
            icon.rows.push_back(row);
        }
        if (icon.rows.size() != kSize)
            return Fail("an icon has 16 rows");
        m_icons.push_back(std::move(icon));
        return true;
    }

    static std::optional<int> ParseId(const std::string& text) {
        if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const int id = std::stoi(text);
        return id > 0 ? std::optional<int>(id) : std::nullopt;
    }

    bool Fail(const std::string& what) {
        m_fault = "line " + std::to_string(m_line) + ": " + what;
        return false;
    }

    std::map<char, std::uint32_t> m_palette;
    std::vector<Icon> m_icons;
    int m_line = 0;
    std::string m_fault;
};

constexpr const char* kNote =
    "Icon bundle\n"
    "===========\n"
    "\n"
    "The 16 x 16 pictures of this folder (icon-<id>.png) are drawn by\n"
    "ui/icons/DrawIcons.cpp of this project when it is built. They are\n"
    "original work of the project, copy no icon theme, and are distributed under the\n"
    "same terms as the project's source code.\n";

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: DrawIcons <pixel table> <bundle folder> [id...]\n");
        return 2;
    }
    std::ifstream input(argv[1]);
    PixelTable table;
    if (!input) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    if (!table.Read(input)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], table.Fault().c_str());
        return 1;
    }
    std::set<int> wanted;
    for (int i = 3; i < argc; ++i)
        wanted.insert(std::atoi(argv[i]));
    const std::filesystem::path folder(argv[2]);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s\n", argv[2]);
        return 1;
    }
    if (table.Icons().empty()) {
        std::fprintf(stderr, "%s holds no icon\n", argv[1]);
        return 1;
    }
    for (const Icon& icon : table.Icons()) {
        if (!wanted.empty() && wanted.erase(icon.id) == 0)
            continue;
        const std::filesystem::path file = folder / ("icon-" + std::to_string(icon.id) + ".png");
        if (!WritePng(table.Draw(icon), Utf8ToWide(file.string()))) {
            std::fprintf(stderr, "cannot write %s\n", file.string().c_str());
            return 1;
        }
    }
    if (!wanted.empty()) {
        std::fprintf(stderr, "%s has no icon %d\n", argv[1], *wanted.begin());
        return 1;
    }
    std::ofstream(folder / "README") << kNote;
    return 0;
}
