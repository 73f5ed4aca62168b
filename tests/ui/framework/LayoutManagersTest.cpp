/*
 * Runs the layout managers against items and a view that only store numbers, so no windows are
 * needed. Arrange gets a manager from the factory by name, adds the items, lets it arrange them
 * and collects the final positions and the reported scroll size. A table of cases then compares
 * both with worked values, and a last test fixes the names the factory accepts.
 */
#include "ui/framework/LayoutManagers.h"

#include "ui/framework/IApplicationViewLayout.h"
#include "ui/framework/ILayoutItem.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The size never changes; the position is the given one until a manager moves the item.
class Item final : public ILayoutItem {
public:
    Item(int x, int y, int width, int height, LONG group = 0) : m_position{x, y}, m_size{width, height} {
        SetGroupType(group);
    }
    SIZE GetSize() override { return m_size; }
    POINT GetPosition() override { return m_position; }
    void SetPosition(int x, int y) override { m_position = {x, y}; }

private:
    POINT m_position;
    SIZE m_size;
};

// Keeps each reported scroll size in order.
class Extent final : public IApplicationViewLayout {
public:
    ILayoutManager* GetLayoutManager() override { return nullptr; }
    void SetLayoutManager(ILayoutManager*) override {}
    void SetScrollSize(int width, int height) override { sizes.push_back({width, height}); }
    std::vector<SIZE> sizes;
};

using Point = std::pair<int, int>;

struct Arranged {
    std::vector<Point> positions;
    Point extent;
};

// Takes the items by value, so each run moves its own copies. The manager is given pointers into
// this vector, which must therefore not grow until the results are read.
Arranged Arrange(const char* name, std::vector<Item> items) {
    Extent extent;
    // One side must be a std::string, or the addresses would be compared. Any name but "single"
    // gets the dummy layout.
    auto manager = CLayoutManagerFactory::GetInstance().Create(
        name == std::string("single") ? L"SingleColumnLayout" : L"DummyLayout", &extent);
    for (Item& item : items)
        manager->AddItem(&item);
    // A null item must leave no trace: the expected values count the real items only.
    manager->AddItem(nullptr);
    manager->Arrange();
    Arranged result;
    for (Item& item : items)
        result.positions.push_back({item.GetPosition().x, item.GetPosition().y});
    // at(0) throws when no extent was reported, instead of reading past the end.
    result.extent = {extent.sizes.at(0).cx, extent.sizes.at(0).cy};
    return result;
}

TEST(LayoutManagers, PlaceTheirItemsAndReportTheExtent) {
    struct Case {
        const char* what;
        const char* manager;
        std::vector<Item> items;
        std::vector<Point> positions;
        Point extent;
    };
    // Column rows start at x 22, y 20, and the next row starts 8 below the last item: 20 + 32 + 8
    // = 60. Within a row the gap is 22, so 22 + 50 + 22 = 94. The expected extent is 22 plus the
    // widest item, and 12 plus height + 8 for each item, also for those sharing a row. The dummy
    // reports the furthest right and bottom edges, here 110 and 70.
    const Case cases[] = {
        {"empty column", "single", {}, {}, {22, 12}},
        {"empty dummy", "dummy", {}, {}, {0, 0}},
        {"rows",
         "single",
         {Item(5, 5, 100, 32), Item(0, 0, 300, 24)},
         {{22, 20}, {22, 60}},
         {322, 12 + 40 + 32}},
        {"a grouped row after a single one",
         "single",
         {Item(0, 0, 100, 32), Item(0, 0, 50, 20, 1), Item(0, 0, 60, 30, 1)},
         {{22, 20}, {22, 60}, {94, 60}},
         {122, 12 + 40 + 28 + 38}},
        {"different group types share a row, group 0 starts below the row's last item",
         "single",
         {Item(0, 0, 50, 20, 1), Item(0, 0, 60, 40, 2), Item(0, 0, 70, 10)},
         {{22, 20}, {94, 20}, {22, 68}},
         {92, 12 + 28 + 48 + 18}},
        {"dummy keeps positions",
         "dummy",
         {Item(10, 10, 100, 20), Item(0, 50, 50, 20)},
         {{10, 10}, {0, 50}},
         {110, 70}},
    };
    for (const Case& c : cases) {
        const Arranged got = Arrange(c.manager, c.items);
        EXPECT_EQ(got.positions, c.positions) << c.what;
        EXPECT_EQ(got.extent, c.extent) << c.what;
    }
}

TEST(LayoutManagers, TheFactoryKnowsTwoNamesExactly) {
    Extent extent;
    auto& factory = CLayoutManagerFactory::GetInstance();
    EXPECT_NE(dynamic_cast<CSingleColumnLayout*>(factory.Create(L"SingleColumnLayout", &extent).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CDummyLayout*>(factory.Create(L"DummyLayout", &extent).get()), nullptr);
    // Another case, a trailing blank or a shortened name gets null and no fallback layout.
    for (const wchar_t* name : {L"singleColumnLayout", L"SingleColumnLayout ", L"", L"Dummy"})
        EXPECT_EQ(factory.Create(name, &extent), nullptr) << name;
}

} // namespace
