/*
 * Turns an information text into a list of device types and keeps the last good result for the
 * process. A request goes first to the kept entry, which must match in both text and language
 * generation, and otherwise to a fresh read. A parse failure is stored in the result instead of
 * thrown, and the lookups raise it later.
 */
#include "framework/dtmcore/KnownDeviceTypes.h"

#include "framework/dtmdata/DTMInformationDocument.h"
#include "framework/dtmdata/DeviceType.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/system/Mutex.h"

namespace {

// The last document read, for its text and the language table's generation.
struct KeptTypes {
    Mutex lock;
    std::wstring information ZELMAR_GUARDED_BY(lock);
    std::uint64_t generation ZELMAR_GUARDED_BY(lock) = 0;
    std::shared_ptr<const CKnownDeviceTypes> types ZELMAR_GUARDED_BY(lock);
};

KeptTypes& Kept() {
    static KeptTypes kept;
    return kept;
}

} // namespace

CKnownDeviceTypes::CKnownDeviceTypes(std::vector<Known> types, std::exception_ptr failure,
                                     bool documentLoaded)
    : m_types(std::move(types)), m_failure(std::move(failure)), m_documentLoaded(documentLoaded) {}

std::shared_ptr<const CKnownDeviceTypes> CKnownDeviceTypes::For(const std::wstring& information) {
    KeptTypes& kept = Kept();
    // Taken before the read, so that a change from 4 to 5 during it shows in the comparison
    // afterwards.
    const std::uint64_t generation = GetLanguageSupport().GetGeneration();
    {
        MutexLock guard(kept.lock);
        if (kept.types && kept.generation == generation && kept.information == information)
            return kept.types;
    }
    // Runs without the lock, so that a long parse holds up no other thread; two threads may then
    // read the same text, and the last to finish is kept.
    std::shared_ptr<const CKnownDeviceTypes> types = Read(information);
    // A failed read may not fail the next time; texts changed meanwhile may
    // have gone into this one.
    if (types->m_failure || GetLanguageSupport().GetGeneration() != generation)
        return types;
    MutexLock guard(kept.lock);
    kept.information = information;
    kept.generation = generation;
    kept.types = types;
    return types;
}

std::shared_ptr<const CKnownDeviceTypes> CKnownDeviceTypes::Read(const std::wstring& information) {
    std::vector<Known> types;
    bool loaded = false;
    try {
        const std::unique_ptr<CDTMInformationDocument> document = CreateDTMInformationDocument();
        document->LoadTemplate(information);
        loaded = true;
        // If position 2 of 5 throws, the types at 0 and 1 stay in the list with the failure beside
        // them.
        for (std::int32_t position = 0; position < document->GetDeviceTypeCount(); ++position) {
            CDeviceType known;
            if (document->GetDeviceType(position, known))
                types.push_back({known.GetVerInfo_Name(), IdentityOf(known)});
        }
    } catch (...) {
        return std::make_shared<const CKnownDeviceTypes>(std::move(types), std::current_exception(), loaded);
    }
    return std::make_shared<const CKnownDeviceTypes>(std::move(types), nullptr, true);
}

std::optional<CKnownDeviceTypes::Identity> CKnownDeviceTypes::IdentityOf(const CDeviceType& type) {
    try {
        return Identity(type.GetManufacturerId(), type.GetDeviceTypeId());
    } catch (...) {
        // Missing or unreadable: the description names no device.
        return std::nullopt;
    }
}

void CKnownDeviceTypes::RequireDocument() const {
    // rethrow_exception must not get a null pointer: Read passes false only together with a caught
    // exception.
    if (!m_documentLoaded)
        std::rethrow_exception(m_failure);
}

const CKnownDeviceTypes::Known* CKnownDeviceTypes::Find(const std::wstring& name) const {
    // The result points into this object's list, so the caller must hold the object while using
    // it.
    for (const Known& type : m_types)
        if (type.name == name)
            return &type;
    if (m_failure)
        std::rethrow_exception(m_failure);
    return nullptr;
}
