/*
 * Translates a selection query into XPath text in two passes: the whole query is cut into tokens,
 * then a recursive-descent parser consumes them, each level returning its XPath as a string for
 * its caller to join. Unions hold paths, paths hold steps, and steps hold predicates, whose
 * conditions lead back to paths. Peek, Take and Expect share one position in the token list, which
 * only moves forward during a parse. Namespaces met on the way are collected under generated
 * prefixes, which the caller must register before evaluating the result. Syntax errors leave
 * through Error as an exception.
 */
#include "platform/xml/XslPatternTranslator.h"

#include "platform/com/ComError.h"
#include "platform/system/TextConversion.h"

#include <cwctype>
#include <initializer_list>
#include <string_view>

namespace {
// Builds text by appending; also keeps GCC 12 from a false -Wrestrict alarm
// about "literal" + std::string.
std::string Join(std::initializer_list<std::string_view> parts) {
    // The views may point at temporaries, as in Join({"(", Union(), ")"}); those live only until
    // the caller's full expression ends, so the text is copied here.
    std::string result;
    for (std::string_view part : parts) {
        result.append(part);
    }
    return result;
}

bool IsNameStart(wchar_t c) {
    return std::iswalpha(c) || c == L'_' || c > 0x7F;
}
bool IsNameChar(wchar_t c) {
    return IsNameStart(c) || std::iswdigit(c) || c == L'-' || c == L'.';
}

// XPath 1.0 literals cannot escape their quote: a text with both kinds of
// quote becomes a concat() of pieces.
std::string Quote(const std::wstring& text) {
    const std::string utf8 = WideToUtf8(text);
    if (utf8.find('\'') == std::string::npos)
        return Join({"'", utf8, "'"});
    if (utf8.find('"') == std::string::npos)
        return Join({"\"", utf8, "\""});
    // For a'b"c the loop adds 'a',"'", and the last line adds 'b"c'), giving
    // concat('a',"'",'b"c'). A single quote at either end yields an empty piece, which adds
    // nothing.
    std::string result = "concat(";
    std::size_t start = 0;
    for (std::size_t quote; (quote = utf8.find('\'', start)) != std::string::npos; start = quote + 1) {
        result += Join({"'", std::string_view(utf8).substr(start, quote - start), "',\"'\","});
    }
    return Join({result, "'", std::string_view(utf8).substr(start), "')"});
}

// The word operators of the original language and their XPath forms.
struct WordOperator {
    std::wstring_view word;
    const char* xpath;
};
// Tokenize accepts a word between dollar signs only if it is listed here. For the three logical
// words the second column serves no other purpose, as the expression methods write "and", "or" and
// "not(" themselves.
constexpr WordOperator kWordOperators[] = {
    {L"$and$", "and"}, {L"$or$", "or"}, {L"$not$", "not"}, {L"$eq$", "="},  {L"$ne$", "!="},
    {L"$lt$", "<"},    {L"$le$", "<="}, {L"$gt$", ">"},    {L"$ge$", ">="},
};
const char* WordOperatorXPath(std::wstring_view word) {
    for (const auto& entry : kWordOperators) {
        if (entry.word == word)
            return entry.xpath;
    }
    return nullptr;
}

constexpr int kMaxNesting = 64;

constexpr std::wstring_view kNodeTypeTests[] = {L"text", L"node", L"comment", L"processing-instruction"};
} // namespace

XslPatternTranslator::XslPatternTranslator(Resolver resolver, std::optional<std::wstring> unprefixedNamespace)
    : m_resolver(std::move(resolver)), m_unprefixedNamespace(std::move(unprefixedNamespace)) {}

void XslPatternTranslator::Error(const std::wstring& message) const {
    throw ComError(E_FAIL, message + L" in the query \"" + m_pattern + L"\"", L"XmlQuery");
}

void XslPatternTranslator::Tokenize(std::wstring_view pattern) {
    std::size_t i = 0;
    const auto add = [&](Kind kind, std::size_t length) {
        m_tokens.push_back({kind, std::wstring(pattern.substr(i, length))});
        i += length;
    };
    while (i < pattern.size()) {
        const wchar_t c = pattern[i];
        const wchar_t next = i + 1 < pattern.size() ? pattern[i + 1] : L'\0';
        if (std::iswspace(c)) {
            ++i;
        } else if (c == L'/') {
            next == L'/' ? add(Kind::DoubleSlash, 2) : add(Kind::Slash, 1);
        } else if (c == L'.' && !std::iswdigit(next)) {
            // A dot before a digit is left for the number branch, so ".5" is one number.
            next == L'.' ? add(Kind::DotDot, 2) : add(Kind::Dot, 1);
        } else if (c == L'@') {
            add(Kind::At, 1);
        } else if (c == L'*') {
            add(Kind::Star, 1);
        } else if (c == L'|') {
            add(Kind::Pipe, 1);
        } else if (c == L'[') {
            add(Kind::LeftBracket, 1);
        } else if (c == L']') {
            add(Kind::RightBracket, 1);
        } else if (c == L'(') {
            add(Kind::LeftParen, 1);
        } else if (c == L')') {
            add(Kind::RightParen, 1);
        } else if (c == L'=') {
            add(Kind::Compare, 1);
        } else if ((c == L'!' || c == L'<' || c == L'>') && next == L'=') {
            add(Kind::Compare, 2);
        } else if (c == L'<' || c == L'>') {
            add(Kind::Compare, 1);
        } else if (c == L'\'' || c == L'"') {
            const std::size_t close = pattern.find(c, i + 1);
            if (close == std::wstring_view::npos)
                Error(L"Unterminated literal");
            m_tokens.push_back({Kind::Literal, std::wstring(pattern.substr(i + 1, close - i - 1))});
            i = close + 1;
        } else if (std::iswdigit(c) || c == L'.' ||
                   (c == L'-' && std::iswdigit(next) && !m_tokens.empty() &&
                    (m_tokens.back().kind == Kind::LeftBracket || m_tokens.back().kind == Kind::Compare))) {
            // A minus sign starts a number only after "[" or a comparison sign, blanks aside.
            // Elsewhere it belongs to a name, as in "a-1", or is refused.
            std::size_t end = i + 1;
            while (end < pattern.size() && (std::iswdigit(pattern[end]) || pattern[end] == L'.')) {
                ++end;
            }
            add(Kind::Number, end - i);
        } else if (c == L'$') {
            const std::size_t close = pattern.find(L'$', i + 1);
            if (close == std::wstring_view::npos || !WordOperatorXPath(pattern.substr(i, close - i + 1))) {
                Error(L"Unknown operator");
            }
            add(Kind::Operator, close - i + 1);
        } else if (IsNameStart(c)) {
            std::size_t end = i + 1;
            while (end < pattern.size() && IsNameChar(pattern[end])) {
                ++end;
            }
            // A prefix: "p:name" or "p:*", written without blanks.
            if (end + 1 < pattern.size() && pattern[end] == L':' &&
                (IsNameStart(pattern[end + 1]) || pattern[end + 1] == L'*')) {
                // The condition has already checked the character after the colon, so both are
                // skipped together. A second colon fails that check, so "child::a" stops at ":" as
                // an unexpected character: axes are not accepted.
                end += 2;
                if (pattern[end - 1] != L'*') {
                    while (end < pattern.size() && IsNameChar(pattern[end])) {
                        ++end;
                    }
                }
            }
            add(Kind::Name, end - i);
        } else {
            Error(L"Unexpected character '" + std::wstring(1, c) + L"'");
        }
    }
    // Peek falls back to this End token and Take never moves past it, so the parsing methods can
    // look ahead without checking bounds.
    m_tokens.push_back({Kind::End, {}});
    // The parser recurses once per bracket and per "$not$" (which never
    // closes): a bound keeps any query from exhausting the stack.
    int depth = 0;
    for (const Token& token : m_tokens) {
        const bool opens = token.kind == Kind::LeftParen || token.kind == Kind::LeftBracket ||
                           (token.kind == Kind::Operator && token.text == L"$not$");
        if (opens) {
            // The 65th opening that is still counted raises the error. As "$not$" is never counted
            // down, it adds up even across separate predicates.
            if (++depth > kMaxNesting)
                Error(L"Brackets nested too deeply");
        } else if (token.kind == Kind::RightParen || token.kind == Kind::RightBracket) {
            --depth;
        }
    }
}

const XslPatternTranslator::Token& XslPatternTranslator::Peek(std::size_t ahead) const {
    const std::size_t index = m_position + ahead;
    return index < m_tokens.size() ? m_tokens[index] : m_tokens.back();
}

XslPatternTranslator::Token XslPatternTranslator::Take() {
    Token token = Peek();
    if (m_position < m_tokens.size() - 1)
        ++m_position;
    return token;
}

void XslPatternTranslator::Expect(Kind kind, const wchar_t* what) {
    if (Peek().kind != kind)
        Error(std::wstring(L"Expected ") + what);
    Take();
}

std::string XslPatternTranslator::Translate(std::wstring_view pattern) {
    // Stored before Tokenize runs, because Error quotes it. Clearing the namespaces makes
    // generated prefixes start at n0 again, so Namespaces() fits only the latest query.
    m_pattern = std::wstring(pattern);
    m_tokens.clear();
    m_namespaces.clear();
    m_position = 0;
    Tokenize(pattern);
    if (Peek().kind == Kind::End)
        Error(L"Empty query");
    // Without a known namespace for unprefixed names, "a[0]/@b" comes back as
    // "*[name()='a'][1]/@b".
    std::string result = Union();
    if (Peek().kind != Kind::End)
        Error(L"Unexpected '" + Peek().text + L"'");
    return result;
}

std::string XslPatternTranslator::Union() {
    std::string result = Path();
    while (Peek().kind == Kind::Pipe) {
        Take();
        result += "|";
        result += Path();
    }
    return result;
}

bool XslPatternTranslator::StartsStep() const {
    // Must list the tokens that Step accepts. Path uses it to tell a lone "/" from the start of a
    // longer path, Operand to refuse a missing path.
    switch (Peek().kind) {
    case Kind::Dot:
    case Kind::DotDot:
    case Kind::At:
    case Kind::Star:
    case Kind::Name:
        return true;
    default:
        return false;
    }
}

std::string XslPatternTranslator::Path() {
    std::string result;
    switch (Peek().kind) {
    case Kind::LeftParen:
        // Predicates behind the group apply to the whole set: "(a|b)[0]" takes the first node of
        // both together, whereas in "a|b[0]" the predicate filters b alone.
        Take();
        result = Join({"(", Union(), ")"});
        Expect(Kind::RightParen, L"')'");
        result += Predicates();
        if (Peek().kind != Kind::Slash && Peek().kind != Kind::DoubleSlash)
            return result;
        result += Take().kind == Kind::Slash ? "/" : "//";
        return result + RelativePath();
    case Kind::Slash:
        Take();
        // A lone "/" is the root node. "//" has no such short form, so there Step raises the error
        // if nothing usable follows.
        return StartsStep() ? Join({"/", RelativePath()}) : "/";
    case Kind::DoubleSlash:
        Take();
        return Join({"//", RelativePath()});
    default:
        return RelativePath();
    }
}

std::string XslPatternTranslator::RelativePath() {
    std::string result = Step();
    while (Peek().kind == Kind::Slash || Peek().kind == Kind::DoubleSlash) {
        result += Take().kind == Kind::Slash ? "/" : "//";
        result += Step();
    }
    return result;
}

std::string XslPatternTranslator::Step() {
    const Token token = Take();
    std::string step;
    switch (token.kind) {
    case Kind::Dot:
        // XPath 1.0 allows no predicate on the short forms, so ".[@a]" is written as
        // "self::node()[@a]".
        return Peek().kind == Kind::LeftBracket ? Join({"self::node()", Predicates()}) : ".";
    case Kind::DotDot:
        return Peek().kind == Kind::LeftBracket ? Join({"parent::node()", Predicates()}) : "..";
    case Kind::At: {
        const Token name = Take();
        if (name.kind == Kind::Star) {
            step = "@*";
        } else if (name.kind == Kind::Name) {
            step = Join({"@", NameTest(name.text, true)});
        } else {
            Error(L"Expected an attribute name after '@'");
        }
        break;
    }
    case Kind::Star:
        step = "*";
        break;
    case Kind::Name: {
        bool nodeTypeTest = false;
        for (auto test : kNodeTypeTests) {
            nodeTypeTest = nodeTypeTest || test == token.text;
        }
        // Only the bracket makes this a node test; without it "text" is an element name. The
        // brackets must be empty, and no other name is read as a call here.
        if (nodeTypeTest && Peek().kind == Kind::LeftParen) {
            Take();
            Expect(Kind::RightParen, L"')'");
            step = Join({WideToUtf8(token.text), "()"});
        } else {
            step = NameTest(token.text, false);
        }
        break;
    }
    default:
        Error(token.kind == Kind::End ? L"Unexpected end" : L"Unexpected '" + token.text + L"'");
    }
    return step + Predicates();
}

std::string XslPatternTranslator::NamespacePrefix(const std::wstring& prefix) {
    const std::optional<std::wstring> uri = m_resolver(prefix);
    // An empty URI is refused like an unknown prefix, since a prefix cannot stand for no
    // namespace.
    if (!uri || uri->empty())
        Error(L"Reference to undeclared namespace prefix '" + prefix + L"'");
    return GeneratedPrefix(*uri);
}

std::string XslPatternTranslator::GeneratedPrefix(const std::wstring& uri) {
    const std::string uriText = WideToUtf8(uri);
    // Two query prefixes with one URI share an entry, so the list holds each URI once: the first
    // gets n0, the next n1.
    for (const auto& [generated, bound] : m_namespaces) {
        if (bound == uriText)
            return generated;
    }
    std::string generated = Join({"n", std::to_string(m_namespaces.size())});
    m_namespaces.emplace_back(generated, uriText);
    return generated;
}

std::string XslPatternTranslator::NameTest(const std::wstring& name, bool attribute) {
    const auto colon = name.find(L':');
    if (colon != std::wstring::npos) {
        return Join({NamespacePrefix(name.substr(0, colon)), ":", WideToUtf8(name.substr(colon + 1))});
    }
    const std::string local = WideToUtf8(name);
    // Attributes without prefix are in no namespace, which XPath matches as is.
    if (attribute)
        return local;
    if (m_unprefixedNamespace) {
        // In XPath a bare name matches only elements in no namespace, so it is used only when the
        // known URI is empty. With "u" known, "a" becomes "n0:a", with n0 bound to "u".
        if (m_unprefixedNamespace->empty())
            return local;
        return Join({GeneratedPrefix(*m_unprefixedNamespace), ":", local});
    }
    // name() returns the name as written, prefix included, so an element "p:a" does not match "a".
    // The tokenizer lets no quote into a name, so the literal needs no escaping.
    return Join({"*[name()='", local, "']"});
}

std::string XslPatternTranslator::Predicates() {
    std::string result;
    while (Peek().kind == Kind::LeftBracket) {
        Take();
        // A number is a position only when it fills the brackets; "[1=@a]" goes to the expression
        // branch. "[0]" becomes "[1]" and "[2]" becomes "[3]", while "[-1]" becomes "[0]", which
        // matches nothing.
        if (Peek().kind == Kind::Number && Peek(1).kind == Kind::RightBracket) {
            const std::wstring number = Take().text;
            if (number.find(L'.') != std::wstring::npos)
                Error(L"A position must be a whole number");
            // Positions count from 0 in the original language, from 1 in XPath.
            long long position = 0;
            try {
                position = std::stoll(number);
            } catch (const std::exception&) {
                Error(L"The position is out of range");
            }
            result += Join({"[", std::to_string(position < 0 ? 0 : position + 1), "]"});
        } else {
            result += Join({"[", OrExpression(), "]"});
        }
        Expect(Kind::RightBracket, L"']'");
    }
    return result;
}

std::string XslPatternTranslator::OrExpression() {
    // Each level calls the next tighter one: or, and, not, comparison. The word "or" is tested
    // only after a complete operand, so "[or]" still selects an element of that name.
    std::string result = AndExpression();
    while ((Peek().kind == Kind::Name && Peek().text == L"or") ||
           (Peek().kind == Kind::Operator && Peek().text == L"$or$")) {
        Take();
        result += Join({" or ", AndExpression()});
    }
    return result;
}

std::string XslPatternTranslator::AndExpression() {
    std::string result = UnaryExpression();
    while ((Peek().kind == Kind::Name && Peek().text == L"and") ||
           (Peek().kind == Kind::Operator && Peek().text == L"$and$")) {
        Take();
        // The blanks are needed: without them the word would run into the names on either side.
        result += Join({" and ", UnaryExpression()});
    }
    return result;
}

std::string XslPatternTranslator::UnaryExpression() {
    if (Peek().kind == Kind::Name && Peek().text == L"not" && Peek(1).kind == Kind::LeftParen) {
        Take();
        Take();
        std::string inner = OrExpression();
        Expect(Kind::RightParen, L"')'");
        return Join({"not(", inner, ")"});
    }
    if (Peek().kind == Kind::Operator && Peek().text == L"$not$") {
        Take();
        // Negates just the next unary part: "$not$ @a=1 $and$ @b" becomes "not(@a=1) and @b".
        return Join({"not(", UnaryExpression(), ")"});
    }
    if (Peek().kind == Kind::LeftParen) {
        // This bracket groups conditions, and its result cannot be compared: "[(a)=1]" ends in the
        // error for a missing "]".
        Take();
        std::string inner = OrExpression();
        Expect(Kind::RightParen, L"')'");
        return Join({"(", inner, ")"});
    }
    return Comparison();
}

std::string XslPatternTranslator::Comparison() {
    std::string result = Operand();
    // The reference stays on the operator's token after Take, because the token list does not
    // change during parsing.
    const Token& next = Peek();
    const char* xpathOperator = nullptr;
    if (next.kind == Kind::Compare) {
        const std::string comparison = WideToUtf8(Take().text);
        return result + comparison + Operand();
    }
    // The logical words are left for the levels above. Comparisons do not chain: "[a=1=2]" fails
    // at the second sign.
    if (next.kind == Kind::Operator && (xpathOperator = WordOperatorXPath(next.text)) &&
        next.text != L"$and$" && next.text != L"$or$" && next.text != L"$not$") {
        Take();
        return result + xpathOperator + Operand();
    }
    return result;
}

std::string XslPatternTranslator::Operand() {
    switch (Peek().kind) {
    case Kind::Literal:
        return Quote(Take().text);
    case Kind::Number:
        return WideToUtf8(Take().text);
    case Kind::Slash:
    case Kind::DoubleSlash:
        return Path();
    default:
        // Asked before Step runs so that a missing operand, as in "[a=]", gets a message of its
        // own.
        if (!StartsStep())
            Error(L"Expected a path or a literal");
        return RelativePath();
    }
}
