#include "DtmSpecific/CommandInitializer.h"

#include "DeviceModel/commands/Command.h"
#include "DeviceModel/commands/CommandAssembler.h"
#include "DeviceModel/commands/CommandSelector.h"
#include "DeviceModel/commands/HARTResponseCode.h"
#include "DtmSpecific/CommandTable.h"
#include "DtmSpecific/GuardedInitialize.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/LocationTexts.h"

#include <memory>

namespace {

constexpr std::int32_t kNoIndexArray = -1;

} // namespace

void CCommandInitializer::Initialize() {
    RunGuardedInitialize(ZELMAR_LOCATION(LocationText::kCCommandInitializer_Initialize), [this] {
        for (const dtm::CommandRow& row : dtm::CommandTable())
            AddCommand(row);
    });
}

void CCommandInitializer::AddCommand(const dtm::CommandRow& row) {
    auto command = std::make_unique<CHARTCommand>(row.number);
    for (const dtm::TransactionRow& transaction : row.transactions) {
        if (transaction.number != 0)
            command->AddTransaction(transaction.number);
        AddItems(*command, row, transaction.number, transaction.request, true);
        AddItems(*command, row, transaction.number, transaction.response, false);
    }
    // The codes go in before the hand-over, after which the store owns the command.
    for (const dtm::ResponseCodeRow& code : row.responseCodes)
        command->AddResponseCode(
            std::make_unique<CHARTResponseCode>(code.code, code.responseClass, code.description, L""));
    GetCommandAssembler()->AddCommand(std::move(command), row.number);
}

void CCommandInitializer::AddItems(CHARTCommand& command, const dtm::CommandRow& row,
                                   std::int32_t transaction, const std::vector<dtm::ItemRow>& items,
                                   bool request) {
    // A write command's request parameters are written by it, a read command's reply parameters read.
    const bool learns = row.role == (request ? dtm::SelectorRole::Write : dtm::SelectorRole::Read);
    for (const dtm::ItemRow& item : items) {
        if (item.parameter < 0) {
            if (request)
                command.AddRequestConstant(item.constant, transaction);
            else
                command.AddResponseConstant(item.constant, transaction);
            continue;
        }
        if (request)
            command.AddRequestParameter(item.parameter, transaction, item.mask, kNoIndexArray);
        else
            command.AddResponseParameter(item.parameter, transaction, item.mask, kNoIndexArray);
        if (learns && item.selected)
            GetCommandSelector()->AddCommandIdentifier(item.parameter, row.number, transaction, request);
    }
}
