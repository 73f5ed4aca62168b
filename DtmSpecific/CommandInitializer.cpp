#include "DtmSpecific/CommandInitializer.h"

#include "DeviceModel/commands/Command.h"
#include "DeviceModel/commands/CommandAssembler.h"
#include "DeviceModel/commands/CommandSelector.h"
#include "DeviceModel/commands/CommandStore.h"
#include "DeviceModel/commands/HARTResponseCode.h"
#include "DtmSpecific/CommandTable.h"
#include "DtmSpecific/GuardedInitialize.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/LocationTexts.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr std::int32_t kNoIndexArray = -1;

using dtm::CommandRow;

// A write command's request parameters are written by it, a read command's reply parameters read.
bool Learns(const CommandRow& row, const dtm::ItemRow& item, bool request) {
    return item.parameter >= 0 && item.selected &&
           row.role == (request ? dtm::SelectorRole::Write : dtm::SelectorRole::Read);
}

void AddItems(CHARTCommand& command, std::int32_t transaction, const std::vector<dtm::ItemRow>& items,
              bool request) {
    for (const dtm::ItemRow& item : items) {
        if (item.parameter < 0) {
            if (request)
                command.AddRequestConstant(item.constant, transaction);
            else
                command.AddResponseConstant(item.constant, transaction);
        } else if (request) {
            command.AddRequestParameter(item.parameter, transaction, item.mask, kNoIndexArray);
        } else {
            command.AddResponseParameter(item.parameter, transaction, item.mask, kNoIndexArray);
        }
    }
}

std::unique_ptr<CHARTCommand> BuildCommand(const CommandRow& row) {
    auto command = std::make_unique<CHARTCommand>(row.number);
    for (const dtm::TransactionRow& transaction : row.transactions) {
        if (transaction.number != 0)
            command->AddTransaction(transaction.number);
        AddItems(*command, transaction.number, transaction.request, true);
        AddItems(*command, transaction.number, transaction.response, false);
    }
    for (const dtm::ResponseCodeRow& code : row.responseCodes)
        command->AddResponseCode(
            std::make_unique<CHARTResponseCode>(code.code, code.responseClass, code.description, L""));
    return command;
}

// The table's commands, built once per process and shared read-only by every
// DTM. The list stops before a row that cannot be built: each DTM builds that
// row itself and fails on it.
const std::vector<std::shared_ptr<const CCommand>>& SharedCommands() {
    static const std::vector<std::shared_ptr<const CCommand>> commands = [] {
        std::vector<std::shared_ptr<const CCommand>> built;
        built.reserve(dtm::CommandTable().size());
        try {
            for (const CommandRow& row : dtm::CommandTable())
                built.push_back(BuildCommand(row));
        } catch (...) {
        }
        return built;
    }();
    return commands;
}

void Learn(CCommandSelector& selector, const CommandRow& row) {
    for (const dtm::TransactionRow& transaction : row.transactions)
        for (const bool request : {true, false})
            for (const dtm::ItemRow& item : request ? transaction.request : transaction.response)
                if (Learns(row, item, request))
                    selector.AddCommandIdentifier(item.parameter, row.number, transaction.number, request);
}

// What a selector learns from the whole table, once per process and shared
// read-only by every DTM whose table builds whole.
const CCommandSelector::SharedLearnt& SharedLearnt() {
    static const CCommandSelector::SharedLearnt learnt = [] {
        CCommandSelector selector(nullptr);
        for (const CommandRow& row : dtm::CommandTable())
            Learn(selector, row);
        return selector.GetLearnt();
    }();
    return learnt;
}

// An assembler's command set after the whole table, once per process and
// shared read-only by every DTM whose table builds whole; null when the
// table has a number twice, whose refusal each DTM must log itself.
const CCommandStore::SharedCommands& SharedStored() {
    static const CCommandStore::SharedCommands stored = [] {
        const std::vector<CommandRow>& table = dtm::CommandTable();
        const std::vector<std::shared_ptr<const CCommand>>& shared = SharedCommands();
        CCommandStore store(nullptr);
        for (std::size_t i = 0; i < shared.size(); ++i)
            store.AddCommand(shared[i], table[i].number);
        CCommandStore::SharedCommands commands = store.GetCommands();
        return commands->size() == table.size() ? commands : nullptr;
    }();
    return stored;
}

} // namespace

void CCommandInitializer::Initialize() {
    RunGuardedInitialize(ZELMAR_LOCATION(LocationText::kCCommandInitializer_Initialize), [this] {
        const std::vector<CommandRow>& table = dtm::CommandTable();
        const std::vector<std::shared_ptr<const CCommand>>& shared = SharedCommands();
        CCommandSelector& selector = *GetCommandSelector();
        CCommandAssembler& assembler = *GetCommandAssembler();
        const bool whole = shared.size() == table.size();
        const bool learntBefore = whole && selector.IsEmpty();
        if (learntBefore)
            selector.Share(SharedLearnt());
        const bool storedBefore = whole && !assembler.HasCommands() && SharedStored() != nullptr;
        if (storedBefore)
            assembler.ShareCommands(SharedStored());
        if (learntBefore && storedBefore)
            return;
        // A row that cannot be built ends the table before the selector learns it.
        for (std::size_t i = 0; i < table.size(); ++i) {
            std::shared_ptr<const CCommand> command;
            if (!storedBefore)
                command = i < shared.size() ? shared[i] : BuildCommand(table[i]);
            if (!learntBefore)
                Learn(selector, table[i]);
            if (command)
                assembler.AddCommand(std::move(command), table[i].number);
        }
    });
}
