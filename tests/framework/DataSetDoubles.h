#pragma once
// The frame, the DTM hooks and a persistent object as the data-set
// persistence sees them, for its tests and benchmark.
#include "DeviceModel/parameters/VirtualMemory.h"
#include "framework/ChannelDoubles.h"
#include "framework/dtmdata/IDTMBaseCallback.h"
#include "framework/dtmdata/PersistenceManager.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/IPersistence.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace test {

// The owner DTM's frame with data-set lock answers as told; records the frame
// calls in order ("lock", "unlock", "save", "changed"); any thread may call.
class DataSetFrameDouble : public ChannelOwnerDouble {
public:
    std::atomic<bool> m_lockAnswer{true};
    std::atomic<bool> m_unlockAnswer{true};
    // Run inside a save request, as a frame that saves at once would.
    std::function<void()> m_onSaveRequest;

    bool LockDataSet() override { return Record(L"lock", m_lockAnswer); }
    bool UnlockDataSet() override { return Record(L"unlock", m_unlockAnswer); }
    bool SignalSaveRequest() override {
        Record(L"save", true);
        if (m_onSaveRequest)
            m_onSaveRequest();
        return true;
    }
    void SignalParameterChanged() override { Record(L"changed", true); }

    std::vector<std::wstring> Calls() {
        std::lock_guard guard(m_callsLock);
        return m_calls;
    }
    void ClearCalls() {
        std::lock_guard guard(m_callsLock);
        m_calls.clear();
    }

private:
    bool Record(const wchar_t* call, bool answer) {
        std::lock_guard guard(m_callsLock);
        m_calls.emplace_back(call);
        return answer;
    }

    std::mutex m_callsLock;
    std::vector<std::wstring> m_calls;
};

// A persistent object over a parameter data set: its text is the data set's
// bytes in hex. A text without them is refused (526).
class DataSetObject : public IPersistence {
public:
    explicit DataSetObject(const std::wstring& name)
        : m_memory(nullptr, nullptr, name, false), m_name(name) {}

    void Fill(const std::vector<BYTE>& bytes) {
        m_memory.GetBuffer(false)->SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        m_dirty = true;
    }
    std::vector<BYTE> Bytes() {
        const CBinaryBuffer* buffer = m_memory.GetBuffer(false);
        const BYTE* data = buffer->GetData();
        return data ? std::vector<BYTE>(data, data + buffer->GetLength()) : std::vector<BYTE>();
    }

    void ReadFromXML(const std::wstring& text) override {
        const std::wstring prefix = L"<DataSet name='" + m_name + L"' bytes='";
        if (!text.starts_with(prefix) || !text.ends_with(L"'/>") ||
            (text.size() - prefix.size() - 3) % 2 != 0)
            throw CBaseException(ZELMAR_LOCATION(L"DataSetObject::ReadFromXML"), ErrorCode::kInvalidXmlFormat,
                                 text);
        std::vector<BYTE> bytes;
        for (std::size_t i = prefix.size(); i + 3 < text.size(); i += 2)
            bytes.push_back(static_cast<BYTE>(std::stoi(text.substr(i, 2), nullptr, 16)));
        Fill(bytes);
        m_dirty = false;
    }
    std::wstring WriteToXML() override {
        static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
        std::wstring text = L"<DataSet name='" + m_name + L"' bytes='";
        for (BYTE b : Bytes()) {
            text += kHex[b >> 4];
            text += kHex[b & 15];
        }
        return text + L"'/>";
    }
    bool IsDirty() override { return m_dirty; }
    void ResetDirty() override { m_dirty = false; }

private:
    CVirtualMemory m_memory;
    std::wstring m_name;
    bool m_dirty = true;
};

// The DTM core's hooks: accepts as told, registers its objects at set-up,
// records the progress phases, can throw from the progress hook.
class DataSetCallbackDouble : public IDTMBaseCallback {
public:
    CPersistenceManager* m_manager = nullptr; // not owned
    std::vector<IPersistence*> m_objects;     // registered at set-up
    bool m_accept = true;
    bool m_throwFromProgress = false;
    int m_setUps = 0;
    int m_undoneSetUps = 0;
    // Run at the end of each set-up, as the DTM's channels store their properties then.
    std::function<void()> m_onSetUp;
    std::vector<std::int32_t> m_phases;

    bool Callback_AcceptDeviceType(CDeviceType&) override { return m_accept; }
    void Callback_Initialize(CDeviceType&) override {
        ++m_setUps;
        for (IPersistence* object : m_objects)
            m_manager->RegisterPersistentObject(object);
        if (m_onSetUp)
            m_onSetUp();
    }
    void Callback_Uninitialize() override { ++m_undoneSetUps; }
    void Callback_OnPersistence(std::int32_t phase) override {
        m_phases.push_back(phase);
        if (m_throwFromProgress)
            throw std::runtime_error("progress hook failed");
    }
};

} // namespace test
