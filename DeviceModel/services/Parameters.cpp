/*
 * Registers data sets under ids, keeps one of them selected and passes data-set calls on to it.
 * Both ways of selecting look the data set up first and store its pointer only once it is found. A
 * forwarded call fetches the selection anew through Current(), so two calls in a row can reach
 * different data sets if the selection is switched between them. Code that must stay with one data
 * set takes its pointer from GetMemory instead.
 */
#include "DeviceModel/services/Parameters.h"

#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/ParameterBase.h"
#include "DeviceModel/parameters/ParameterError.h"
#include "framework/foundation/AutoLock.h"

void CParameters::ThrowUnknown() {
    throw CParameterError(ModelTextUtf8(L"UNKNOWN_VIRTUAL_MEMORY"));
}

// Loads the pointer once into a local, so that the null check and the returned reference concern
// the same data set even if the selection is switched meanwhile.
IVirtualMemory& CParameters::Current() const {
    IVirtualMemory* current = m_current.load();
    if (current == nullptr)
        ThrowUnknown();
    return *current;
}

bool CParameters::AddMemory(IVirtualMemory* dataSet, std::uint32_t id) {
    // Refused before anything changes: a second data set offered under id 1 gets false, the first
    // stays registered, and the new one is given neither owner nor store id.
    if (dataSet == nullptr || m_dataSets.contains(id))
        return false;
    m_dataSets.emplace(id, dataSet);
    dataSet->SetOwner(this);
    dataSet->SetStoreId(static_cast<std::int32_t>(id));
    return true;
}

void CParameters::SelectById(std::uint32_t id) {
    // GetMemory throws for an unknown id before the store happens, so the old selection stays.
    m_current.store(GetMemory(id));
}

const std::pair<const std::uint32_t, IVirtualMemory*>*
CParameters::FindByName(const std::wstring& name) const {
    // Registration does not compare names, so the order of the map decides between equal ones. The
    // returned pointer stays valid while the entry exists, since a std::map does not move its
    // nodes.
    for (const auto& entry : m_dataSets)
        if (entry.second->GetName() == name)
            return &entry;
    return nullptr;
}

void CParameters::SelectByMemory(IVirtualMemory* dataSet) {
    // The match is by name, not by address: what becomes current is the registered data set, which
    // need not be the object passed in.
    const auto* found = dataSet ? FindByName(dataSet->GetName()) : nullptr;
    if (found == nullptr)
        ThrowUnknown();
    m_current.store(found->second);
}

// Never returns null: AddMemory lets no null pointer into the map, and an unknown id throws.
IVirtualMemory* CParameters::GetMemory(std::uint32_t id) {
    const auto found = m_dataSets.find(id);
    if (found == m_dataSets.end())
        ThrowUnknown();
    return found->second;
}

std::uint32_t CParameters::GetCurrentId() {
    // Works back from the name of the current data set to its id, so the registered names must
    // differ for this to be the id that was selected.
    const auto* found = FindByName(Current().GetName());
    if (found == nullptr)
        ThrowUnknown();
    return found->first;
}

bool CParameters::IsModified(std::uint32_t id) {
    // Held over the lookup and the reading of the flag. A thread that already holds the lock can
    // still call this, as a critical section can be entered again by its owner.
    CAutoLock lock(&m_lock);
    IParameterBufferAdministration* administration = GetMemory(id)->GetBufferAdministration();
    return administration != nullptr && administration->IsDirty();
}

void CParameters::AddParameter(std::unique_ptr<CParameterBase> parameter, std::int32_t id) {
    // Ownership moves on to the current data set. With none selected Current() throws, and the
    // parameter is destroyed with the argument.
    Current().AddParameter(std::move(parameter), id);
}
bool CParameters::HasParameter(std::int32_t id) const {
    return Current().HasParameter(id);
}
CParameterBase* CParameters::GetParameter(std::int32_t id) {
    return Current().GetParameter(id);
}
CParameterBase* CParameters::GetParameterByIndex(std::uint32_t index) {
    return Current().GetParameterByIndex(index);
}
CPrimitiveParameter* CParameters::GetPrimitiveParameter(std::int32_t id) {
    return Current().GetPrimitiveParameter(id);
}
CPrimitiveParameter* CParameters::RequirePrimitiveParameter(std::int32_t id) {
    return Current().RequirePrimitiveParameter(id);
}
CPrimitiveParameter* CParameters::GetNumericParameter(std::int32_t id) {
    return Current().GetNumericParameter(id);
}
void CParameters::SetBuffer(CBinaryBuffer* buffer) {
    Current().SetBuffer(buffer);
}
CBinaryBuffer* CParameters::GetBuffer(bool edit) {
    return Current().GetBuffer(edit);
}
void CParameters::NotifyValueChanged(std::int32_t id) {
    Current().NotifyValueChanged(id);
}
void CParameters::NotifyValueStored(std::int32_t id) {
    Current().NotifyValueStored(id);
}
void CParameters::WriteValue(std::int32_t id, std::span<const BYTE> bytes) {
    Current().WriteValue(id, bytes);
}

void CParameters::ShowValue(std::int32_t id, std::span<const BYTE> bytes) {
    Current().ShowValue(id, bytes);
}
void CParameters::SetUIManager(IUIManager* uiManager) {
    Current().SetUIManager(uiManager);
}
IUIManager* CParameters::GetUIManager() const {
    return Current().GetUIManager();
}
std::wstring CParameters::GetName() const {
    return Current().GetName();
}
IParameterBufferAdministration* CParameters::GetBufferAdministration() {
    return Current().GetBufferAdministration();
}
bool CParameters::IsOnline() const {
    return Current().IsOnline();
}
std::vector<std::int32_t> CParameters::GetDifferingIds(IVirtualMemory& other) {
    return Current().GetDifferingIds(other);
}
std::vector<std::int32_t> CParameters::GetModifiedIds() {
    return Current().GetModifiedIds();
}
void CParameters::EvaluateAll() {
    Current().EvaluateAll();
}
std::vector<std::int32_t> CParameters::GetEvaluatedIds() {
    return Current().GetEvaluatedIds();
}
std::vector<std::int32_t> CParameters::GetReadableIds() {
    return Current().GetReadableIds();
}

std::vector<std::int32_t> CParameters::GetValueIds() {
    return Current().GetValueIds();
}
void CParameters::NotifyControls(std::int32_t code, const std::wstring& text) {
    Current().NotifyControls(code, text);
}
void CParameters::SetStoreId(std::int32_t id) {
    // The key in m_dataSets is not touched: GetMemory and GetCurrentId go on using the id given at
    // registration.
    Current().SetStoreId(id);
}
std::int32_t CParameters::GetStoreId() const {
    return Current().GetStoreId();
}
void CParameters::RegisterControl(const std::wstring& controlName) {
    Current().RegisterControl(controlName);
}
std::vector<std::wstring> CParameters::GetRegisteredControls() const {
    return Current().GetRegisteredControls();
}
