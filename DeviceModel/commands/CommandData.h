#pragma once
// The byte rules between parameter values and HART request and reply bytes.
// Values are held in host order; multi-byte numbers travel most significant
// byte first, so their bytes are reversed on the way. Masked items share one
// group of bytes with their masked neighbours; an unmasked item, a constant
// or the end of the list closes a group.
// CCommandDataAssembler builds request bytes from the current data set; for
// the online set, each value as the ledger of its values says the command
// carries it. CCommandDataDisassembler writes reply bytes into the data set;
// into the online set each value as the ledger lets the reply store it.
// Thread: the thread that executes commands; each call holds the data-set
// lock of the parameter collection while it reads or writes values (lock
// order: data-set lock, then the read optimizer's lock). Owner: the command
// assembler.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "DeviceModel/commands/CommunicationRequest.h"
#include "DeviceModel/commands/Transaction.h"
#include "DeviceModel/parameters/OnlineValueLedger.h"
#include "platform/system/Types.h"

class CPrimitiveParameter;
class ICommonServices;
class ICommunication;
class IParameters;
class IVirtualMemory;

class CCommandDataBase {
public:
    CCommandDataBase(IParameters* parameters, ICommonServices* commonServices, bool byteOrder)
        : m_parameters(parameters), m_commonServices(commonServices), m_byteOrder(byteOrder) {}
    virtual ~CCommandDataBase() = default;
    CCommandDataBase(const CCommandDataBase&) = delete;
    CCommandDataBase& operator=(const CCommandDataBase&) = delete;

    // A copy of the parameter's current value bytes, taken under the data-set lock.
    std::vector<BYTE> GetValueBytes(std::int32_t parameterId);
    // Whether a value of the type travels with its bytes reversed.
    bool ReversesBytes(std::int32_t valueType) const;

protected:
    // The current data set; CBaseException 528 when there is none.
    IVirtualMemory& DataSet() const;
    // The primitive parameter the item stands for; an indexed item that
    // reaches none is logged and throws CBaseException.
    CPrimitiveParameter& ResolveItem(IVirtualMemory& dataSet, const CTransactionItem& item) const;
    void LogError(const std::wstring& title, const std::wstring& detail) const;
    // The parameter keeps its value but is no longer current: its controls hear of it.
    static void MarkUnavailable(IVirtualMemory& dataSet, CPrimitiveParameter& parameter);

    IParameters* m_parameters;         // not owned
    ICommonServices* m_commonServices; // not owned; may be null
    bool m_byteOrder;
};

class CCommandDataAssembler : public CCommandDataBase {
public:
    using CCommandDataBase::CCommandDataBase;

    // An online value whose carried bytes do not fit its field throws
    // CBaseException: nothing else goes out in their place.
    std::vector<BYTE> Assemble(const CTransaction::Items& items);
};

class CCommandDataDisassembler : public CCommandDataBase {
public:
    CCommandDataDisassembler(IParameters* parameters, ICommonServices* commonServices, bool byteOrder,
                             ICommunication* service)
        : CCommandDataBase(parameters, commonServices, byteOrder), m_service(service) {}

    // Writes the reply into the items' parameters; a value of the online set
    // only as the ledger lets a reply of work asked for at `askedAt` (none:
    // asked for now) store it, and the ledger hears every such value. A reply
    // shorter than its items writes what it holds, leaves the parameters past
    // its end as they were but unavailable, and then throws CBaseException 555.
    void Disassemble(const CTransaction::Items& items, std::span<const std::uint8_t> bytes,
                     std::optional<EditStamp> askedAt = std::nullopt);
    // The same, returning for a reply cut short the ids of the values past
    // its end (each once, in the items' order) in place of throwing; none
    // for a reply that holds all its items.
    std::optional<std::vector<std::int32_t>> Store(const CTransaction::Items& items,
                                                   std::span<const std::uint8_t> bytes,
                                                   std::optional<EditStamp> askedAt);
    // Marks the parameters of the items unavailable and tells their controls;
    // indexed items that reach no primitive parameter are skipped.
    void Invalidate(const CTransaction::Items& items);

private:
    ICommunication* m_service; // not owned; reaches the read optimizer
};
