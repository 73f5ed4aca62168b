#include "DtmSpecific/DictionaryCopyInitializer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DeviceModel/commands/HARTParameterInitializer.h"
#include "DeviceModel/parameters/EnumeratedParameter.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "DeviceModel/parameters/INameLookup.h"
#include "DeviceModel/parameters/LookupService.h"
#include "DeviceModel/parameters/ParameterBase.h"
#include "DeviceModel/parameters/VirtualMemory.h"
#include "DtmSpecific/ParameterInitializer.h"

namespace {

using DictionaryFill = CHARTParameterInitializerOf<CParameterInitializer>;

// The services of the process's fill: they answer as a device model's do and
// keep what the fill told them, the names in their order and whether it logged.
class RecordingServices : public ICommonServices, public INameLookup, public IDeviceModelLogger {
public:
    IDeviceModelLogger* GetLogger() override { return this; }
    INameLookup* GetLookupService() override { return this; }

    std::wstring GetNameForID(std::int32_t id) const override { return m_lookup.GetNameForID(id); }
    std::int32_t GetIDForName(const std::wstring& name) const override { return m_lookup.GetIDForName(name); }
    void AddName(std::int32_t id, const std::wstring& name) override {
        m_lookup.AddName(id, name);
        m_names.Add(id, name);
    }
    bool HasName(const std::wstring& name) const override { return m_lookup.HasName(name); }
    bool HasID(std::int32_t id) const override { return m_lookup.HasID(id); }

    void Log(LogLevel, const std::wstring&, const std::wstring&) override { m_logged = true; }
    void LogInfo(const std::wstring&, const std::wstring&) override { m_logged = true; }

    const CLookupService::NameBlock& Names() const { return m_names; }
    bool Logged() const { return m_logged; }

private:
    CLookupService m_lookup;
    CLookupService::NameBlock m_names;
    bool m_logged = false;
};

// The data set the dictionary filled once for the process. Never changed
// after it is made: copies only read it.
struct Dictionary {
    RecordingServices services;
    CVirtualMemory dataSet{nullptr, &services, L"DictionaryParameters", true};
};

// Null when the fill failed or had anything to say: every data set then runs
// its own fill, which reports it where that data set's device model reports.
Dictionary* ProcessDictionary() {
    static const std::unique_ptr<Dictionary> dictionary = []() -> std::unique_ptr<Dictionary> {
        auto made = std::make_unique<Dictionary>();
        try {
            DictionaryFill(&made->dataSet, &made->services, nullptr).Initialize();
        } catch (...) {
            return nullptr;
        }
        if (made->services.Logged())
            return nullptr;
        // Entries the fill built for one parameter are shared by its copies, as the table's are.
        for (const auto& [id, name] : made->services.Names().Names())
            if (auto* enumerated = dynamic_cast<CEnumeratedParameter*>(made->dataSet.GetParameter(id)))
                enumerated->SealEntries();
        return made;
    }();
    return dictionary.get();
}

} // namespace

void CDictionaryCopyInitializer::Initialize() {
    // The process's first data set is filled as it is: a process that starts
    // one DTM pays for no dictionary, and its first start stays as quick.
    static std::atomic<bool> filledOnce{false};
    if (!filledOnce.exchange(true)) {
        Fill();
        return;
    }
    auto* target = dynamic_cast<CVirtualMemory*>(GetDataSet());
    Dictionary* dictionary = target != nullptr ? ProcessDictionary() : nullptr;
    if (dictionary == nullptr || !target->CopyParametersOf(dictionary->dataSet)) {
        Fill();
        return;
    }
    target->SetChangeTimes(CParameterBase::Now());
    const CLookupService::NameBlock& names = dictionary->services.Names();
    INameLookup* lookup = GetCommonServices() ? GetCommonServices()->GetLookupService() : nullptr;
    if (auto* lookupService = dynamic_cast<CLookupService*>(lookup))
        lookupService->AddNames(names);
    else if (lookup != nullptr)
        for (const auto& [id, name] : names.Names())
            lookup->AddName(id, name);
    // As a fill ends.
    target->EvaluateAll();
}

void CDictionaryCopyInitializer::Fill() {
    DictionaryFill(GetDataSet(), GetCommonServices(), m_operations).Initialize();
}
