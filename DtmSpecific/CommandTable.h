#pragma once
// The transmitter's HART commands as data: per command its transactions with
// their request and reply items, which parameters the selector learns, and
// its response codes. CCommandInitializer reads them in one loop.
// Thread: any; the tables are built once and never change.
#include <cstdint>
#include <vector>

namespace dtm {

enum class SelectorRole { None, Read, Write };

struct ItemRow {
    std::int32_t parameter = -1; // -1: a constant byte
    std::uint32_t mask = 0;      // 0: the whole value
    std::uint8_t constant = 0;
    bool selected = true; // whether the selector learns this parameter
};

struct TransactionRow {
    std::int32_t number = 0;
    std::vector<ItemRow> request;
    std::vector<ItemRow> response;
};

struct ResponseCodeRow {
    std::int32_t code;
    std::int32_t responseClass;
    const wchar_t* description;
};

struct CommandRow {
    std::int32_t number = 0;
    SelectorRole role = SelectorRole::None;
    std::vector<TransactionRow> transactions;   // ascending, from 0
    std::vector<ResponseCodeRow> responseCodes; // ascending, from 0
};

// In ascending command number.
const std::vector<CommandRow>& CommandTable();

} // namespace dtm
