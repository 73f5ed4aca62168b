#pragma once
// Small stand-ins for the neighbours of the parameter model: a recording
// device-model logger, common services, a recording UI manager, a method
// runner, a parameter collection, and a plain primitive parameter over any
// numeric value wrapper.
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "DeviceModel/parameters/IOperations.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IUIManager.h"
#include "DeviceModel/parameters/NumericValueWrappers.h"
#include "DeviceModel/parameters/OnlineValueLedger.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "DeviceModel/parameters/VirtualMemory.h"

namespace test {

struct LogRecord {
    LogLevel level;
    std::wstring title;
    std::wstring detail;
    bool operator==(const LogRecord&) const = default;
};

// Any thread may log; read the records once the writers are done.
class RecordingLogger : public IDeviceModelLogger {
public:
    void Log(LogLevel level, const std::wstring& title, const std::wstring& detail) override {
        std::lock_guard lock(m_lock);
        records.push_back({level, title, detail});
    }
    void LogInfo(const std::wstring& title, const std::wstring& detail) override {
        Log(LogLevel::Information, title, detail);
    }
    // How many records have the level and the title.
    std::size_t Count(LogLevel level, const std::wstring& title) const {
        std::lock_guard lock(m_lock);
        return static_cast<std::size_t>(
            std::count_if(records.begin(), records.end(),
                          [&](const LogRecord& r) { return r.level == level && r.title == title; }));
    }
    // A copy, for a reader on another thread than the one that logs.
    std::vector<LogRecord> Records() const {
        std::lock_guard lock(m_lock);
        return records;
    }
    std::vector<LogRecord> records;

private:
    mutable std::mutex m_lock;
};

class TestCommonServices : public ICommonServices {
public:
    explicit TestCommonServices(INameLookup* lookup = nullptr) : m_lookup(lookup) {}
    IDeviceModelLogger* GetLogger() override { return &logger; }
    INameLookup* GetLookupService() override { return m_lookup; }
    RecordingLogger logger;

private:
    INameLookup* m_lookup;
};

struct Notification {
    std::wstring control;
    std::int32_t code;
    std::wstring text;
    bool operator==(const Notification&) const = default;
};

// Records every notification; one for all user interfaces has the control
// name kAllControls. Any thread may notify.
class RecordingUIManager : public IUIManager {
public:
    static constexpr const wchar_t* kAllControls = L"*";

    void Notify(const std::wstring& controlName, std::int32_t code, const std::wstring& text) override {
        std::lock_guard lock(m_lock);
        notifications.push_back({controlName, code, text});
    }
    void NotifyAll(std::int32_t code, const std::wstring& text) override { Notify(kAllControls, code, text); }
    std::vector<Notification> Snapshot() const {
        std::lock_guard lock(m_lock);
        return notifications;
    }
    // The texts of the notifications with the code, in order.
    std::vector<std::wstring> Texts(std::int32_t code) const {
        std::vector<std::wstring> texts;
        for (const Notification& n : Snapshot())
            if (n.code == code)
                texts.push_back(n.text);
        return texts;
    }
    std::vector<Notification> notifications;

private:
    mutable std::mutex m_lock;
};

class RecordingOperations : public IOperations {
public:
    explicit RecordingOperations(bool result = true, bool fail = false) : m_result(result), m_fail(fail) {}
    bool CallMethod(std::int32_t methodId, const std::wstring& controlName) override {
        calls.emplace_back(methodId, controlName);
        if (m_fail) {
            throw std::runtime_error("method failed");
        }
        if (method) {
            return method();
        }
        return m_result;
    }
    bool CallMethodByName(const std::wstring&, const std::wstring&) override { return false; }
    bool CancelMethod() override { return false; }
    bool IsFreeOfAbortMethods() override { return true; }
    bool RespondToMethod(const std::wstring&) override { return false; }
    IMethod* GetMethod(std::int32_t) override { return nullptr; }
    IMethod* GetMethodByName(const std::wstring&) override { return nullptr; }
    bool IsMethodRunning() override { return false; }
    bool IsAwaitingAnswer() override { return false; }
    std::vector<std::pair<std::int32_t, std::wstring>> calls;
    // What the method does, as a device method would; its result is the call's.
    std::function<bool()> method;

private:
    bool m_result;
    bool m_fail;
};

// Only the lock matters to a data set; the rest is never called by it.
class LockOnlyParameters : public IParameters {
public:
    bool AddMemory(IVirtualMemory*, std::uint32_t) override { return false; }
    void SelectById(std::uint32_t) override {}
    void SelectByMemory(IVirtualMemory*) override {}
    IVirtualMemory* GetMemory(std::uint32_t) override { return nullptr; }
    IVirtualMemory* GetCurrentMemory() override { return nullptr; }
    std::uint32_t GetCurrentId() override { return 0; }
    CRITICAL_SECTION* GetCriticalSection() override { return &m_lock; }
    bool IsModified(std::uint32_t) override { return false; }
    COnlineValueLedger& GetOnlineValueLedger() override { return m_ledger; }

private:
    CRITICAL_SECTION m_lock;
    COnlineValueLedger m_ledger{*this};
};

// A parameter collection with the online set alone, and its ledger.
class OnlineSetOnly : public IParameters {
public:
    explicit OnlineSetOnly(IVirtualMemory& online) : m_online(online) {}
    bool AddMemory(IVirtualMemory*, std::uint32_t) override { return false; }
    void SelectById(std::uint32_t) override {}
    void SelectByMemory(IVirtualMemory*) override {}
    IVirtualMemory* GetMemory(std::uint32_t id) override {
        return id == COnlineValueLedger::kOnlineDataSet ? &m_online : nullptr;
    }
    IVirtualMemory* GetCurrentMemory() override { return &m_online; }
    std::uint32_t GetCurrentId() override { return COnlineValueLedger::kOnlineDataSet; }
    CRITICAL_SECTION* GetCriticalSection() override { return &m_lock; }
    bool IsModified(std::uint32_t) override { return false; }
    COnlineValueLedger& GetOnlineValueLedger() override { return m_ledger; }

private:
    IVirtualMemory& m_online;
    CRITICAL_SECTION m_lock;
    COnlineValueLedger m_ledger{*this};
};

class CountingEvaluation : public IParameterEvaluation {
public:
    CountingEvaluation(int& changed, int& received) : m_changed(changed), m_received(received) {}
    void OnChanged() override { ++m_changed; }
    void OnReceived() override { ++m_received; }

private:
    int& m_changed;
    int& m_received;
};

// A primitive parameter over wrapper W, for tests that need no typed class.
template <class W> class PlainParameter : public CPrimitiveParameter {
public:
    PlainParameter(IVirtualMemory* dataSet, std::int32_t id, std::int32_t valueType)
        : CPrimitiveParameter(dataSet, id) {
        SetName(L"plain_" + std::to_wstring(id));
        SetValueType(valueType);
        SetValueWrapper(std::make_unique<W>(dataSet, id));
    }
    std::uint32_t GetValueSize() override { return GetValueWrapper()->GetSize(); }
    std::wstring GetEngineeringValue() override { return GetValueWrapper()->GetString(); }
    bool SetFromEngineeringValue(const std::wstring&, std::wstring&) override { return false; }
    void ApplyDefaultValue() override {}
};

// A parameter of another kind, without value (as index arrays and collections are).
class ValuelessParameter : public CParameterBase {
public:
    ValuelessParameter(IVirtualMemory* dataSet, std::int32_t id)
        : CParameterBase(EReferenceStruct, dataSet, id) {}
    // The data set must never ask it for a value: asking is a fault the test shows.
    bool SetRawValue(std::span<const BYTE>) override { throw NoValue(); }
    std::uint32_t GetValueSize() override { throw NoValue(); }
    const BYTE* GetRawValue() override { throw NoValue(); }
    const BYTE* GetValueData() override { throw NoValue(); }
    CValueWrapper* GetValueWrapper() override { return nullptr; }
    std::wstring GetEngineeringValue() override { return L""; }
    bool SetFromEngineeringValue(const std::wstring&, std::wstring&) override { return false; }
    std::wstring GetUnit() override { return L""; }

private:
    static std::logic_error NoValue() {
        return std::logic_error("a valueless parameter was asked for its value");
    }
};

// A four-byte value whose type code is not numeric, as text values are.
class TextWrapper : public CValueWrapper {
public:
    TextWrapper(IVirtualMemory* dataSet, std::int32_t id) : CValueWrapper(dataSet, id, EAscii) {
        ReserveBytes(4);
    }
    std::uint32_t GetSize(std::uint16_t = kWholeValue) override { return 4; }
};

// Creates a plain parameter, adds it to the data set and returns it.
template <class W>
PlainParameter<W>& AddPlain(CVirtualMemory& dataSet, std::int32_t id, std::int32_t valueType) {
    auto parameter = std::make_unique<PlainParameter<W>>(&dataSet, id, valueType);
    auto& added = *parameter;
    dataSet.AddParameter(std::move(parameter), id);
    return added;
}

} // namespace test
