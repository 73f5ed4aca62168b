/*
 * Finds parameters by id in a sorted vector and decides which buffer holds their values at the
 * moment: the calling thread's stage, else the edit copy, else the committed buffer. Value
 * wrappers ask GetBuffer on every call, so a stage or an edit session redirects reads and writes
 * without touching a parameter. Bytes from outside enter through Store, which checks, compares and
 * stores them and then tells the registered controls; typed setters report back through
 * NotifyValueChanged. BeginEdit opens an edit session, and both CommitEdit and DiscardEdit leave
 * it open. GetLock only hands out the owner's critical section; no method here enters it.
 */
#include "DeviceModel/parameters/VirtualMemory.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <typeinfo>

#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IUIManager.h"
#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/OnlineValueLedger.h"
#include "DeviceModel/parameters/ParameterError.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "platform/satellite/UserInterfaceCodes.h"
#include "platform/system/TextConversion.h"
#include "platform/threading/Thread.h"

namespace {
constexpr std::int32_t kUnknownAddress = -1;
// Store also takes this code as the sign that the bytes came in a reply and renew the change time.
constexpr std::int32_t kNotifyValueReceived = ToCode(UINotificationCode::ParameterRead);
constexpr std::int32_t kNotifyValueShown = ToCode(UINotificationCode::ParameterUpdate);
constexpr std::int32_t kNotifyValueEvaluated = ToCode(UINotificationCode::ParameterWritten);
constexpr wchar_t kAccessViolation[] = L"Access violation!";

// Notifications carry the id as an unsigned decimal number.
std::wstring IdText(std::int32_t id) {
    // The cast wraps negative ids: -1 is sent as 4294967295.
    return std::to_wstring(static_cast<std::uint32_t>(id));
}
} // namespace

CVirtualMemory::CVirtualMemory(CBinaryBuffer* buffer, ICommonServices* commonServices,
                               const std::wstring& name, bool online)
    : m_committedBuffer(buffer), m_name(name), m_commonServices(commonServices), m_online(online) {
    if (m_committedBuffer == nullptr) {
        m_ownedBuffer = std::make_unique<CBinaryBuffer>();
        m_committedBuffer = m_ownedBuffer.get();
    }
}

CVirtualMemory::~CVirtualMemory() {
    // Members are destroyed in reverse order of declaration, which would take the buffers before
    // the parameters. Clearing here lets the parameters go while the buffers still exist.
    m_parameters.clear();
    m_replacedParameters.clear();
}

void CVirtualMemory::LogFailure(LogLevel level, const wchar_t* title, const wchar_t* detailKey,
                                std::int32_t id) const {
    if (m_commonServices == nullptr) {
        return;
    }
    if (IDeviceModelLogger* logger = m_commonServices->GetLogger(); logger != nullptr) {
        logger->Log(level, title, FormatModelText(detailKey, id));
    }
}

void CVirtualMemory::AddParameter(std::unique_ptr<CParameterBase> parameter, std::int32_t id) {
    if (!parameter) {
        throw std::invalid_argument("No parameter to add");
    }
    // The first entry whose id is not below the new one is either the id's own entry or the place
    // to insert it, so the vector stays sorted for Find.
    auto place =
        std::lower_bound(m_parameters.begin(), m_parameters.end(), id,
                         [](const Entry& entry, std::int32_t wanted) { return entry.first < wanted; });
    if (place == m_parameters.end() || place->first != id)
        place = m_parameters.emplace(place, id, nullptr);
    auto& entry = place->second;
    // A taken id is logged but not refused: the newcomer gets the id, and the older parameter
    // moves to m_replacedParameters so that pointers to it stay valid. For -1 this is only a
    // warning, because local variables share that id.
    if (entry) {
        if (id == kUnknownAddress) {
            LogFailure(LogLevel::Warning,
                       L"Parameter with unknwon address used. Is this is a local varisble in a method?",
                       L"PARAMETER_ID_DUPLICATE", id);
        } else {
            LogFailure(LogLevel::Error, kAccessViolation, L"PARAMETER_ID_DUPLICATE", id);
        }
    }
    if (entry.get() == parameter.get()) {
        // Adding the parameter that is already there: keep the one owner.
        (void)parameter.release();
    } else {
        if (entry) {
            m_replacedParameters.push_back(std::move(entry));
        }
        entry = std::move(parameter);
    }
    // Counts additions, not entries: adding ids 0, 1 and 1 again leaves two entries and a count of
    // 3.
    ++m_count;
}

bool CVirtualMemory::CopyParametersOf(CVirtualMemory& source) {
    // Besides parameters and bytes, an open edit copy or stage also rules out the copy, since
    // either would hide the copied committed values.
    const bool empty = m_parameters.empty() && m_replacedParameters.empty() && m_count == 0 && !m_editCopy &&
                       m_stageThread.load() == 0 && m_committedBuffer != nullptr &&
                       m_committedBuffer->GetLength() == 0;
    // Replaced parameters are out of reach by id: a copy could not bind to them.
    if (!empty || &source == this || source.m_committedBuffer == nullptr ||
        !source.m_replacedParameters.empty())
        return false;
    try {
        CopyParameters(source);
        return true;
    } catch (const std::exception&) {
        // Clones made before the failure are dropped together with the copied bytes, which
        // restores the empty state that was checked on entry.
        m_parameters.clear();
        m_count = 0;
        *m_committedBuffer = CBinaryBuffer();
        return false;
    }
}

// The committed bytes are copied whole and first: a cloned wrapper keeps its offset and reserves
// nothing, so it finds its value only if the layout is already the same. Failures leave as
// exceptions, and CopyParametersOf rolls back.
void CVirtualMemory::CopyParameters(CVirtualMemory& source) {
    *m_committedBuffer = *source.m_committedBuffer;
    m_parameters.reserve(source.m_parameters.size());
    for (const auto& [id, original] : source.m_parameters) {
        // A parameter of another data set has its value in another layout.
        if (original->GetDataSet() != &source)
            throw std::logic_error("A parameter of another data set cannot be copied");
        std::unique_ptr<CParameterBase> copy = original->CloneFor(this);
        // A class derived from a copyable one would come back as its base.
        const CParameterBase& theirs = *original;
        const CParameterBase* made = copy.get();
        if (made == nullptr || typeid(*made) != typeid(theirs))
            throw std::logic_error("A parameter cannot be copied");
        // Appending is enough to keep the order, because source is already ascending by id.
        m_parameters.emplace_back(id, std::move(copy));
    }
    m_count = source.m_count;
    // Relations need every parameter of the copy in place.
    auto ours = m_parameters.begin();
    // Both vectors have the same order and length, so `ours` moves in step with source. The class
    // check above ensures that a primitive original has a primitive copy.
    for (const auto& entry : source.m_parameters) {
        if (const CPrimitiveParameter* theirs = entry.second->AsPrimitive())
            ours->second->AsPrimitive()->BindRelationsLike(*theirs);
        ++ours;
    }
}

// With ids 3, 7 and 9, a search for 8 stops at 9, whose id differs, and a search for 10 stops at
// the end; both give null. The pointer is valid only until an entry is added.
const CVirtualMemory::Entry* CVirtualMemory::Find(std::int32_t id) const {
    const auto place =
        std::lower_bound(m_parameters.begin(), m_parameters.end(), id,
                         [](const Entry& entry, std::int32_t wanted) { return entry.first < wanted; });
    return place == m_parameters.end() || place->first != id ? nullptr : &*place;
}

CPrimitiveParameter* CVirtualMemory::PrimitiveAt(std::size_t place) const {
    const std::unique_ptr<CParameterBase>& parameter = m_parameters[place].second;
    return parameter ? parameter->AsPrimitive() : nullptr;
}

void CVirtualMemory::SetChangeTimes(std::int64_t millisecondsSinceEpoch) {
    for (const auto& entry : m_parameters)
        if (entry.second)
            entry.second->SetChangeTime(millisecondsSinceEpoch);
}

bool CVirtualMemory::HasParameter(std::int32_t id) const {
    return Find(id) != nullptr;
}

CParameterBase* CVirtualMemory::GetParameter(std::int32_t id) {
    const Entry* found = Find(id);
    if (found == nullptr) {
        LogFailure(LogLevel::Error, kAccessViolation, L"PARAMETER_ID_NOT_FOUND", id);
        return nullptr;
    }
    return found->second.get();
}

CParameterBase* CVirtualMemory::GetParameterByIndex(std::uint32_t index) {
    // The index is checked against the count but then looked up as an id. Within the count, an
    // index that is no id gives null, not an exception.
    if (index >= m_count) {
        throw CParameterError(ModelTextUtf8(L"INVALID_INDEX"));
    }
    // Beyond this limit the cast would give a negative id: 2147483648 would become -2147483648.
    if (index > static_cast<std::uint32_t>(INT32_MAX)) {
        return nullptr;
    }
    const Entry* found = Find(static_cast<std::int32_t>(index));
    return found == nullptr ? nullptr : found->second.get();
}

// Never returns null: each failure throws CParameterError. The kind is tested before the
// conversion so that the log can tell a wrong type from an unknown id.
CPrimitiveParameter* CVirtualMemory::GetPrimitiveParameter(std::int32_t id) {
    const Entry* found = Find(id);
    if (found == nullptr || !found->second) {
        LogFailure(LogLevel::Error, kAccessViolation, L"PARAMETER_ID_NOT_FOUND", id);
        throw CParameterError("Parameter is unknown");
    }
    if (found->second->GetKind() != EPrimitive) {
        LogFailure(LogLevel::Error, L"Type violation!", L"PARAMETER_ID_NOT_FOUND", id);
        throw CParameterError("Parameter is not of type primitive");
    }
    CPrimitiveParameter* primitive = found->second->AsPrimitive();
    if (primitive == nullptr) {
        throw CParameterError("Parameter is unknown");
    }
    return primitive;
}

CPrimitiveParameter* CVirtualMemory::RequirePrimitiveParameter(std::int32_t id) {
    return GetPrimitiveParameter(id);
}

// Unlike GetPrimitiveParameter, this writes no log record and puts the model text into the
// exception. A parameter of another kind is reported as not found, a primitive without a numeric
// wrapper as an unsupported data type.
CPrimitiveParameter* CVirtualMemory::GetNumericParameter(std::int32_t id) {
    const Entry* found = Find(id);
    if (found == nullptr || !found->second || found->second->GetKind() != EPrimitive) {
        throw CParameterError(WideToUtf8(FormatModelText(L"PARAMETER_ID_NOT_FOUND", id)));
    }
    CPrimitiveParameter* primitive = found->second->AsPrimitive();
    if (primitive == nullptr || primitive->GetValueWrapper() == nullptr ||
        !primitive->GetValueWrapper()->IsNumeric()) {
        throw CParameterError(ModelTextUtf8(L"DATATYPE_NOT_SUPPORTED"));
    }
    return primitive;
}

CBinaryBuffer* CVirtualMemory::GetBuffer(bool edit) {
    // The stage comes first whatever `edit` says, so its thread reads and writes the stage alone,
    // while other threads keep getting the edit copy or the committed buffer. Without an edit
    // session, both kinds are the committed buffer.
    if (CBinaryBuffer* stage = OwnStage()) {
        return stage;
    }
    if (edit && m_editCopy) {
        return m_editCopy.get();
    }
    return m_committedBuffer;
}

const CBinaryBuffer* CVirtualMemory::CurrentBuffer() const {
    if (const CBinaryBuffer* stage = OwnStage()) {
        return stage;
    }
    return m_editCopy ? m_editCopy.get() : m_committedBuffer;
}

CBinaryBuffer* CVirtualMemory::OwnStage() const {
    // Only the stage's own thread sets and clears m_stage, after and before the id.
    const DWORD owner = m_stageThread.load(std::memory_order_acquire);
    // The thread id is compared before m_stage is read, so a foreign thread never touches the
    // pointer while its owner changes it.
    return owner != 0 && owner == GetCurrentThreadId() ? m_stage.get() : nullptr;
}

void CVirtualMemory::BeginStage() {
    if (m_stageThread.load() != 0) {
        throw std::logic_error("The data set is staged already");
    }
    // From the committed values: an edit copy's entries are no part of what the stage keeps.
    m_stage = m_committedBuffer != nullptr ? std::make_unique<CBinaryBuffer>(*m_committedBuffer)
                                           : std::make_unique<CBinaryBuffer>();
    // Published last: if copying the buffer throws, the id is still 0 and no stage counts as open.
    m_stageThread.store(GetCurrentThreadId(), std::memory_order_release);
}

void CVirtualMemory::EndStage(bool keep) {
    // A call without a stage, or from a thread that did not begin it, changes nothing.
    if (OwnStage() == nullptr) {
        return;
    }
    m_stageThread.store(0, std::memory_order_release);
    // Moving the stage into a local empties m_stage for the next BeginStage and frees the bytes on
    // every way out, kept or not.
    const std::unique_ptr<CBinaryBuffer> stage = std::move(m_stage);
    if (!keep) {
        return;
    }
    // Received values land in both buffers, as they do without a stage; the
    // edit session's owner lays its entries over them again.
    if (m_committedBuffer != nullptr) {
        *m_committedBuffer = *stage;
    }
    if (m_editCopy) {
        *m_editCopy = *stage;
    }
}

CRITICAL_SECTION* CVirtualMemory::GetLock() {
    // Null while no owner is set, so callers must be ready for having no lock to enter.
    return m_owner == nullptr ? nullptr : m_owner->GetCriticalSection();
}

void CVirtualMemory::NotifyValueStored(std::int32_t id) {
    // Stored here, not by a reply: the ledger learns whether the work in hand stored it.
    if (m_online && m_owner)
        m_owner->GetOnlineValueLedger().StoredInSet(id);
}

void CVirtualMemory::NotifyValueChanged(std::int32_t id) {
    CParameterBase* parameter = GetParameter(id);
    if (parameter == nullptr) {
        return;
    }
    // The ledger is told for every kind of parameter and before OnValueChanged runs; only a
    // primitive goes on, and the controls hear of it only when OnValueChanged returns true.
    NotifyValueStored(id);
    if (parameter->GetKind() != EPrimitive) {
        return;
    }
    CPrimitiveParameter* primitive = parameter->AsPrimitive();
    if (primitive != nullptr && primitive->OnValueChanged()) {
        NotifyControls(kNotifyValueEvaluated, IdText(id));
    }
}

void CVirtualMemory::WriteValue(std::int32_t id, std::span<const BYTE> bytes) {
    Store(id, bytes, kNotifyValueReceived);
}

void CVirtualMemory::ShowValue(std::int32_t id, std::span<const BYTE> bytes) {
    Store(id, bytes, kNotifyValueShown);
}

void CVirtualMemory::Store(std::int32_t id, std::span<const BYTE> bytes, std::int32_t heardAs) {
    CPrimitiveParameter* parameter = GetPrimitiveParameter(id);
    CValueWrapper* wrapper = parameter->GetValueWrapper();
    if (wrapper == nullptr) {
        throw CParameterError(ModelTextUtf8(L"DATATYPE_NOT_SUPPORTED"));
    }
    const std::uint32_t size = wrapper->GetSize(CValueWrapper::kWholeValue);
    // Checked before anything is written. For a size of 4, a span of 3 bytes throws, while a span
    // of 6 passes and only its first 4 are compared.
    if (bytes.size() < size) {
        throw std::invalid_argument("Too few value bytes for the parameter");
    }
    // This points into the buffer itself, so the comparison must come before SetRawValue;
    // afterwards the old bytes would be gone.
    const BYTE* stored = wrapper->GetRawData(CValueWrapper::kWholeValue);
    const bool unchanged = std::equal(bytes.begin(), bytes.begin() + size, stored);
    parameter->SetRawValue(bytes);
    // Only a reply makes a value young; bytes put back keep the age of the reply that told them.
    if (heardAs == kNotifyValueReceived)
        parameter->SetChangeTime(CParameterBase::Now());
    if (m_uiManager == nullptr) {
        return;
    }
    NotifyControls(heardAs, IdText(id));
    // The parameter itself is announced even when its bytes are the same, since it was still
    // received or shown; related ones are announced only after a real change.
    if (unchanged) {
        return;
    }
    // Shown with this value (in its unit), none of them received with it.
    for (const CParameterBase* related : parameter->GetRelatedParameters()) {
        if (related != nullptr) {
            NotifyControls(kNotifyValueShown, IdText(related->GetId()));
        }
    }
}

template <class Predicate> std::vector<std::int32_t> CVirtualMemory::CollectIds(Predicate predicate) {
    std::vector<std::int32_t> ids;
    // The size is read anew on each turn, and after the predicate only `primitive` is used: if the
    // predicate adds a parameter, the vector may move, but the parameter object stays where it is.
    for (std::size_t place = 0; place < m_parameters.size(); ++place) {
        const std::unique_ptr<CParameterBase>& parameter = m_parameters[place].second;
        if (!parameter || parameter->GetKind() != EPrimitive) {
            continue;
        }
        if (CPrimitiveParameter* primitive = parameter->AsPrimitive(); primitive && predicate(*primitive)) {
            ids.push_back(primitive->GetId());
        }
    }
    return ids;
}

std::vector<std::int32_t> CVirtualMemory::GetDifferingIds(IVirtualMemory& other) {
    return CollectIds([this, &other](CPrimitiveParameter& parameter) {
        // The other set must hold every primitive id of this one; a CVirtualMemory throws for an
        // unknown id. Ids found only in the other set are not reported.
        CPrimitiveParameter* theirs = other.GetPrimitiveParameter(parameter.GetId());
        CPrimitiveParameter* ours = GetPrimitiveParameter(parameter.GetId());
        CValueWrapper* theirWrapper = theirs->GetValueWrapper();
        CValueWrapper* ourWrapper = ours->GetValueWrapper();
        if (theirWrapper == nullptr || ourWrapper == nullptr) {
            // Two missing wrappers count as equal, a single missing one as a difference.
            return theirWrapper != ourWrapper;
        }
        return !theirWrapper->IsEqual(*ourWrapper);
    });
}

std::vector<std::int32_t> CVirtualMemory::GetModifiedIds() {
    return CollectIds([](CPrimitiveParameter& parameter) {
        CValueWrapper* wrapper = parameter.GetValueWrapper();
        // Bytes that differ from the committed ones still count as unmodified while those same
        // bytes are being stored.
        return wrapper != nullptr && !wrapper->IsUnchanged();
    });
}

// The key is the value's offset in the buffer, not the parameter id. The result is valid until
// SetValuesBeingStored replaces the map.
const std::vector<BYTE>* CVirtualMemory::ValueBeingStored(std::uint32_t offset) const {
    const auto found = m_beingStored.find(offset);
    return found == m_beingStored.end() ? nullptr : &found->second;
}

void CVirtualMemory::EvaluateAll() {
    // Going by place survives an Evaluate that adds a parameter, which would invalidate iterators.
    for (std::size_t place = 0; place < m_parameters.size(); ++place) {
        if (CPrimitiveParameter* primitive = PrimitiveAt(place); primitive != nullptr) {
            primitive->Evaluate();
        }
    }
}

std::vector<std::int32_t> CVirtualMemory::GetEvaluatedIds() {
    return CollectIds([](CPrimitiveParameter& parameter) { return parameter.HasEvaluations(); });
}

std::vector<std::int32_t> CVirtualMemory::GetReadableIds() {
    return CollectIds([](CPrimitiveParameter& parameter) {
        return parameter.GetHandling() == CPrimitiveParameter::kReadOnly ||
               parameter.GetHandling() == CPrimitiveParameter::kReadWrite;
    });
}

std::vector<std::int32_t> CVirtualMemory::GetValueIds() {
    return CollectIds([](CPrimitiveParameter&) { return true; });
}

void CVirtualMemory::NotifyControls(std::int32_t code, const std::wstring& text) {
    if (m_uiManager == nullptr) {
        return;
    }
    for (const std::wstring& controlName : m_registeredControls) {
        m_uiManager->Notify(controlName, code, text);
    }
}

// Also restarts a running session: earlier entries are lost, and the copy starts again from the
// committed values. Without a committed buffer no session opens.
void CVirtualMemory::BeginEdit() {
    m_editCopy.reset();
    if (m_committedBuffer != nullptr) {
        m_editCopy = std::make_unique<CBinaryBuffer>(*m_committedBuffer);
    }
}

bool CVirtualMemory::DiscardEdit() {
    if (!m_editCopy) {
        return false;
    }
    BeginEdit();
    return true;
}

bool CVirtualMemory::CommitEdit() {
    if (!m_editCopy || m_committedBuffer == nullptr) {
        return false;
    }
    // Must be asked before the copy below, which makes both buffers equal. m_dirty is only set
    // here, so a later commit without changes does not clear it; ResetDirty does.
    const bool changed = HasChanges();
    if (changed) {
        m_dirty = true;
    }
    *m_committedBuffer = *m_editCopy;
    return changed;
}

bool CVirtualMemory::HasChanges() const {
    const bool hasEdit = m_editCopy != nullptr;
    const bool hasCommitted = m_committedBuffer != nullptr;
    if (hasEdit && hasCommitted) {
        // Compares contents, not a history of edits: a value taken from 5 to 7 and back to 5 is no
        // change.
        return !m_editCopy->IsEqual(*m_committedBuffer);
    }
    return hasEdit == hasCommitted;
}

void CVirtualMemory::CopyTo(CBinaryBuffer& buffer) const {
    // The target stays untouched when there is no current buffer or when it is the current buffer
    // itself.
    if (const CBinaryBuffer* current = CurrentBuffer(); current != nullptr && current != &buffer) {
        buffer = *current;
    }
}

// Replaces all values at once in the stage, edit copy or committed buffer, whichever is current
// for the caller. The bytes must have this set's layout, because wrappers keep their offsets; no
// control is notified and m_dirty stays as it is.
void CVirtualMemory::CopyFrom(const CBinaryBuffer& buffer) {
    CBinaryBuffer* current = OwnStage();
    if (current == nullptr) {
        current = m_editCopy ? m_editCopy.get() : m_committedBuffer;
    }
    if (current != nullptr && current != &buffer) {
        *current = buffer;
    }
}
