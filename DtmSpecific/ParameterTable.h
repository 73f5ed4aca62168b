#pragma once
// The transmitter's parameter dictionary as data: one row per value
// parameter in the order of creation, with its entries or bits, and the
// related lists, collections, index arrays and read/write actions that
// follow them. CParameterInitializer reads each table in one loop.
// Thread: any; the tables are built once and never change.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dtm {

enum class RowKind { Enumeration, BitEnumeration, Numeric, Text, Date };

inline constexpr std::int32_t kHandlingRead = 0;
inline constexpr std::int32_t kHandlingWrite = 1;
inline constexpr std::int32_t kHandlingBoth = 2;
inline constexpr std::int32_t kNoUnitRelation = -1;
inline constexpr std::int32_t kSignalInput = 1;

// One entry of an enumeration or one bit of a bit enumeration. A rule key is
// the parameter's name, "_", the value and "_EnumDescr" ("_EnumHelp" for help).
struct EntryRow {
    std::uint32_t value = 0;
    std::wstring label; // empty with ruleLabel: EntryLabelKey makes the rule key
    std::wstring help;  // empty with ruleHelp: EntryHelpKey makes the rule key
    bool ruleLabel = false;
    bool ruleHelp = false;
};

struct ParameterRow {
    std::int32_t id = 0;
    std::wstring name;
    RowKind kind = RowKind::Numeric;
    std::int32_t valueType = 0;
    std::int32_t length = 0; // texts: characters
    std::optional<std::wstring> label;
    std::optional<std::wstring> help;
    std::vector<EntryRow> entries;
    std::optional<std::wstring> format;
    std::optional<double> defaultValue;
    double minimum = 0;
    double maximum = 0;
    double factor = 1;
    std::optional<std::wstring> unit;
    std::int32_t unitRelation = kNoUnitRelation;
    std::int32_t handling = kHandlingBoth;
    bool dynamic = false;
    bool input = false;
};

struct RelatedRow {
    std::int32_t owner;
    std::vector<std::int32_t> related;
};

struct MemberRow {
    std::int32_t key;
    std::int32_t parameter;
};

struct GroupRow {
    std::int32_t id;
    std::wstring name;
    std::vector<MemberRow> members; // collections: key -> member; index arrays: index -> collection
};

struct ActionRow {
    std::int32_t parameter;
    bool preWrite; // else post-read
    std::int32_t method;
};

const std::vector<ParameterRow>& ValueParameterTable();
// The language keys of an entry of the row: its own, or the rule key. Rule
// keys are made by whoever keeps them, so the table holds no second copy.
std::wstring EntryLabelKey(const ParameterRow& row, const EntryRow& entry);
std::wstring EntryHelpKey(const ParameterRow& row, const EntryRow& entry);
const std::vector<RelatedRow>& RelatedParameterTable();
const std::vector<GroupRow>& CollectionTable();
const std::vector<GroupRow>& IndexArrayTable();
const std::vector<ActionRow>& ActionTable();

} // namespace dtm
