#pragma once
// CCommandInitializer: the transmitter's HART command table. Initialize
// creates every command with its transactions and items, tells the command
// selector which command reads or writes each parameter, attaches each
// command's response codes and hands the command to the command assembler.
// A failure ends the table, is logged and goes no further; the commands
// registered until then stay.
// Thread: the one that builds the device model. Owner: the device model's
// start-up; the assembler and selector are borrowed.
#include "DeviceModel/commands/CommandInitializerBase.h"

#include <cstdint>
#include <vector>

class CHARTCommand;
namespace dtm {
struct CommandRow;
struct ItemRow;
} // namespace dtm

class CCommandInitializer : public CCommandInitializerBase {
public:
    CCommandInitializer(CCommandAssembler* assembler, CCommandSelector* selector)
        : CCommandInitializerBase(assembler, selector) {}

    void Initialize() override;

private:
    void AddCommand(const dtm::CommandRow& row);
    void AddItems(CHARTCommand& command, const dtm::CommandRow& row, std::int32_t transaction,
                  const std::vector<dtm::ItemRow>& items, bool request);
};
