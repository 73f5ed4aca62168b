#pragma once
// The content model of an XDR element type compiled into a position automaton
// (one state per element reference of the model), so that checking the child
// elements of an element takes time linear in their number, whatever the
// repetitions and groups of the model. Built once with its schema and never
// changed afterwards, so validating loads on several threads share it.
#include <string>
#include <vector>

struct XdrParticle;

class XdrContentModel {
public:
    static constexpr int kUndeclared = -1;

    explicit XdrContentModel(const XdrParticle& model);

    // The symbol of a child element (namespace URI and local name, UTF-8), or
    // kUndeclared when the model does not name it.
    int Symbol(const char* namespaceUri, const char* name) const;
    // Whether the children, as symbols, follow the model.
    bool Matches(const std::vector<int>& symbols) const;

private:
    // First and last positions of a part of the model, and whether it can be
    // empty.
    struct Part {
        bool nullable = true;
        std::vector<int> first;
        std::vector<int> last;
    };
    struct Position {
        int symbol = kUndeclared;
        bool accepting = false;
        std::vector<int> follow;
    };

    Part Compile(const XdrParticle& particle);
    Part CompileGroup(const XdrParticle& particle);
    int SymbolOf(const std::string& namespaceUri, const std::string& name);
    void Link(const std::vector<int>& from, const std::vector<int>& to);

    // Position 0 is the start, before any child.
    std::vector<Position> m_positions;
    std::vector<std::pair<std::string, std::string>> m_symbols;
};
