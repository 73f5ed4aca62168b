#pragma once
// Translates a query of the original DOM's default selection language (the
// subset the system uses: "/", "//", ".", "..", "*", "@name", "@*", "|",
// predicates comparing a path with a literal, "not()", "and", "or" and
// positions counted from 0) into an XPath 1.0 expression for libxml2.
//
// Names keep the original meaning: a name without prefix matches a node
// written without prefix whatever its namespace. That is "*[name()='N']" in
// general; when the caller knows the one namespace of all such elements (and
// that no prefixed element shares it) it becomes a plain name test, which
// libxml2 evaluates much faster. A prefix goes through the resolver and
// becomes a generated prefix bound to the URI.
// A query that cannot be parsed, or a prefix that the resolver does not know,
// raises ComError(E_FAIL) with a readable description.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class XslPatternTranslator {
public:
    using Resolver = std::function<std::optional<std::wstring>(const std::wstring& prefix)>;

    // unprefixedNamespace: the namespace of every element written without
    // prefix ("" for none), or nullopt when that is not one namespace.
    XslPatternTranslator(Resolver resolver, std::optional<std::wstring> unprefixedNamespace);

    std::string Translate(std::wstring_view pattern);
    // Generated prefix and namespace URI, UTF-8, to register with the engine.
    const std::vector<std::pair<std::string, std::string>>& Namespaces() const { return m_namespaces; }

private:
    enum class Kind {
        Slash,
        DoubleSlash,
        Dot,
        DotDot,
        At,
        Star,
        Pipe,
        LeftBracket,
        RightBracket,
        LeftParen,
        RightParen,
        Compare,
        Name,
        Literal,
        Number,
        Operator,
        End
    };
    struct Token {
        Kind kind;
        std::wstring text;
    };

    void Tokenize(std::wstring_view pattern);
    const Token& Peek(std::size_t ahead = 0) const;
    Token Take();
    void Expect(Kind kind, const wchar_t* what);
    [[noreturn]] void Error(const std::wstring& message) const;

    std::string Union();
    std::string Path();
    std::string RelativePath();
    bool StartsStep() const;
    std::string Step();
    std::string NameTest(const std::wstring& name, bool attribute);
    std::string Predicates();
    std::string OrExpression();
    std::string AndExpression();
    std::string UnaryExpression();
    std::string Comparison();
    std::string Operand();
    std::string NamespacePrefix(const std::wstring& prefix);
    std::string GeneratedPrefix(const std::wstring& uri);

    Resolver m_resolver;
    std::optional<std::wstring> m_unprefixedNamespace;
    std::wstring m_pattern;
    std::vector<Token> m_tokens;
    std::size_t m_position = 0;
    std::vector<std::pair<std::string, std::string>> m_namespaces;
};
