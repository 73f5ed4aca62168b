#pragma once
// How an element of an index array or a member of a collection reaches its
// parameter: the element names a parameter and, through its target kind, how
// to go one level deeper, with an index that is a constant or the current
// value of another parameter.
// Thread: that of the data set's user.
#include <cstdint>
#include <string>

class CParameterBase;
class IVirtualMemory;

namespace IndexTarget {
// The element's own parameter.
inline constexpr std::int32_t kParameter = 1;
// A member of the collection that the element names.
inline constexpr std::int32_t kCollection = 4;
// An element of the index array that the element names.
inline constexpr std::int32_t kIndexArray = 5;
} // namespace IndexTarget

// What an element of an index array or a member of a collection stands for.
struct IndexedTarget {
    std::int32_t parameterId = 0;
    std::wstring labelKey;
    std::wstring helpKey;
    std::int32_t targetKind = 0;
    // A constant index or the id of the parameter holding it; -1 means none.
    std::int32_t indexSource = -1;
    bool sourceIsParameter = false;
};

// With sourceIsParameter and a source other than -1, the current value of the
// parameter with the source as id, truncated toward zero; else the source.
// A missing parameter throws CParameterError.
std::int32_t ResolveIndexValue(IVirtualMemory& dataSet, std::int32_t indexSource, bool sourceIsParameter);

// The parameter an element stands for, with target the parameter it names:
// the target itself for kind kParameter or an index of -1, else the entry of
// the collection or index array that the target is. A target of another class
// than its kind names throws CParameterError.
CParameterBase* ResolveIndexedParameter(IVirtualMemory& dataSet, CParameterBase& target,
                                        const IndexedTarget& element);

// Index arrays and collections have no value: their value operations throw
// CParameterError with the language text of "DATATYPE_UNSUPPORTED_OPERATION".
[[noreturn]] void ThrowUnsupportedOperation();
