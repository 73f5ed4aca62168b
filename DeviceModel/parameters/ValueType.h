#pragma once
// The value-type codes and parameter kinds that the whole device model shares.
#include <cstdint>

enum EValueType : std::int32_t {
    EUnknownValueType = 0,
    EUInt8 = 10,
    EUInt16 = 11,
    EUInt24 = 12,
    EUInt32 = 13,
    EUInt40 = 14,
    EUInt48 = 15,
    EUInt56 = 16,
    EUInt64 = 17,
    EInt8 = 18,
    EInt16 = 19,
    EInt24 = 20,
    EInt32 = 21,
    EInt40 = 22,
    EInt48 = 23,
    EInt56 = 24,
    EInt64 = 25,
    EIndex8 = 40,
    EIndex16 = 41,
    EIndex24 = 42,
    EIndex32 = 43,
    EFloat = 50,
    EDouble = 51,
    EEnum8 = 60,
    EEnum16 = 61,
    EEnum24 = 62,
    EEnum32 = 63,
    EBitEnum8 = 70,
    EBitEnum16 = 71,
    EBitEnum24 = 72,
    EBitEnum32 = 73,
    EPackedAscii = 80,
    EAscii = 81,
    EBitString = 82,
    EDate = 90,
    ETime = 91,
    EFFOctet = 100,
    EFFVisible = 101,
    EFFTimeValue = 102,
    EFFDateAndTime = 103,
    EFFDuration = 104,
    EFFValueArray = 105,
    EBoolean = 110,
};

// Returned by CParameterBase::GetKind; 5 (HART index array) has no enumerator name.
enum ParameterKind : std::int32_t {
    EPrimitive = 1,
    EReferenceArray = 2,
    EValueStruct = 3,
    EReferenceStruct = 4,
};

inline constexpr std::int32_t kHartIndexArrayKind = 5;
