#include "DtmSpecific/CommandInitializer.h"

#include "DeviceModel/commands/Command.h"
#include "DeviceModel/commands/CommandAssembler.h"
#include "DeviceModel/commands/CommandSelector.h"
#include "DeviceModel/commands/HARTResponseCode.h"
#include "DtmSpecific/CommandTable.h"
#include "DtmSpecific/GuardedInitialize.h"
#include "framework/foundation/BaseException.h"

#include <memory>

namespace {

constexpr std::int32_t kNoIndexArray = -1;

} // namespace

void CCommandInitializer::Initialize() {
    RunGuardedInitialize(ZELMAR_LOCATION(L"CCommandInitializer::Initialize"), [this] {
        for (const dtm::CommandRow& row : dtm::CommandTable())
            AddCommand(row);
    });
}

void CCommandInitializer::AddCommand(const dtm::CommandRow& row) {
    auto command = std::make_unique<CHARTCommand>(row.number);
    CCommandSelector& selector = *GetCommandSelector();
    const auto learn = [&](const dtm::ItemRow& item, std::int32_t transaction, bool write) {
        if (item.parameter >= 0 && item.selected)
            selector.AddCommandIdentifier(item.parameter, row.number, transaction, write);
    };
    for (const dtm::TransactionRow& transaction : row.transactions) {
        const std::int32_t t = transaction.number;
        if (t != 0)
            command->AddTransaction(t);
        for (const dtm::ItemRow& item : transaction.request) {
            if (item.parameter < 0)
                command->AddRequestConstant(item.constant, t);
            else
                command->AddRequestParameter(item.parameter, t, item.mask, kNoIndexArray);
            if (row.role == dtm::SelectorRole::Write)
                learn(item, t, true);
        }
        for (const dtm::ItemRow& item : transaction.response) {
            if (item.parameter < 0)
                command->AddResponseConstant(item.constant, t);
            else
                command->AddResponseParameter(item.parameter, t, item.mask, kNoIndexArray);
            if (row.role == dtm::SelectorRole::Read)
                learn(item, t, false);
        }
    }
    // The codes go in before the hand-over, after which the store owns the command.
    for (const dtm::ResponseCodeRow& code : row.responseCodes)
        command->AddResponseCode(
            std::make_unique<CHARTResponseCode>(code.code, code.responseClass, code.description, L""));
    GetCommandAssembler()->AddCommand(std::move(command), row.number);
}
