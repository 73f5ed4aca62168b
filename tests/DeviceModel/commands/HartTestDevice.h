#pragma once
// A small HART device model for tests of the command layer, the data
// services and the method engine: an online data set (id 2, current) and an
// offline one (id 1), each with the parameters of the simulated transmitter's
// commands 0, 1, 2, 3, 6, 12, 17 and 48, the command table that maps them, and the HART
// communication service over a device access connected through the
// simulated frame. Notifications, signals, dialogs and method calls are
// recorded.
#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/commands/BaseLibraryInterfaces.h"
#include "DeviceModel/commands/CommunicationOptimizer.h"
#include "DeviceModel/commands/HARTCommunicationService.h"
#include "DeviceModel/parameters/LookupService.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/VirtualMemory.h"
#include "DeviceModel/services/Parameters.h"
#include "HART/HartAccessSynchron.h"
#include "fixtures/SimulatedFrame.h"
#include "framework/CommunicationDoubles.h"
#include "framework/communication/CommunicationProvider.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace test {

// Parameter ids of the test device.
enum TestParameter : std::int32_t {
    kDeviceStatus = 0,
    kManufacturerId = 1,
    kDeviceType = 2,
    kRequestPreambles = 3,
    kUniversalRevision = 4,
    kTransmitterRevision = 5,
    kSoftwareRevision = 6,
    kHardwareRevision = 7,
    kPhysicalSignaling = 8,
    kDeviceFlags = 9,
    kDeviceId = 10,
    kPressureUnits = 20,
    kPressureValue = 21,
    kLoopCurrent = 22,
    kPercentRange = 23,
    // The second to fourth dynamic variables of command 3: unit, then value.
    kSecondaryUnits = 24,
    kSecondaryValue = 25,
    kTertiaryUnits = 26,
    kTertiaryValue = 27,
    kQuaternaryUnits = 28,
    kQuaternaryValue = 29,
    kPollingAddress = 30,
    kMessage = 40,
    kStatus0 = 50,
    kStatus1 = 51,
};

inline constexpr const wchar_t* kOnlineControl = L"online-ui";
inline constexpr const wchar_t* kOfflineControl = L"offline-ui";
// Method ids of the parameter actions.
inline constexpr std::int32_t kPreReadAction = 101;
inline constexpr std::int32_t kPostReadAction = 102;
inline constexpr std::int32_t kPreWriteAction = 201;
inline constexpr std::int32_t kPostWriteAction = 202;

struct TestItem {
    std::int32_t parameter; // -1: a constant
    std::uint32_t mask = 0;
    BYTE constant = 0;
};

struct TestCommand {
    std::int32_t number;
    std::vector<TestItem> request;
    std::vector<TestItem> response;
    // Whether the selector reads its reply parameters with it.
    bool readsParameters = true;
};

// The layouts of the simulated transmitter, as the command table gives them.
inline const std::vector<TestCommand>& TestCommands() {
    static const std::vector<TestCommand> commands = {
        {0,
         {},
         {{-1, 0, 254},
          {kManufacturerId},
          {kDeviceType},
          {kRequestPreambles},
          {kUniversalRevision},
          {kTransmitterRevision},
          {kSoftwareRevision},
          {kHardwareRevision, 0xF8},
          {kPhysicalSignaling, 0x07},
          {kDeviceFlags},
          {kDeviceId}}},
        {1, {}, {{kPressureUnits}, {kPressureValue}}},
        {2, {}, {{kLoopCurrent}, {kPercentRange}}},
        {3,
         {},
         {{kLoopCurrent},
          {kPressureUnits},
          {kPressureValue},
          {kSecondaryUnits},
          {kSecondaryValue},
          {kTertiaryUnits},
          {kTertiaryValue},
          {kQuaternaryUnits},
          {kQuaternaryValue}},
         false},
        {6, {{kPollingAddress}}, {{kPollingAddress}}},
        {12, {}, {{kMessage}}},
        {17, {{kMessage}}, {{kMessage}}},
        {48, {}, {{kStatus0}, {kStatus1}}},
    };
    return commands;
}

struct TestResponseCode {
    std::int32_t code;
    std::int32_t type;
    const wchar_t* description;
};

// Every command knows these; 64 (not implemented) is left undefined.
inline constexpr TestResponseCode kTestResponseCodes[] = {
    {0, 0, L"no_command_specific_errors"},
    {5, 3, L"too_few_data_bytes"},
    {7, 4, L"in_write_protect_mode"},
    {8, 1, L"update_failure"},
    {32, 4, L"busy"},
};

// Fills the assembler and selector: reply parameters of commands without
// request data are read by them, request parameters are written.
inline void AddTestCommands(CCommandAssembler& assembler, CCommandSelector& selector) {
    for (const TestCommand& row : TestCommands()) {
        auto command = std::make_unique<CHARTCommand>(row.number);
        for (const TestItem& item : row.request) {
            command->AddRequestParameter(item.parameter, 0, item.mask, -1);
            selector.AddCommandIdentifier(item.parameter, row.number, 0, true);
        }
        for (const TestItem& item : row.response) {
            if (item.parameter < 0) {
                command->AddResponseConstant(item.constant, 0);
                continue;
            }
            command->AddResponseParameter(item.parameter, 0, item.mask, -1);
            if (row.request.empty() && row.readsParameters)
                selector.AddCommandIdentifier(item.parameter, row.number, 0, false);
        }
        for (const TestResponseCode& code : kTestResponseCodes)
            command->AddResponseCode(
                std::make_unique<CHARTResponseCode>(code.code, code.type, code.description, L""));
        assembler.AddCommand(std::move(command), row.number);
    }
}

// The test device's parameters in a data set; names enter the lookup of the
// common services when there are any.
inline void AddTestParameters(IVirtualMemory& dataSet, ICommonServices* common) {
    CParameterFactory factory(&dataSet, common);
    factory.CreateBitEnumParameter(kDeviceStatus, L"device_status", EBitEnum8);
    for (std::int32_t id :
         {kManufacturerId, kDeviceType, kRequestPreambles, kUniversalRevision, kTransmitterRevision,
          kSoftwareRevision, kHardwareRevision, kPhysicalSignaling, kPollingAddress, kStatus0, kStatus1})
        factory.CreateNumericParameter(id, L"p" + std::to_wstring(id), EUInt8);
    factory.CreateBitEnumParameter(kDeviceFlags, L"device_flags", EBitEnum8);
    factory.CreateNumericParameter(kDeviceId, L"device_id", EUInt24);
    factory.CreateEnumParameter(kPressureUnits, L"pressure_units", EEnum8);
    for (std::int32_t id :
         {kPressureValue, kLoopCurrent, kPercentRange, kSecondaryValue, kTertiaryValue, kQuaternaryValue})
        factory.CreateNumericParameter(id, L"p" + std::to_wstring(id), EFloat);
    for (std::int32_t id : {kSecondaryUnits, kTertiaryUnits, kQuaternaryUnits})
        factory.CreateNumericParameter(id, L"p" + std::to_wstring(id), EUInt8);
    factory.CreateStringParameter(kMessage, L"message", EPackedAscii, 32);
    for (std::int32_t id = 0; id <= kStatus1; ++id)
        if (dataSet.HasParameter(id))
            dataSet.GetParameter(id)->SetLabel(L"label_" + std::to_wstring(id));

    const auto primitive = [&dataSet](std::int32_t id) { return dataSet.GetPrimitiveParameter(id); };
    // Reading the loop current needs the pressure unit of another command.
    primitive(kLoopCurrent)->SetUnitRelation(primitive(kPressureUnits));
    primitive(kPressureValue)->SetUnitRelation(primitive(kPressureUnits));
    primitive(kPressureValue)->SetPreReadAction(kPreReadAction);
    primitive(kPressureValue)->SetPostReadAction(kPostReadAction);
    primitive(kPollingAddress)->SetPreWriteAction(kPreWriteAction);
    primitive(kPollingAddress)->SetPostWriteAction(kPostWriteAction);
    primitive(kPollingAddress)->AddRelatedParameter(primitive(kPressureValue));
    primitive(kPollingAddress)->AddRelatedParameter(primitive(kLoopCurrent));
    primitive(kPollingAddress)->AddRelatedParameter(primitive(kPercentRange));
}

// The device model side: data set, collection, services and recorders.
class HartTestDevice {
public:
    // What fills the model: the parameters of a data set (common services
    // null for the offline one) and the command table.
    struct Description {
        std::function<void(IVirtualMemory&, ICommonServices*)> parameters = AddTestParameters;
        std::function<void(CCommandAssembler&, CCommandSelector&)> commands = AddTestCommands;
    };

    HartTestDevice() : HartTestDevice(Description{}) {}
    explicit HartTestDevice(const Description& description) {
        description.parameters(m_dataSet, &m_common);
        // The offline data set as the device model has it: names registered
        // once (from the online one), edited in a copy.
        description.parameters(m_offline, nullptr);
        m_offline.SetUIManager(&m_ui);
        m_offline.RegisterControl(kOfflineControl);
        m_offline.BeginEdit();
        m_parameters.AddMemory(&m_offline, 1);

        m_dataSet.SetUIManager(&m_ui);
        m_dataSet.RegisterControl(kOnlineControl);
        m_parameters.AddMemory(&m_dataSet, 2);
        m_parameters.SelectById(2);

        description.commands(*m_service.GetCommandAssembler(), *m_service.GetCommandSelector());
        m_service.SetOperations(&m_operations);
    }

    CPrimitiveParameter& Primitive(std::int32_t id) { return *m_dataSet.GetPrimitiveParameter(id); }
    // Hands the service the bundle with the access object (or none).
    void Attach(CHartAccessSynchron* access, IDTMStatus* status) {
        m_bundle = std::make_unique<CHartBaseLibraryInterfaces>(
            &m_notification, &m_ui, L"./", nullptr, &m_container, nullptr, status, nullptr, access);
        m_service.SetBaseLibraryInterfaces(m_bundle.get());
    }
    // How many times the service waited to retry a command the device
    // answered busy: it logs each wait just before it sleeps.
    std::size_t RetryWaits() const {
        std::size_t count = 0;
        for (const LogRecord& record : m_common.logger.Records())
            count += record.level == LogLevel::Warning && record.title.ends_with(L"Retry to communicate.");
        return count;
    }
    std::vector<std::uint32_t> PendingReads() {
        return dynamic_cast<CCommunicationOptimizer&>(*m_service.GetCommunicationOptimizer()).GetPendingIds();
    }

    CLookupService m_lookup;
    TestCommonServices m_common{&m_lookup};
    CVirtualMemory m_dataSet{nullptr, &m_common, L"OnlineParameters", true};
    CVirtualMemory m_offline{nullptr, &m_common, L"OfflineParameters", false};
    CParameters m_parameters;
    RecordingUIManager m_ui;
    RecordingNotification m_notification;
    RecordingContainerServices m_container;
    RecordingOperations m_operations;
    CHARTCommunicationService m_service{&m_parameters, &m_notification, &m_container, &m_ui, &m_common};
    std::unique_ptr<CHartBaseLibraryInterfaces> m_bundle;
};

// The device access through the simulated frame and transmitter.
class ConnectedHartAccess {
public:
    ConnectedHartAccess() {
        m_status.m_frame = [this] { return m_frame.GetCommunication(); };
        m_provider.Initialize(&m_status, nullptr);
        m_access.SetCommunicationProvider(&m_provider);
        m_access.SetConnectParameters(L"PT-101", 0, L"");
    }
    ~ConnectedHartAccess() { m_provider.Terminate(); }
    ConnectedHartAccess(const ConnectedHartAccess&) = delete;
    ConnectedHartAccess& operator=(const ConnectedHartAccess&) = delete;

    void Connect() {
        CAutoHARTAccessRelease ownership(m_access, 10000);
        if (!m_access.IsConnected())
            m_access.Reconnect();
        // As the identification service does once command 0 matched.
        m_access.ConfirmIdentity(m_access.CurrentConnection());
    }

    fixtures::SimulatedTransmitter m_transmitter;
    fixtures::SimulatedFrame m_frame{m_transmitter};
    RecordingDTMStatus m_status;
    CCommunicationProvider m_provider;
    CHartAccessSynchron m_access;
};

} // namespace test
