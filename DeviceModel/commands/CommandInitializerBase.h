#pragma once
// CCommandInitializerBase: what the device description's command initializer
// fills: the command assembler, through which commands are registered, and
// the command selector, which learns the read and write entries.
// Thread: the one that builds the device model. Owner: the device model,
// while the initializers run; the assembler and selector are borrowed from
// the communication service.
#include "DeviceModel/parameters/IInitializer.h"

class CCommandAssembler;
class CCommandSelector;

class CCommandInitializerBase : public IInitializer {
public:
    CCommandInitializerBase(CCommandAssembler* assembler, CCommandSelector* selector)
        : m_assembler(assembler), m_selector(selector) {}

protected:
    CCommandAssembler* GetCommandAssembler() const { return m_assembler; }
    CCommandSelector* GetCommandSelector() const { return m_selector; }

private:
    CCommandAssembler* m_assembler; // not owned
    CCommandSelector* m_selector;   // not owned
};
