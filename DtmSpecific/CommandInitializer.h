#pragma once
// CCommandInitializer: the transmitter's HART command table. Initialize
// tells the command selector which command reads or writes each parameter
// and hands each command, with its transactions, items and response codes,
// to the command assembler. The commands, and what the selector learns of
// them, are built once per process and shared read-only by every DTM.
// A failure ends the table, is logged and goes no further; the commands
// registered until then stay.
// Thread: the one that builds the device model. Owner: the device model's
// start-up; the assembler and selector are borrowed.
#include "DeviceModel/commands/CommandInitializerBase.h"

class CCommandInitializer : public CCommandInitializerBase {
public:
    CCommandInitializer(CCommandAssembler* assembler, CCommandSelector* selector)
        : CCommandInitializerBase(assembler, selector) {}

    void Initialize() override;
};
