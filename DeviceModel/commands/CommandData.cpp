/*
 * Turns transaction items into request bytes and reply bytes into parameter values. Both
 * directions use one layout: a constant takes one byte, an unmasked parameter its whole value, and
 * consecutive masked parameters can share a group of bytes read as one number, most significant
 * byte first. The items are processed in order, so their order is the layout of the message. With
 * an online data set the ledger supplies the request bytes and decides which reply values are
 * written; otherwise the parameters are read and written directly. Access to the values happens
 * under the critical section of the parameters.
 */
#include "DeviceModel/commands/CommandData.h"

#include <algorithm>
#include <bit>
#include <span>

#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/commands/ICommunicationOptimizer.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "framework/foundation/AutoLock.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/SourceLocation.h"
#include "platform/satellite/UserInterfaceCodes.h"
#include "platform/system/SafeFormat.h"

namespace {
constexpr std::int32_t kNotifyValueShown = ToCode(UINotificationCode::ParameterUpdate);
// Masked values are handled as 32-bit integers.
constexpr std::uint32_t kMaxMaskedSize = 4;

// Value types whose bytes always travel reversed, and those reversed only
// with the byte-order flag.
constexpr std::int32_t kAlwaysReversed[] = {EUInt16,  EUInt24,  EUInt32,  EInt16, EInt24, EInt32,
                                            EIndex16, EIndex24, EIndex32, EFloat, EDouble};
constexpr std::int32_t kReversedWithFlag[] = {EEnum16, EEnum24, EEnum32, EBitEnum16, EBitEnum24, EBitEnum32};

// The bytes of a mask's group: up to its highest nonzero byte.
std::uint32_t GroupWidth(std::uint32_t mask) {
    return (std::bit_width(mask) + 7) / 8;
}

// Distance of the mask's lowest set bit from bit 0, for example 4 for 0x30. The mask must not be
// zero: the result would be 32, too far to shift a 32-bit number; callers treat mask 0 separately.
int Shift(std::uint32_t mask) {
    return std::countr_zero(mask);
}

std::wstring IdText(std::int32_t id) {
    return std::to_wstring(static_cast<std::uint32_t>(id));
}

std::uint32_t ValueSize(CPrimitiveParameter& parameter) {
    return parameter.GetValueSize();
}

// Returns a copy, so callers can reverse or keep the bytes without touching the parameter. They
// hold the critical section while it is made.
std::vector<BYTE> CopyValue(CPrimitiveParameter& parameter) {
    const std::uint32_t size = ValueSize(parameter);
    const BYTE* bytes = parameter.GetRawValue();
    return std::vector<BYTE>(bytes, bytes + size);
}

CPrimitiveParameter* AsPrimitive(CParameterBase* parameter) {
    return parameter && parameter->GetKind() == EPrimitive ? dynamic_cast<CPrimitiveParameter*>(parameter)
                                                           : nullptr;
}

// Masked values are built in a 32-bit number with shifts of 8 bits per byte; a fifth byte would
// need a shift by 32, which is undefined.
void RequireMaskable(CPrimitiveParameter& parameter, std::uint32_t size) {
    if (size > kMaxMaskedSize)
        throw CBaseException(ZELMAR_HERE(),
                             SafeFormat(L"Parameter %d is too wide for a bit mask", parameter.GetId()), L"");
}
} // namespace

// Also covers a null m_parameters. Callers run this before they take the lock, because the lock is
// reached through m_parameters without another check.
IVirtualMemory& CCommandDataBase::DataSet() const {
    IVirtualMemory* dataSet = m_parameters ? m_parameters->GetCurrentMemory() : nullptr;
    if (dataSet == nullptr)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized, L"No current data set");
    return *dataSet;
}

// Types in neither list keep their stored byte order. The enumerations follow the flag given at
// construction, the numeric and index types in the first list do not.
bool CCommandDataBase::ReversesBytes(std::int32_t valueType) const {
    const auto contains = [valueType](std::span<const std::int32_t> types) {
        return std::find(types.begin(), types.end(), valueType) != types.end();
    };
    return contains(kAlwaysReversed) || (m_byteOrder && contains(kReversedWithFlag));
}

std::vector<BYTE> CCommandDataBase::GetValueBytes(std::int32_t parameterId) {
    IVirtualMemory& dataSet = DataSet();
    CAutoLock lock(m_parameters->GetCriticalSection());
    return CopyValue(*dataSet.GetPrimitiveParameter(parameterId));
}

void CCommandDataBase::MarkUnavailable(IVirtualMemory& dataSet, CPrimitiveParameter& parameter) {
    // Cleared before the notification, so that a control reacting to it already finds the
    // parameter unavailable.
    parameter.SetAvailable(false);
    // Nothing of it was received: the windows show it anew.
    dataSet.NotifyControls(kNotifyValueShown, IdText(parameter.GetId()));
}

void CCommandDataBase::LogError(const std::wstring& title, const std::wstring& detail) const {
    if (m_commonServices && m_commonServices->GetLogger())
        m_commonServices->GetLogger()->Log(LogLevel::Error, title, detail);
}

// Expects a parameter item; callers handle constants beforehand. An index list that leads to no
// primitive parameter is logged and thrown, since skipping the item would shift the bytes of those
// after it.
CPrimitiveParameter& CCommandDataBase::ResolveItem(IVirtualMemory& dataSet,
                                                   const CTransactionItem& item) const {
    if (item.GetKind() != ItemIndexedParameter)
        return *dataSet.GetPrimitiveParameter(item.GetParameterId());
    CPrimitiveParameter* primitive =
        AsPrimitive(ResolveIndexedParameter(item.GetParameterId(), dataSet, item.GetIndexList()));
    if (primitive == nullptr) {
        const std::wstring detail = SafeFormat(
            L"The index list of parameter %d reaches no primitive parameter", item.GetParameterId());
        LogError(L"Indexed command item not resolved", detail);
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kUnknownParameter, detail);
    }
    return *primitive;
}

std::vector<BYTE> CCommandDataAssembler::Assemble(const CTransaction::Items& items) {
    IVirtualMemory& dataSet = DataSet();
    CAutoLock lock(m_parameters->GetCriticalSection());
    COnlineValueLedger* ledger = dataSet.IsOnline() ? &m_parameters->GetOnlineValueLedger() : nullptr;
    const auto carried = [&](CPrimitiveParameter& parameter) {
        if (!ledger)
            return CopyValue(parameter);
        // Online, the request carries the ledger's bytes rather than the parameter's current
        // value. Their count must equal the parameter's size, or the following fields would move
        // to wrong positions.
        std::vector<BYTE> bytes = ledger->Carries(parameter.GetId()).bytes;
        if (bytes.size() != ValueSize(parameter))
            throw CBaseException(ZELMAR_HERE(), ErrorCode::kInvalidArgument,
                                 SafeFormat(L"Parameter %d carries %u bytes into a field of %u",
                                            parameter.GetId(), static_cast<std::uint32_t>(bytes.size()),
                                            ValueSize(parameter)));
        return bytes;
    };
    std::vector<BYTE> request;
    request.reserve(100);
    std::vector<BYTE> group;
    std::uint32_t groupWidth = 0;
    // Writes out the open group and resets the width, so the next masked item starts a new group.
    // Without an open group it adds nothing.
    const auto flush = [&] {
        request.insert(request.end(), group.begin(), group.end());
        group.clear();
        groupWidth = 0;
    };
    for (const auto& item : items) {
        if (item->GetKind() == ItemConstant) {
            flush();
            request.push_back(item->GetConstant());
            continue;
        }
        CPrimitiveParameter& parameter = ResolveItem(dataSet, *item);
        const std::vector<BYTE> value = carried(parameter);
        const std::uint32_t mask = item->GetBitMask();
        if (mask == 0) {
            flush();
            // Insert returns the position of the first new byte, so only this value is reversed
            // and not the request before it. A 16-bit 0x1234, stored as 34 12, goes out as 12 34.
            const auto start = request.insert(request.end(), value.begin(), value.end());
            if (ReversesBytes(parameter.GetValueType()))
                std::reverse(start, request.end());
            continue;
        }
        RequireMaskable(parameter, static_cast<std::uint32_t>(value.size()));
        const std::uint32_t width = GroupWidth(mask);
        // A group opens when a mask is wider than the previous one. Masks 0xFF00, 0x00FF, 0xFF00
        // have widths 2, 1, 2: the second joins the first group, the third opens another.
        if (width > groupWidth) {
            flush();
            group.assign(width, 0);
        }
        // As on the reply side: a narrower mask lets the next wider one open a new group.
        groupWidth = width;
        std::uint32_t number = 0;
        for (std::size_t i = 0; i < value.size(); ++i)
            number |= std::uint32_t(value[i]) << (8 * i);
        // The value is cut to the width of the mask before it is shifted into place, so it can't
        // spill into neighbouring bits. With mask 0x30, value 2 gives 0x20, and value 7 is cut to
        // 3 and gives 0x30.
        const std::uint32_t bits = ((mask >> Shift(mask)) & number) << Shift(mask);
        // The group is most significant byte first; masks of one group do not overlap.
        for (std::size_t i = 0; i < group.size(); ++i)
            group[i] |= static_cast<BYTE>(bits >> (8 * (group.size() - 1 - i)));
    }
    // A group at the end of the list has no later item to write it out.
    flush();
    return request;
}

void CCommandDataDisassembler::Disassemble(const CTransaction::Items& items,
                                           std::span<const std::uint8_t> bytes,
                                           std::optional<EditStamp> askedAt) {
    // The exception comes after the whole reply was worked through: values that fitted were
    // handled and missing ones marked unavailable. The list of missing ids is dropped here.
    if (Store(items, bytes, askedAt))
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kInvalidCommunicationData,
                             SafeFormat(L"The reply holds %u bytes, too few for its items",
                                        static_cast<std::uint32_t>(bytes.size())));
}

std::optional<std::vector<std::int32_t>> CCommandDataDisassembler::Store(const CTransaction::Items& items,
                                                                         std::span<const std::uint8_t> bytes,
                                                                         std::optional<EditStamp> askedAt) {
    IVirtualMemory& dataSet = DataSet();
    CAutoLock lock(m_parameters->GetCriticalSection());
    COnlineValueLedger* ledger = dataSet.IsOnline() ? &m_parameters->GetOnlineValueLedger() : nullptr;
    // One stamp serves all values of the reply; without a stamp from the caller, the present
    // moment counts as the time of asking.
    const EditStamp asked = askedAt.value_or(COnlineValueLedger::Now());
    // The values of one reply are in the units it tells.
    if (ledger)
        ledger->ReplyBegins();
    std::uint32_t offset = 0;
    std::uint32_t groupLength = 0;
    std::uint32_t groupWidth = 0;
    std::vector<std::int32_t> lacking;
    bool tooShort = false;
    // Adds in 64 bits, so a large offset can't wrap around and seem to fit.
    const auto fits = [&](std::uint32_t count) { return std::uint64_t(offset) + count <= bytes.size(); };
    // While a group is open, offset stays on its first byte so that each of its items reads the
    // same bytes; closing the group moves past them.
    const auto closeGroup = [&] {
        offset += groupLength;
        groupLength = 0;
        groupWidth = 0;
    };
    const auto markMissing = [&](CPrimitiveParameter& parameter) {
        tooShort = true;
        // Several items can name the same parameter, so its id is listed only once.
        if (std::ranges::find(lacking, parameter.GetId()) == lacking.end())
            lacking.push_back(parameter.GetId());
        MarkUnavailable(dataSet, parameter);
    };
    // Into the stored set, the upload in hand hears what this reply told.
    std::vector<std::pair<std::int32_t, COnlineValueLedger::Bytes>> uploaded;
    const auto store = [&](CPrimitiveParameter& parameter, std::vector<BYTE> value) {
        // Online, the ledger marks what it knows as available, and only that.
        if (ledger && !ledger->Answered(parameter.GetId(), value, asked))
            return;
        if (!ledger) {
            parameter.SetAvailable(true);
            uploaded.emplace_back(parameter.GetId(), value);
        }
        dataSet.WriteValue(parameter.GetId(), value);
    };

    for (const auto& item : items) {
        if (item->GetKind() == ItemConstant) {
            closeGroup();
            // The received byte is stored in the item without being compared with the constant it
            // held before.
            if (fits(1))
                item->SetConstant(bytes[offset]);
            else
                tooShort = true;
            ++offset;
            continue;
        }
        CPrimitiveParameter& parameter = ResolveItem(dataSet, *item);
        const std::uint32_t size = ValueSize(parameter);
        const std::uint32_t mask = item->GetBitMask();
        if (mask == 0) {
            closeGroup();
            if (!fits(size)) {
                markMissing(parameter);
            } else {
                std::vector<BYTE> value(bytes.begin() + offset, bytes.begin() + offset + size);
                if (ReversesBytes(parameter.GetValueType()))
                    std::reverse(value.begin(), value.end());
                store(parameter, std::move(value));
            }
            // Advances even when the value was missing, so a later, shorter item can't take bytes
            // that belong to this one. With 3 reply bytes and sizes 2, 2, 1, the second needs 4
            // bytes and the third 5, so both are missing.
            offset += size;
        } else {
            RequireMaskable(parameter, size);
            const std::uint32_t width = GroupWidth(mask);
            // Mirrors the grouping of Assemble: masks 0xFF00, 0x00FF, 0xFF00 read at offsets 0, 0
            // and 2. The length is kept apart from the width because a narrower mask still reads
            // the whole group.
            if (groupWidth < width) {
                offset += groupLength;
                groupLength = width;
            }
            groupWidth = width;
            if (!fits(groupLength)) {
                markMissing(parameter);
            } else {
                std::uint32_t number = 0;
                for (std::uint32_t i = 0; i < groupLength; ++i)
                    number = (number << 8) | bytes[offset + i];
                // Keeps the masked bits and moves them down to bit 0: with mask 0x30, a reply byte
                // 0x2C gives 0x20 and then 2.
                const std::uint32_t bits = (number & mask) >> Shift(mask);
                // Stored least significant byte first, in the parameter's full size; bytes above
                // the masked bits become zero.
                std::vector<BYTE> value(size, 0);
                for (std::uint32_t i = 0; i < size; ++i)
                    value[i] = static_cast<BYTE>(bits >> (8 * i));
                store(parameter, std::move(value));
            }
        }
        // Reached for missing parameters as well as stored ones; constants have already continued
        // with the next item.
        if (ICommunicationOptimizer* optimizer = m_service ? m_service->GetCommunicationOptimizer() : nullptr)
            optimizer->Remove(item->GetParameterId());
    }
    if (!ledger)
        m_parameters->GetOnlineValueLedger().UploadReplied(uploaded);
    // The flag decides, not the list: if only a constant was cut off, the result is an empty list,
    // which still means the reply was too short. Callers have to test the optional itself.
    if (!tooShort)
        return std::nullopt;
    return lacking;
}

// Constants are passed over, and so is an index list that yields no primitive parameter;
// ResolveItem would throw there and leave the remaining items unmarked.
void CCommandDataDisassembler::Invalidate(const CTransaction::Items& items) {
    IVirtualMemory& dataSet = DataSet();
    CAutoLock lock(m_parameters->GetCriticalSection());
    for (const auto& item : items) {
        if (item->GetKind() == ItemParameter) {
            MarkUnavailable(dataSet, *dataSet.GetPrimitiveParameter(item->GetParameterId()));
        } else if (item->GetKind() == ItemIndexedParameter) {
            if (CPrimitiveParameter* primitive = AsPrimitive(
                    ResolveIndexedParameter(item->GetParameterId(), dataSet, item->GetIndexList())))
                MarkUnavailable(dataSet, *primitive);
        }
    }
}
