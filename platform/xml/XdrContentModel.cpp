/*
 * Turns a tree of particles into an automaton and runs lists of child symbols through it. The
 * constructor calls Compile, which recurses through CompileGroup and gives each element reference
 * a position; the returned first and last sets let the enclosing group link its parts. Matches
 * then follows those links, holding the set of positions reached so far, so no backtracking is
 * needed when a name occurs several times in the model.
 */
#include "platform/xml/XdrContentModel.h"

#include "platform/system/TextConversion.h"
#include "platform/xml/XdrSchema.h"

#include <algorithm>
#include <cstring>

namespace {
// Keeps the sets free of duplicates, so that repeated linking does not lengthen the follow lists.
void Unite(std::vector<int>& into, const std::vector<int>& from) {
    for (const int position : from) {
        if (std::find(into.begin(), into.end(), position) == into.end())
            into.push_back(position);
    }
}
} // namespace

XdrContentModel::XdrContentModel(const XdrParticle& model) {
    // The start position must be added before Compile runs, so that element references are
    // numbered from 1 and no follow list leads back to 0.
    m_positions.emplace_back();
    const Part whole = Compile(model);
    m_positions[0].follow = whole.first;
    // With no children Matches ends on position 0, so an empty element is accepted exactly when
    // the whole model can be empty.
    m_positions[0].accepting = whole.nullable;
    for (const int position : whole.last) {
        m_positions[static_cast<std::size_t>(position)].accepting = true;
    }
}

// Symbols are indices into a list that only grows, so they stay valid. Two references to the same
// name share a symbol but have separate positions.
int XdrContentModel::SymbolOf(const std::string& namespaceUri, const std::string& name) {
    for (std::size_t i = 0; i < m_symbols.size(); ++i) {
        if (m_symbols[i].first == namespaceUri && m_symbols[i].second == name)
            return static_cast<int>(i);
    }
    m_symbols.emplace_back(namespaceUri, name);
    return static_cast<int>(m_symbols.size() - 1);
}

// Searches without adding. Both pointers must be non-null, as they are compared with std::string.
int XdrContentModel::Symbol(const char* namespaceUri, const char* name) const {
    for (std::size_t i = 0; i < m_symbols.size(); ++i) {
        if (m_symbols[i].second == name && m_symbols[i].first == namespaceUri)
            return static_cast<int>(i);
    }
    return kUndeclared;
}

void XdrContentModel::Link(const std::vector<int>& from, const std::vector<int>& to) {
    for (const int position : from) {
        Unite(m_positions[static_cast<std::size_t>(position)].follow, to);
    }
}

XdrContentModel::Part XdrContentModel::Compile(const XdrParticle& particle) {
    Part part;
    if (particle.isGroup) {
        part = CompileGroup(particle);
    } else {
        Position position;
        position.symbol =
            SymbolOf(WideToUtf8(particle.element.namespaceUri), WideToUtf8(particle.element.name));
        m_positions.push_back(std::move(position));
        const int index = static_cast<int>(m_positions.size() - 1);
        part = Part{false, {index}, {index}};
    }
    if (particle.minOccurs == 0)
        part.nullable = true;
    // Repetition is a link from each possible end back to each possible beginning.
    if (particle.maxOccurs == XdrParticle::kUnbounded)
        Link(part.last, part.first);
    return part;
}

XdrContentModel::Part XdrContentModel::CompileGroup(const XdrParticle& particle) {
    Part group;
    switch (particle.order) {
    case XdrOrder::Seq:
        for (const auto& child : particle.children) {
            const Part next = Compile(child);
            // For a, b?, c at positions 1, 2, 3 this links 1 to 2, then both 1 and 2 to 3, because
            // the optional b left 1 in the last set. The link has to use the last set of the
            // preceding children, before it is updated below.
            Link(group.last, next.first);
            // A child can open the sequence only while everything before it can be empty.
            if (group.nullable)
                Unite(group.first, next.first);
            if (!next.nullable)
                group.last.clear();
            Unite(group.last, next.last);
            group.nullable = group.nullable && next.nullable;
        }
        break;
    case XdrOrder::One:
        // A part starts out nullable; a choice becomes so only through a child that can be empty.
        group.nullable = false;
        for (const auto& child : particle.children) {
            const Part next = Compile(child);
            group.nullable = group.nullable || next.nullable;
            Unite(group.first, next.first);
            Unite(group.last, next.last);
        }
        break;
    case XdrOrder::Many:
        // Any of the children, in any order, any number of times.
        for (const auto& child : particle.children) {
            const Part next = Compile(child);
            Unite(group.first, next.first);
            Unite(group.last, next.last);
        }
        // The group stays nullable, so it also accepts no child at all.
        Link(group.last, group.first);
        break;
    }
    return group;
}

bool XdrContentModel::Matches(const std::vector<int>& symbols) const {
    std::vector<int> current{0};
    std::vector<int> next;
    // The child at which a position was last reached, so each is taken once.
    std::vector<std::size_t> reachedAt(m_positions.size(), 0);
    for (std::size_t child = 0; child < symbols.size(); ++child) {
        next.clear();
        for (const int position : current) {
            for (const int candidate : m_positions[static_cast<std::size_t>(position)].follow) {
                auto& reached = reachedAt[static_cast<std::size_t>(candidate)];
                if (m_positions[static_cast<std::size_t>(candidate)].symbol == symbols[child] &&
                    reached != child + 1) {
                    reached = child + 1;
                    next.push_back(candidate);
                }
            }
        }
        // An undeclared child ends here: kUndeclared is the symbol of position 0 alone, and that
        // is in no follow list.
        if (next.empty())
            return false;
        current.swap(next);
    }
    return std::any_of(current.begin(), current.end(), [&](int position) {
        return m_positions[static_cast<std::size_t>(position)].accepting;
    });
}
