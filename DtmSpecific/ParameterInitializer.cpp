/*
 * Fills a data set with the transmitter's parameters from constant tables. Fill first creates the
 * value parameters row by row, then links related ones, groups them into collections and index
 * arrays, and last attaches method ids as actions. The later steps find parameters by id, so the
 * values have to exist before them. Enumeration entries are built once and shared across the
 * process, as is the byte count that sizes the buffer for the next fill.
 */
#include "DtmSpecific/ParameterInitializer.h"

#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/DateParameter.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/HARTIndexArray.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/StandardCollectionParameter.h"
#include "DeviceModel/parameters/StringParameter.h"
#include "DtmSpecific/GuardedInitialize.h"
#include "DtmSpecific/ParameterTable.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/LocationTexts.h"

#include <memory>
#include <stdexcept>
#include <string>

using dtm::ParameterRow;
using dtm::RowKind;

namespace {

// An element that stands for the whole referenced collection.
constexpr std::int32_t kWholeParameter = -1;

// The parameter the data set holds under the id, as the class it was created as.
template <class T> T& Held(IVirtualMemory& dataSet, std::int32_t id) {
    // dynamic_cast gives null for a null pointer as well as for another class, so both cases end
    // in the one exception below.
    T* parameter = dynamic_cast<T*>(dataSet.GetParameter(id));
    if (parameter == nullptr)
        throw std::runtime_error("Parameter " + std::to_string(id) + " is missing or of another kind");
    return *parameter;
}

// Rows of other kinds give null but still take a place in the list, which keeps its indexes equal
// to those of the table.
CPossibleEnumValueList::Shared BuildEntries(const ParameterRow& row) {
    if (row.kind != RowKind::Enumeration && row.kind != RowKind::BitEnumeration)
        return nullptr;
    auto entries = std::make_shared<CPossibleEnumValueList::Entries>();
    entries->reserve(row.entries.size());
    for (const dtm::EntryRow& entry : row.entries)
        entries->push_back(std::make_unique<CPossibleEnumValue>(entry.value, dtm::EntryLabelKey(row, entry),
                                                                dtm::EntryHelpKey(row, entry)));
    return entries;
}

// The entries of an enumeration or bit enumeration row, built once per
// process: every data set of every DTM shares them read-only.
const CPossibleEnumValueList::Shared& SharedEntries(const ParameterRow& row) {
    // A local static is initialised once, even when several threads arrive together; later callers
    // only read it.
    static const std::vector<CPossibleEnumValueList::Shared> lists = [] {
        std::vector<CPossibleEnumValueList::Shared> built;
        built.reserve(dtm::ValueParameterTable().size());
        for (const ParameterRow& tableRow : dtm::ValueParameterTable())
            built.push_back(BuildEntries(tableRow));
        return built;
    }();
    const std::vector<ParameterRow>& table = dtm::ValueParameterTable();
    // The index is the distance of the row from the start of the table: the third row gives 2. The
    // row must therefore be an element of the table itself; a copy of one has no meaningful
    // distance.
    return lists.at(static_cast<std::size_t>(&row - table.data()));
}

// The parameter a row made, with the class its kind stands for.
struct Made {
    // Set for whatever kind was made. At most one of the typed pointers below is set too, to the
    // same object; for text and date all three stay null, and later steps test them instead of the
    // kind.
    CPrimitiveParameter* parameter = nullptr;
    CEnumParameter* enumeration = nullptr;
    CBitEnumParameter* bits = nullptr;
    CNumericParameter* numeric = nullptr;
};

// A value type without class makes nothing: the data set then reports the
// id and gives what it holds under it, if anything.
Made Existing(IVirtualMemory& dataSet, const ParameterRow& row) {
    Made made;
    made.parameter = dataSet.GetPrimitiveParameter(row.id);
    // The reference casts throw std::bad_cast if the held object has another class, where a
    // pointer cast would leave a null that AddEntries silently passes over.
    if (row.kind == RowKind::Enumeration)
        made.enumeration = &dynamic_cast<CEnumParameter&>(*made.parameter);
    else if (row.kind == RowKind::BitEnumeration)
        made.bits = &dynamic_cast<CBitEnumParameter&>(*made.parameter);
    else if (row.kind == RowKind::Numeric)
        made.numeric = &dynamic_cast<CNumericParameter&>(*made.parameter);
    return made;
}

Made Make(CParameterFactory& factory, IVirtualMemory& dataSet, const ParameterRow& row) {
    Made made;
    switch (row.kind) {
    case RowKind::Enumeration:
        // The chained assignment sets the typed pointer and the general one to the same object.
        made.parameter = made.enumeration = factory.CreateEnumParameter(row.id, row.name, row.valueType);
        break;
    case RowKind::BitEnumeration:
        made.parameter = made.bits = factory.CreateBitEnumParameter(row.id, row.name, row.valueType);
        break;
    case RowKind::Numeric:
        made.parameter = made.numeric = factory.CreateNumericParameter(row.id, row.name, row.valueType);
        break;
    case RowKind::Text:
        made.parameter = factory.CreateStringParameter(row.id, row.name, row.valueType, row.length);
        break;
    case RowKind::Date:
        made.parameter = factory.CreateDateParameter(row.id, row.name);
        break;
    }
    // A null from the factory leads to the parameter already held under the id, which then
    // receives the row's settings like a new one.
    return made.parameter != nullptr ? made : Existing(dataSet, row);
}

// Runs before ApplyDefaultValue, so the default set here is in place when it is applied. Text and
// date parameters pass through untouched.
void AddEntries(const Made& made, const ParameterRow& row) {
    if (made.enumeration != nullptr) {
        made.enumeration->ShareEntries(SharedEntries(row));
        if (row.defaultValue)
            made.enumeration->SetDefaultValue(static_cast<std::uint32_t>(*row.defaultValue));
    } else if (made.bits != nullptr) {
        made.bits->ShareEntries(SharedEntries(row));
    } else if (made.numeric != nullptr) {
        if (row.format)
            made.numeric->GetOptions().ShareDisplayFormat(*row.format);
        if (row.defaultValue)
            made.numeric->SetDefaultValue(*row.defaultValue);
    }
}

} // namespace

void CParameterInitializer::Initialize() {
    RunGuardedInitialize(ZELMAR_LOCATION(LocationText::kCParameterInitializer_Initialize),
                         [this] { Fill(); });
}

// Related parameters wait until all values are created, so a row may name one that comes later in
// the table. Remembering the bytes directly after the values keeps the later steps out of the
// count.
void CParameterInitializer::Fill() {
    CParameterFactory factory(GetDataSet(), GetCommonServices());
    // Every name comes from the description's tables.
    factory.ShareNames();
    ReserveValueBytes();
    for (const ParameterRow& row : dtm::ValueParameterTable())
        CreateValueParameter(factory, row);
    RememberValueBytes();
    AddRelatedParameters();
    CreateCollections(factory);
    CreateIndexArrays(factory);
    SetActions();
}

// Every fill lays the same values out: the bytes one took are reserved for
// the next at once, instead of the buffer growing value by value.
std::atomic<std::uint32_t> CParameterInitializer::s_valueBytes{0};

void CParameterInitializer::ReserveValueBytes() {
    if (CBinaryBuffer* buffer = GetDataSet()->GetBuffer(false)) {
        m_firstValueByte = buffer->GetLength();
        // With 40 bytes present and 300 remembered, room for 340 is reserved. In the first fill
        // the remembered count is 0, and the buffer grows as it needs to. Relaxed order is enough,
        // since the number is only a size hint and no other data is published with it.
        buffer->Reserve(m_firstValueByte + s_valueBytes.load(std::memory_order_relaxed));
    }
}

void CParameterInitializer::RememberValueBytes() {
    // The length test comes before the subtraction because a shorter buffer would wrap the
    // unsigned count to a huge value. In the example above, 340 - 40 stores 300 again.
    if (CBinaryBuffer* buffer = GetDataSet()->GetBuffer(false);
        buffer && buffer->GetLength() >= m_firstValueByte)
        s_valueBytes.store(buffer->GetLength() - m_firstValueByte, std::memory_order_relaxed);
}

void CParameterInitializer::CreateValueParameter(CParameterFactory& factory, const ParameterRow& row) {
    IVirtualMemory& dataSet = *GetDataSet();
    const Made made = Make(factory, dataSet, row);
    CPrimitiveParameter& parameter = *made.parameter;
    AddEntries(made, row);
    // Before range and factor exist: an initial value is never checked or scaled.
    parameter.ApplyDefaultValue();
    // The table lives as long as the process: its keys are shared, not copied.
    if (row.label)
        parameter.ShareLabel(*row.label);
    if (row.help)
        parameter.ShareHelp(*row.help);
    if (CNumericParameter* numeric = made.numeric) {
        // A fixed unit takes precedence over a relation. The relation is looked up at once, not in
        // a later pass, so the parameter it names has to be in the data set already: its row
        // belongs before this one.
        if (row.unit)
            numeric->ShareUnit(*row.unit);
        else if (row.unitRelation != dtm::kNoUnitRelation)
            numeric->SetUnitRelation(dataSet.GetPrimitiveParameter(row.unitRelation));
        numeric->SetMinimum(row.minimum, 0);
        numeric->SetMaximum(row.maximum, 0);
        numeric->SetFactor(row.factor);
    }
    // Dynamic and input are set only where the row asks for them; otherwise the parameter keeps
    // the state it was created with.
    if (row.dynamic)
        parameter.SetDynamic(true);
    if (row.input)
        parameter.SetSignalType(dtm::kSignalInput);
    parameter.SetVisible(true);
    parameter.SetHandling(row.handling);
}

void CParameterInitializer::AddRelatedParameters() {
    IVirtualMemory& dataSet = *GetDataSet();
    for (const dtm::RelatedRow& row : dtm::RelatedParameterTable()) {
        // Owner and related parameters are both resolved by id, and the links are added in table
        // order.
        CPrimitiveParameter& owner = *dataSet.GetPrimitiveParameter(row.owner);
        for (std::int32_t related : row.related)
            owner.AddRelatedParameter(dataSet.GetPrimitiveParameter(related));
    }
}

void CParameterInitializer::CreateCollections(CParameterFactory& factory) {
    for (const dtm::GroupRow& row : dtm::CollectionTable()) {
        factory.CreateCollection(row.id, row.name);
        // The collection is fetched back through Held, which checks its class and throws if the id
        // holds something else. Members are passed on as the table gives them, with no lookup
        // here.
        auto& collection = Held<CStandardCollectionParameter>(*GetDataSet(), row.id);
        for (const dtm::MemberRow& member : row.members)
            collection.AddMember(member.key, member.parameter, L"", L"");
    }
}

void CParameterInitializer::CreateIndexArrays(CParameterFactory& factory) {
    // Comes after the collections, since an element refers to a collection as a whole and not to
    // one member of it.
    for (const dtm::GroupRow& row : dtm::IndexArrayTable()) {
        factory.CreateIndexArray(row.id, row.name);
        auto& array = Held<CHARTIndexArray>(*GetDataSet(), row.id);
        for (const dtm::MemberRow& element : row.members)
            array.AddElement(element.key, element.parameter, kWholeParameter, true, L"", L"");
    }
}

void CParameterInitializer::SetActions() {
    // Each row sets one action, before writing or after reading; a parameter that needs both takes
    // two rows. The method is passed as an id and not looked up here.
    for (const dtm::ActionRow& row : dtm::ActionTable()) {
        CPrimitiveParameter& parameter = *GetDataSet()->GetPrimitiveParameter(row.parameter);
        if (row.preWrite)
            parameter.SetPreWriteAction(row.method);
        else
            parameter.SetPostReadAction(row.method);
    }
}
