/*
 * Turns the menu table into calls on a menu builder, or skips that work by adopting trees an
 * earlier run kept. Each tree starts at its root menu; from there DescribeEntries and
 * DescribeSubMenu call each other down the nesting and resolve menu ids through FindMenu. The kept
 * trees are the state shared across the process, and a mutex guards them.
 */
#include "DtmSpecific/MenuInitializer.h"

#include "DeviceModel/uidescription/IMenuBuilder.h"
#include "DtmSpecific/GuardedInitialize.h"
#include "DtmSpecific/MenuTable.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/LocationTexts.h"
#include "platform/system/Mutex.h"

#include <stdexcept>

namespace {

// Maintenance, planning engineer, OEM service and administrator, given one
// right at a time.
constexpr std::uint32_t kRestrictedLevels[] = {32, 16, 8, 4};

// The search stays inside one tree, so both trees can use the same root id. With duplicate ids the
// first row wins.
const dtm::MenuRow& FindMenu(const dtm::MenuTreeRow& tree, std::int32_t id) {
    for (const dtm::MenuRow& menu : tree.menus)
        if (menu.id == id)
            return menu;
    throw std::logic_error("The menu table has no menu " + std::to_string(id));
}

void DescribeEntries(IMenuBuilder& builder, const dtm::MenuTreeRow& tree, const dtm::MenuRow& menu);

void DescribeSubMenu(IMenuBuilder& builder, const dtm::MenuTreeRow& tree, const dtm::MenuRow& menu) {
    builder.BeginSubMenu(menu.label, L"", true);
    // The levels are added before the entries, while no nested menu has been begun yet.
    if (menu.restricted)
        for (const std::uint32_t levels : kRestrictedLevels)
            builder.AddUserLevels(levels);
    DescribeEntries(builder, tree, menu);
    builder.EndSubMenu();
}

void DescribeEntries(IMenuBuilder& builder, const dtm::MenuTreeRow& tree, const dtm::MenuRow& menu) {
    for (const dtm::MenuEntryRow& entry : menu.entries) {
        // There is no default branch: a new kind adds nothing to the tree until it gets a case
        // here.
        switch (entry.kind) {
        case dtm::MenuEntryKind::Parameter:
            builder.AddParameter(entry.id, true, entry.readOnly);
            break;
        case dtm::MenuEntryKind::Method:
            builder.AddMethod(entry.text, true);
            break;
        case dtm::MenuEntryKind::Caption:
            builder.AddCaption(entry.text, true);
            break;
        case dtm::MenuEntryKind::SubMenu:
            DescribeSubMenu(builder, tree, FindMenu(tree, entry.id));
            break;
        }
    }
}

// The trees the table gives are the same for every DTM: the first complete
// description in the process is shared with the builders made after it.
class KeptTrees {
public:
    std::shared_ptr<IMenuTrees> Get() {
        MutexLock guard(m_lock);
        return m_trees;
    }
    // The first set kept wins; one that arrives later, from a builder that ran at the same time,
    // is dropped.
    void Keep(std::shared_ptr<IMenuTrees> trees) {
        MutexLock guard(m_lock);
        if (!m_trees)
            m_trees = std::move(trees);
    }

private:
    Mutex m_lock;
    std::shared_ptr<IMenuTrees> m_trees ZELMAR_GUARDED_BY(m_lock);
};

KeptTrees& Kept() {
    static KeptTrees kept;
    return kept;
}

} // namespace

void CMenuInitializer::Initialize() {
    RunGuardedInitialize(ZELMAR_LOCATION(LocationText::kCMenuInitializer_Initialize), [this] {
        if (m_menuBuilder == nullptr)
            throw std::invalid_argument("No menu builder available");
        if (m_menuBuilder->AdoptMenuTrees(Kept().Get()))
            return;
        // Only trees described into an empty builder are the table's alone.
        const bool fromTableAlone = !m_menuBuilder->ShareMenuTrees();
        for (const dtm::MenuTreeRow& tree : dtm::MenuTrees()) {
            m_menuBuilder->BeginMenuTree(tree.progId, false);
            // The root's entries are described with no sub menu around them, so the label and
            // restriction of the root row are not used.
            DescribeEntries(*m_menuBuilder, tree, FindMenu(tree, dtm::kRootMenuId));
        }
        // An exception in the loop above skips this step, so a half-described set is not kept for
        // later builders.
        if (fromTableAlone)
            if (std::shared_ptr<IMenuTrees> trees = m_menuBuilder->ShareMenuTrees())
                Kept().Keep(std::move(trees));
    });
}
