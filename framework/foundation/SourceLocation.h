#pragma once
// Locations named by the compiler, so that the name in a record cannot drift
// from the method it was written in. std::source_location is not available
// to clang 14 with this standard library, and __builtin_FUNCTION gives the
// bare name without its class; the function signature of g++ and clang
// (__PRETTY_FUNCTION__) carries the qualified name, which is cut out of it.
#include "framework/foundation/BaseException.h"

#include <string>
#include <string_view>

// "Class::Method" of a g++ or clang function signature: return type,
// parameters, template arguments, namespaces and any enclosing lambda
// dropped; a function outside a class gives its bare name.
std::wstring MethodOfSignature(std::string_view signature);

// The location of the current line: "Class::Method (file:line)".
#define ZELMAR_HERE() FormatLocation(MethodOfSignature(__PRETTY_FUNCTION__), __FILE__, __LINE__)
