/*
 * Builds the three forms of a transaction item and walks an index list to the parameter it leads
 * to. Each constructor fixes the kind and sets what its form uses, the rest keeping the class
 * defaults. The walk needs no item, only the data set, a start id and the list.
 */
#include "DeviceModel/commands/TransactionItem.h"

#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/IndexResolution.h"
#include "DeviceModel/parameters/ParameterBase.h"
#include "DeviceModel/parameters/ValueType.h"

// The kind stays ItemParameter even when an index parameter is given; its id is only stored.
CTransactionItem::CTransactionItem(std::int32_t parameterId, std::uint32_t bitMask,
                                   std::int32_t indexParameterId)
    : m_parameterId(parameterId), m_kind(ItemParameter), m_indexParameterId(indexParameterId),
      m_bitMask(bitMask) {}

CTransactionItem::CTransactionItem(BYTE constant) : m_constant(constant), m_kind(ItemConstant) {}

CTransactionItem::CTransactionItem(std::int32_t parameterId, std::uint32_t bitMask,
                                   std::vector<IndexEntry> indexList)
    : m_parameterId(parameterId), m_kind(ItemIndexedParameter), m_bitMask(bitMask),
      m_indexList(std::move(indexList)) {}

CParameterBase* ResolveIndexedParameter(std::int32_t parameterId, IVirtualMemory& dataSet,
                                        const std::vector<IndexEntry>& indexList) {
    CParameterBase* current = dataSet.GetParameter(parameterId);
    // With entries {2, 0} and {5, 0} on a collection whose member 2 is an index array, the first
    // pass reaches that array, the second its element 5.
    for (const IndexEntry& entry : indexList) {
        // Entries left over once a primitive is reached are ignored.
        if (current == nullptr || current->GetKind() == EPrimitive)
            break;
        IndexedTarget step;
        if (current->GetKind() == kHartIndexArrayKind)
            step.targetKind = IndexTarget::kIndexArray;
        else if (current->GetKind() == EReferenceStruct)
            step.targetKind = IndexTarget::kCollection;
        else
            break;
        step.indexSource = entry.value;
        step.sourceIsParameter = entry.isParameter != 0;
        // Not a recursion: the argument types select the overload that takes a single step.
        current = ResolveIndexedParameter(dataSet, *current, step);
    }
    return current;
}
