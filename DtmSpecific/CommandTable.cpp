/*
 * Supplies the HART command table as plain data: for each command its number, its selector role,
 * its transactions with request and reply items, and its response codes. Commands lists the rows
 * through small helpers, BuildCommandTable adds the codes that CodesOf collects from CodeSets, and
 * CommandTable keeps the result for the life of the process. CCommandInitializer turns the rows
 * into commands; the role decides which side its selector learns from, the request of a Write row
 * or the reply of a Read row.
 */
#include "DtmSpecific/CommandTable.h"

#include <algorithm>
#include <initializer_list>

namespace dtm {
namespace {

using Items = std::vector<ItemRow>;
using Codes = std::vector<ResponseCodeRow>;

// A mask of 0 is the default; a nonzero one marks the bits of a byte that several parameters
// share.
ItemRow P(std::int32_t id, std::uint32_t mask = 0) {
    return {.parameter = id, .mask = mask};
}
// In the table, but the selector does not learn it here.
ItemRow Unselected(std::int32_t id) {
    return {.parameter = id, .selected = false};
}
// Leaves the parameter id at its default. AddItems treats an item as a constant when that id is
// negative.
ItemRow Constant(std::uint8_t byte) {
    return {.constant = byte};
}
// Places the same parameter several times in a row, as command 48 does with parameter 39.
Items Repeat(std::int32_t id, int times) {
    return Items(static_cast<std::size_t>(times), P(id));
}
// Takes the first list by value, so the named lists being joined stay unchanged. Item order is
// kept, since items are handed to the command in list order.
Items operator+(Items first, const Items& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// One transaction, number 0, with an empty request. The response codes stay empty until
// BuildCommandTable fills them.
CommandRow Read(std::int32_t number, Items response) {
    return {number, SelectorRole::Read, {{0, {}, std::move(response)}}, {}};
}
// The reply repeats the request's fields. Only the request side is learnt for a Write row, so the
// repetition adds no second selector entry.
CommandRow Write(std::int32_t number, Items fields) {
    return {number, SelectorRole::Write, {{0, fields, fields}}, {}};
}
// Executed by number from the device methods: no selector entries.
CommandRow Plain(std::int32_t number, Items fields = {}) {
    return {number, SelectorRole::None, {{0, fields, fields}}, {}};
}

// Three points (x then y of each) of the x-y table per transaction.
Items PointBlock(std::int32_t transaction) {
    Items block;
    // The ids count downwards. Transaction 0 has k = 0 to 2 and gives 123, 144, 122, 143, 121,
    // 142; transaction 6 has k = 18 to 20 and ends with 103, 124.
    for (std::int32_t k = 3 * transaction; k < 3 * transaction + 3; ++k) {
        block.push_back(P(123 - k));
        block.push_back(P(144 - k));
    }
    return block;
}
// Seven transactions of three points make 21 points, x in 123 down to 103 and y in 144 down to
// 124. An eighth would reach k = 21 and hit 102, which command 59 writes, and 123, the x of the
// first point.
constexpr std::int32_t kPointTransactions = 7;

CommandRow PointTable(std::int32_t number, bool write) {
    CommandRow row{number, write ? SelectorRole::Write : SelectorRole::Read, {}, {}};
    for (std::int32_t t = 0; t < kPointTransactions; ++t) {
        // The transaction number travels as a constant byte. A write sends it after the points and
        // expects both back; a read sends it alone and gets only the points.
        const Items transaction{Constant(static_cast<std::uint8_t>(t))};
        if (write)
            row.transactions.push_back({t, PointBlock(t) + transaction, PointBlock(t) + transaction});
        else
            row.transactions.push_back({t, transaction, PointBlock(t)});
    }
    return row;
}

// Shared by write command 141 and read command 142, so the two layouts cannot drift apart. The
// last eight items are single bits from 0x80 down to 0x01, which do not overlap and together fill
// one byte. This is a global built at program start, so CommandTable must not be called from
// another source file's static initialiser, which might run earlier.
const Items kDeviceSettings = {P(147),       P(148),      P(86),       P(29, 0x80), P(28, 0x40), P(149, 0x20),
                               P(150, 0x10), P(82, 0x08), P(85, 0x04), P(84, 0x02), P(83, 0x01)};

std::vector<CommandRow> Commands() {
    // Parameter 14 is sent here and in 130 and 131 but left unselected, so command 44 remains the
    // only one the selector learns for writing it.
    CommandRow range = Write(35, {Unselected(14), P(34), P(35)});
    CommandRow upperTrim = Write(130, {P(78), Unselected(14), P(74)});
    CommandRow lowerTrim = Write(131, {P(78), Unselected(14), P(73)});
    // Written out because the Write helper would repeat the request: 98 and 99 are sent, whereas
    // the reply holds 98 and 145.
    CommandRow protectCode{
        246, SelectorRole::Write, {{0, {P(98), P(99)}, {Unselected(98), Unselected(145)}}}, {}};
    // Each number may occur only once: with a duplicate, SharedStored returns null and each DTM
    // has to register the commands itself. Within a row the item order matters, and a parameter
    // may recur, as 24 does in command 3. Masks split a byte: in command 0, parameter 10 has 0xF8
    // and parameter 11 the remaining 0x07.
    return {
        Read(0, {Constant(254), P(4), P(5), P(6), P(7), P(8), P(9), P(10, 0xF8), P(11, 0x07), P(12), P(13)}),
        Read(1, {P(14), P(15)}),
        Read(2, {P(16), P(17)}),
        Read(3, {P(16), P(14), P(15), P(24), P(25), P(24), P(26), P(24), P(27)}),
        Write(6, {P(1)}),
        Read(12, {P(30)}),
        Read(13, {P(2), P(31), P(32)}),
        Read(14, {P(22), P(14), P(18), P(19), P(20)}),
        Read(15, {P(23), P(33), P(14), P(34), P(35), P(21), P(36), P(37)}),
        Read(16, {P(38)}),
        Write(17, {P(30)}),
        Write(18, {P(2), P(31), P(32)}),
        Write(19, {P(38)}),
        Write(34, {P(21)}),
        range,
        Plain(36),
        Plain(37),
        Plain(38),
        Plain(40, {P(16)}),
        Plain(42),
        Plain(43),
        Write(44, {P(14)}),
        Plain(45, {P(16)}),
        Plain(46, {P(16)}),
        Write(47, {P(33)}),
        Read(48, Items{P(40), P(41), P(44), P(45), P(42), P(43), P(46), P(47), P(50), P(49), P(48), P(53),
                       P(52), P(51)} +
                     Repeat(39, 4) + Items{P(54)} + Repeat(39, 3) + Items{P(55), P(56), P(57)}),
        Write(49, {P(22)}),
        Write(59, {P(102)}),
        Read(128, {P(58), P(59), P(60), P(61), P(62), P(63), P(64), P(72), P(65), P(66), P(67), P(68), P(69),
                   P(70), P(71), Unselected(39)}),
        Read(129, {P(14), P(73), P(74), P(75), P(76), P(77)}),
        upperTrim,
        lowerTrim,
        PointTable(135, true),
        PointTable(136, false),
        Write(138, {P(79)}),
        Write(141, kDeviceSettings),
        Read(142, kDeviceSettings),
        Read(231, {P(87)}),
        Read(233, {P(88)}),
        Read(235, {P(89)}),
        Read(237, {P(90), P(91), P(94), P(95), P(92), P(93)}),
        Write(240, {P(96)}),
        Read(241, {P(96)}),
        Write(242, {P(97)}),
        Read(243, {P(97)}),
        protectCode,
        Write(247, {P(100), P(36)}),
    };
}

// The response-code sets; every command also has 0 / 0.
struct CodeSet {
    // A command listed in several sets would get the codes of each, in the order of the sets.
    std::vector<std::int32_t> commands;
    Codes codes;
};

// Each row is code, response class, description. This one and the next differ only in class, 3
// against 6, so they cannot be merged.
const ResponseCodeRow kTooFew3{5, 3, L"too_few_data_bytes_recieved"};
const ResponseCodeRow kTooFew6{5, 6, L"too_few_data_bytes_recieved"};
const ResponseCodeRow kSpecificError{6, 6, L"xmtr_specific_command_error"};
const ResponseCodeRow kWriteProtected{7, 4, L"in_write_protect_mode"};
// Commands 246 and 247 do not use this constant: they give code 16 class 6 instead of 4.
const ResponseCodeRow kRestricted{16, 4, L"access_restricted"};
const ResponseCodeRow kBusy{32, 4, L"busy"};
const ResponseCodeRow kTooLarge{3, 3, L"passed_parameter_too_large"};
const ResponseCodeRow kTooSmall{4, 3, L"passed_parameter_too_small"};
const ResponseCodeRow kInvalidSelection{2, 3, L"invalid_selection"};
// The meaning of a code depends on the command. Code 9 is this text for 36, 37 and 43, but an
// invalid date for 18 and a lower range value that is too high for 35.
const ResponseCodeRow kProcessTooHigh{9, 5, L"applied_process_too_high"};
const ResponseCodeRow kProcessTooLow{10, 5, L"applied_process_too_low"};
const ResponseCodeRow kMultidrop{11, 4, L"in_multidrop_mode"};
// Only for commands where code 14 has class 3. Command 36 has the same text with class 5, and 37 a
// different text with class 2.
const ResponseCodeRow kSpan3{14, 3, L"span_too_small"};
const ResponseCodeRow kInvalidUnit{12, 3, L"[invalid_unit_code]"};

const std::vector<CodeSet>& CodeSets() {
    // The first set has no codes and so changes no result; it names the commands that have only
    // code 0. A command missing from all sets gets the same answer without any error.
    static const std::vector<CodeSet> sets = {
        {{0, 128, 129, 136, 142, 231, 233, 235, 237, 241, 243}, {}},
        {{1, 2, 3}, {kSpecificError, {8, 1, L"update_failure"}, kRestricted}},
        {{6},
         {{2, 3, L"invalid_poll_address_selection"},
          kTooFew3,
          kSpecificError,
          kWriteProtected,
          {12, 4, L"invalid_mode_selection"},
          kRestricted,
          kBusy}},
        {{12, 13, 14, 15, 16}, {kRestricted, kBusy}},
        {{17, 19, 49}, {kTooFew3, kSpecificError, kWriteProtected, kRestricted, kBusy}},
        {{18},
         {kTooFew3,
          kSpecificError,
          kWriteProtected,
          {9, 3, L"invalid_date_code_detected"},
          kRestricted,
          kBusy}},
        {{34},
         {kTooLarge,
          kTooSmall,
          kTooFew3,
          kSpecificError,
          kWriteProtected,
          {8, 2, L"set_to_nearest_possible_value"},
          kRestricted,
          kBusy}},
        {{35},
         {kInvalidSelection,
          kTooFew3,
          kSpecificError,
          kWriteProtected,
          {9, 3, L"lower_range_value_too_high"},
          {10, 3, L"lower_range_value_too_low"},
          {11, 3, L"upper_range_value_too_high"},
          {12, 3, L"upper_range_value_too_low"},
          {13, 3, L"URV_and_LRV_out_of_limits"},
          kSpan3,
          kRestricted,
          kBusy}},
        {{36},
         {kSpecificError,
          kWriteProtected,
          kProcessTooHigh,
          kProcessTooLow,
          {14, 5, L"span_too_small"},
          kRestricted,
          kBusy}},
        {{37},
         {kSpecificError,
          kWriteProtected,
          kProcessTooHigh,
          kProcessTooLow,
          {14, 2, L"new_LRV_pushed_URV_over_USL"},
          kRestricted,
          kBusy}},
        {{38}, {kSpecificError, kWriteProtected, kRestricted}},
        {{40},
         {kTooLarge, kTooSmall, kTooFew3, kSpecificError, kWriteProtected, kMultidrop, kRestricted, kBusy}},
        {{42}, {kSpecificError, kRestricted, kBusy}},
        {{43}, {kSpecificError, kWriteProtected, kProcessTooHigh, kProcessTooLow, kRestricted, kBusy}},
        {{44, 47}, {kInvalidSelection, kTooFew3, kSpecificError, kWriteProtected, kRestricted, kBusy}},
        {{45, 46},
         {kTooLarge,
          kTooSmall,
          kTooFew3,
          kSpecificError,
          kWriteProtected,
          {9, 4, L"not_in_proper_current_mode"},
          kMultidrop,
          kRestricted,
          kBusy}},
        {{48}, {kSpecificError, {8, 1, L"update_in_progress"}, kRestricted}},
        {{59}, {kTooLarge, kTooSmall, kTooFew3, kSpecificError, kWriteProtected, kRestricted, kBusy}},
        {{130},
         {kInvalidSelection,
          kTooLarge,
          kTooSmall,
          kTooFew6,
          kWriteProtected,
          {11, 6, L"excess_correction"},
          kInvalidUnit,
          kSpan3}},
        {{131},
         {kInvalidSelection,
          kTooLarge,
          kTooSmall,
          kTooFew6,
          kWriteProtected,
          kInvalidUnit,
          {13, 6, L"[excess_correction_factors_out_of_limits]"},
          kSpan3}},
        {{135, 141, 240, 242}, {kTooFew6, kWriteProtected}},
        {{138}, {kInvalidSelection, kTooFew6, kWriteProtected}},
        {{246}, {kTooFew3, {16, 6, L"access_restricted"}}},
        {{247}, {kInvalidSelection, kTooFew3, {16, 6, L"access_restricted"}}},
    };
    return sets;
}

Codes CodesOf(std::int32_t command) {
    // Starts with the code all commands share, then appends the matching sets. Command 38 ends up
    // with 0, 6, 7 and 16; command 243 with 0 alone.
    Codes codes{{0, 0, L"no_command_specific_errors"}};
    for (const CodeSet& set : CodeSets())
        if (std::find(set.commands.begin(), set.commands.end(), command) != set.commands.end())
            codes.insert(codes.end(), set.codes.begin(), set.codes.end());
    return codes;
}

std::vector<CommandRow> BuildCommandTable() {
    std::vector<CommandRow> rows = Commands();
    // Replaces the code list that the rows in Commands leave empty, so codes written directly into
    // a row there would be lost.
    for (CommandRow& row : rows)
        row.responseCodes = CodesOf(row.number);
    return rows;
}

} // namespace

const std::vector<CommandRow>& CommandTable() {
    // Built on the first call, which the language makes safe for concurrent callers. The rows
    // never change afterwards, and CCommandInitializer depends on that when it matches its built
    // commands to rows by index.
    static const std::vector<CommandRow> rows = BuildCommandTable();
    return rows;
}

} // namespace dtm
