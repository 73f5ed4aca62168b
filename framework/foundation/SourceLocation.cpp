#include "framework/foundation/SourceLocation.h"

#include <vector>

namespace {
constexpr std::string_view kAnonymousNamespace = "(anonymous namespace)"; // clang
constexpr std::string_view kAnonymousNamespaceGcc = "{anonymous}";
constexpr std::string_view kOperator = "operator";

// Where the qualified name ends: at the first parenthesis outside template
// arguments that opens parameters, not an anonymous namespace's or the one
// of the name operator().
std::size_t NameEnd(std::string_view signature) {
    int depth = 0;
    for (std::size_t i = 0; i < signature.size(); ++i) {
        const char c = signature[i];
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            --depth;
        } else if (c == '(' && depth == 0) {
            const std::string_view rest = signature.substr(i);
            if (rest.starts_with(kAnonymousNamespace)) {
                i += kAnonymousNamespace.size() - 1;
            } else if (signature.substr(0, i).ends_with(kOperator) && rest.starts_with("()")) {
                ++i;
            } else {
                return i;
            }
        }
    }
    return signature.size();
}

// Where it starts: after the last blank outside template arguments and
// parentheses (the return type's end; "(anonymous namespace)" has one).
std::size_t NameStart(std::string_view signature, std::size_t end) {
    int depth = 0;
    for (std::size_t i = end; i-- > 0;) {
        const char c = signature[i];
        if (c == '>' || c == ')')
            ++depth;
        else if (c == '<' || c == '(')
            --depth;
        else if (c == ' ' && depth == 0)
            return i + 1;
    }
    return 0;
}

// The components between "::" outside template arguments, each without its
// template arguments; anonymous namespaces left out.
std::vector<std::string_view> Components(std::string_view name) {
    std::vector<std::string_view> components;
    int depth = 0;
    std::size_t begin = 0;
    const auto add = [&](std::size_t end) {
        std::string_view component = name.substr(begin, end - begin);
        if (!component.starts_with(kOperator))
            component = component.substr(0, component.find('<'));
        if (component != kAnonymousNamespace && component != kAnonymousNamespaceGcc && !component.empty())
            components.push_back(component);
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<') {
            ++depth;
        } else if (name[i] == '>') {
            --depth;
        } else if (depth == 0 && name.substr(i).starts_with("::")) {
            add(i);
            begin = i + 2;
            ++i;
        }
    }
    add(name.size());
    return components;
}
} // namespace

std::wstring MethodOfSignature(std::string_view signature) {
    const std::size_t end = NameEnd(signature);
    const std::vector<std::string_view> components =
        Components(signature.substr(0, end).substr(NameStart(signature, end)));
    std::string method;
    if (components.size() >= 2) {
        method = components[components.size() - 2];
        method += "::";
    }
    if (!components.empty())
        method += components.back();
    return std::wstring(method.begin(), method.end());
}
