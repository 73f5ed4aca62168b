/*
 * Supplies the pieces that fill a device model: parameters, commands, transfer lists, methods and
 * channel registrations. Each Create call does no filling itself; it wraps a closure through Step
 * and returns an initializer whose later Initialize call does the work. The parameter and command
 * closures share m_size, so filler commands, collections and index arrays refer to filler ids that
 * the same size produced. The closures keep the description's address and the raw pointers passed
 * in, so these objects must live until the initializers have run.
 */
#pragma once
// A device description written for the tests, in the form a generated one
// takes: the initializers that fill the device model during its start-up.
// Its core is the part of the simulated transmitter that commands 0, 1, 2 and
// 12 read; a size adds filler parameters, collections, index arrays, commands
// with response codes and device methods, for a description as large as a
// real transmitter's. It records which initializer ran, in order, and can be
// told to fail in one of them.
#include "DeviceModel/commands/Command.h"
#include "DeviceModel/commands/CommandAssembler.h"
#include "DeviceModel/commands/CommandSelector.h"
#include "DeviceModel/commands/HARTIdentificationService.h"
#include "DeviceModel/commands/HARTParameterInitializer.h"
#include "DeviceModel/methods/HARTMethodBase.h"
#include "DeviceModel/methods/MethodEnvironment.h"
#include "DeviceModel/methods/MethodStore.h"
#include "DeviceModel/model/IDeviceDescription.h"
#include "DeviceModel/model/IDeviceModel.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/HARTIndexArray.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "DeviceModel/parameters/IInitializer.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "DeviceModel/parameters/StandardCollectionParameter.h"
#include "DeviceModel/services/HARTExportService.h"
#include "DeviceModel/services/IDownloadService.h"
#include "DeviceModel/services/IUploadService.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace test {

// Parameter ids of the description's core.
enum DescriptionParameter : std::int32_t {
    // The ids count up by position from 100 to 114, so a name inserted in the middle shifts those
    // after it. They stay below kFillerBase, where the filler ids start.
    kDdManufacturer = 100,
    kDdDeviceType,
    kDdPreambles,
    kDdUniversalRevision,
    kDdTransmitterRevision,
    kDdSoftwareRevision,
    kDdHardwareRevision,
    kDdPhysicalSignaling,
    kDdFlags,
    kDdDeviceId,
    kDdPressureUnit,
    kDdPressure,
    kDdLoopCurrent,
    kDdPercentOfRange,
    kDdMessage,
};

class TestDeviceDescription : public IDeviceDescription {
public:
    // What is added to the core; the core has 15 value parameters and 4 commands.
    struct Size {
        std::int32_t valueParameters = 0;
        // Collections and index arrays pick their members modulo valueParameters, so a size that
        // asks for either needs at least one value parameter.
        std::int32_t collections = 0;
        std::int32_t indexArrays = 0;
        std::int32_t commands = 0;
        std::int32_t responseCodes = 0; // over all added commands
        std::int32_t methods = 0;
    };
    // As large as this transmitter's: 145 value parameters, 9 collections,
    // 2 index arrays, 47 commands with 220 response codes and 17 methods.
    static Size TransmitterSized() { return {130, 9, 2, 43, 220 - 4 * kCoreResponseCodes, 17}; }

    // With four core commands this accounts for 20 response codes, which is why the transmitter
    // size passes on 220 - 20 = 200 for its added commands.
    static constexpr std::int32_t kCoreResponseCodes = 5;
    static constexpr std::int32_t kFillerBase = 1000;
    static constexpr std::int32_t kFirstMethodId = 5000;
    static constexpr const wchar_t* kMethodRemoved = L"Device method removed";
    // The transmitter's identity: manufacturer 188, device type 127, revision 1.
    static constexpr std::uint8_t kManufacturer = 188;
    static constexpr std::uint8_t kDeviceTypeCode = 127;
    static constexpr std::uint8_t kRevision = 1;
    // Registered as process channels; the reply of command 2 carries the third.
    static constexpr std::int32_t kProcessChannels[] = {kDdPressure, kDdLoopCurrent};

    // The core with two device methods.
    TestDeviceDescription() { m_size.methods = 2; }
    // A default Size adds nothing at all, not even the two methods that the default constructor
    // asks for.
    explicit TestDeviceDescription(Size size) : m_size(size) {}

    std::unique_ptr<IInitializer> CreateParameterInitializer(IVirtualMemory* dataSet, ICommonServices* common,
                                                             IOperations* operations) override {
        // The initializer is created for both data sets, and the presence of common services tells
        // them apart. The two names let runs and failing distinguish the online pass from the
        // offline one.
        const wchar_t* name = common != nullptr ? L"online parameters" : L"offline parameters";
        return Step(name, [this, dataSet, common, operations] {
            RunHARTParameterInitialization(dataSet, common, operations,
                                           [&] { FillParameters(*dataSet, common); });
        });
    }
    bool FillsDataSetsAlike() const override { return fillsAlike; }
    std::unique_ptr<IInitializer> CreateCommandInitializer(CCommandAssembler* assembler,
                                                           CCommandSelector* selector) override {
        return Step(L"commands", [this, assembler, selector] { FillCommands(*assembler, *selector); });
    }
    std::unique_ptr<IInitializer> CreateCommunicationServiceInitializer(IUploadService* upload,
                                                                        IDownloadService* download) override {
        // Four parameters are listed for upload but the message alone for download, so a test can
        // tell the two lists apart.
        return Step(L"transfer lists", [upload, download] {
            for (std::int32_t id : {kDdPressure, kDdLoopCurrent, kDdPercentOfRange, kDdMessage})
                upload->AddParameterId(id);
            download->AddParameterId(kDdMessage);
        });
    }
    std::unique_ptr<IInitializer> CreateMethodInitializer(CMethodEnvironment* environment) override {
        return Step(L"methods", [this, environment] {
            for (std::int32_t index = 0; index < m_size.methods; ++index) {
                // Ids are consecutive from kFirstMethodId: the default two methods get 5000 and
                // 5001, named method_5000 and method_5001.
                const std::int32_t id = kFirstMethodId + index;
                environment->GetMethodStore()->AddMethod(
                    id, std::make_unique<Method>(environment, id, L"method_" + std::to_wstring(id)));
            }
        });
    }
    std::unique_ptr<IInitializer> CreateMenuInitializer(IMenuBuilder* menuBuilder) override {
        // No menu is built here; the pointer is kept, without ownership, so that a test can see
        // which builders were passed and how often.
        return Step(L"menus", [this, menuBuilder] { menuBuilders.push_back(menuBuilder); });
    }
    std::unique_ptr<IInitializer> CreateDeviceModelServicesInitializer(IDeviceModel* model) override {
        // Each service is reached through a cast to its concrete class. If a cast gives null, that
        // service is left unfilled and the step still succeeds.
        return Step(L"device model services", [model] {
            if (auto* identification =
                    dynamic_cast<CHARTIdentificationService*>(model->GetIdentificationService()))
                identification->SetExpectedIdentity(kManufacturer, kDeviceTypeCode, kRevision);
            if (auto* channels = dynamic_cast<CHARTExportService*>(model->GetExportService())) {
                for (std::int32_t id : kProcessChannels)
                    channels->AddProcessChannelParameter(id);
                // Comes after the loop so that both process channel parameters are registered
                // before the channels are built.
                channels->BuildProcessChannels();
            }
        });
    }

    // The menu builders the menu initializer was given.
    std::vector<IMenuBuilder*> menuBuilders;
    // The initializers that ran, in order.
    std::vector<std::wstring> runs;
    // The initializer of this name throws instead of running.
    std::wstring failing;
    // Whether the model may copy the online data set for the offline one.
    bool fillsAlike = false;

private:
    // Logs its removal, as a method that cleans up after itself would.
    class Method : public CHARTMethodBase {
    public:
        Method(CMethodEnvironment* environment, std::int32_t id, const std::wstring& name)
            : CHARTMethodBase(environment, id, name, L"", L"", false),
              m_common(environment->GetCommonServices()) {}
        // Uses the services pointer taken at construction, so the common services and their logger
        // must outlive every method built on them, including during the teardown of the model.
        ~Method() override { m_common->GetLogger()->LogInfo(kMethodRemoved, GetName()); }

    protected:
        std::wstring DoExecute(const std::wstring&, IMethod*) override { return L""; }

    private:
        ICommonServices* m_common;
    };

    class StepInitializer : public IInitializer {
    public:
        explicit StepInitializer(std::function<void()> body) : m_body(std::move(body)) {}
        void Initialize() override { m_body(); }

    private:
        std::function<void()> m_body;
    };

    // The name is compared when the initializer runs, not when it is created, so failing can still
    // be set or changed in between. A step that fails this way throws before it is recorded: it is
    // missing from runs and its body has had no effect. A body that throws by itself does appear
    // in runs, because the name is added first.
    std::unique_ptr<IInitializer> Step(const std::wstring& name, std::function<void()> body) {
        return std::make_unique<StepInitializer>([this, name, body = std::move(body)] {
            if (name == failing)
                throw std::runtime_error("initializer failed");
            runs.push_back(name);
            body();
        });
    }

    struct ParameterRow {
        std::int32_t id;
        const wchar_t* name;
        std::int32_t valueType;
    };
    static constexpr ParameterRow kCoreParameters[] = {
        {kDdManufacturer, L"manufacturer_id", EUInt8},
        {kDdDeviceType, L"device_type", EUInt8},
        {kDdPreambles, L"request_preambles", EUInt8},
        {kDdUniversalRevision, L"universal_revision", EUInt8},
        {kDdTransmitterRevision, L"transmitter_revision", EUInt8},
        {kDdSoftwareRevision, L"software_revision", EUInt8},
        {kDdHardwareRevision, L"hardware_revision", EUInt8},
        {kDdPhysicalSignaling, L"physical_signaling", EUInt8},
        {kDdFlags, L"device_flags", EBitEnum8},
        {kDdDeviceId, L"device_id", EUInt24},
        {kDdPressureUnit, L"pressure_unit", EEnum8},
        {kDdPressure, L"pressure", EFloat},
        {kDdLoopCurrent, L"loop_current", EFloat},
        {kDdPercentOfRange, L"percent_of_range", EFloat},
    };
    struct Item {
        std::int32_t parameter; // -1: the constant 254
        // Selects the bits of a reply byte that belong to the parameter; 0 is passed on where a
        // row gives no mask. In command 0 the masks 0xF8 and 0x07 split one byte between hardware
        // revision and physical signaling: of 0x2B, the first covers 0x28 and the second 0x03.
        std::uint32_t mask = 0;
    };
    struct CommandRow {
        std::int32_t number;
        std::vector<Item> reply;
    };
    // Built once, on the first call, since rows holding vectors cannot be a constexpr table like
    // kCoreParameters. Each of the 15 core parameters occurs in exactly one reply: ten in command
    // 0, two each in 1 and 2, and the message in 12.
    static const std::vector<CommandRow>& CoreCommands() {
        static const std::vector<CommandRow> rows = {
            {0,
             {{-1},
              {kDdManufacturer},
              {kDdDeviceType},
              {kDdPreambles},
              {kDdUniversalRevision},
              {kDdTransmitterRevision},
              {kDdSoftwareRevision},
              {kDdHardwareRevision, 0xF8},
              {kDdPhysicalSignaling, 0x07},
              {kDdFlags},
              {kDdDeviceId}}},
            {1, {{kDdPressureUnit}, {kDdPressure}}},
            {2, {{kDdLoopCurrent}, {kDdPercentOfRange}}},
            {12, {{kDdMessage}}},
        };
        return rows;
    }
    // Fillers cycle through these five types by index, so 130 fillers give 26 of each. Filler 3,
    // id 1003, is the first enumeration.
    static constexpr std::int32_t kFillerTypes[] = {EUInt8, EFloat, EUInt16, EEnum8, EUInt32};

    void FillParameters(IVirtualMemory& dataSet, ICommonServices* common) const {
        CParameterFactory factory(&dataSet, common);
        for (const ParameterRow& row : kCoreParameters) {
            if (row.valueType == EEnum8)
                factory.CreateEnumParameter(row.id, row.name, row.valueType)
                    ->AddPossibleValue(7, L"bar", L"");
            else if (row.valueType == EBitEnum8)
                factory.CreateBitEnumParameter(row.id, row.name, row.valueType);
            else
                factory.CreateNumericParameter(row.id, row.name, row.valueType);
        }
        factory.CreateStringParameter(kDdMessage, L"message", EPackedAscii, 32);
        // Looks the parameter up by id, so it has to follow the loop that creates it.
        dataSet.GetPrimitiveParameter(kDdPressure)->SetSignalType(1);
        for (std::int32_t index = 0; index < m_size.valueParameters; ++index) {
            const std::int32_t type = kFillerTypes[index % std::size(kFillerTypes)];
            const std::wstring name = L"filler_" + std::to_wstring(index);
            if (type == EEnum8)
                factory.CreateEnumParameter(kFillerBase + index, name, type)
                    ->AddPossibleValue(0, L"none", L"");
            else
                factory.CreateNumericParameter(kFillerBase + index, name, type);
        }
        // Each collection holds three fillers; each index array four.
        std::int32_t next = kFillerBase + m_size.valueParameters;
        for (std::int32_t index = 0; index < m_size.collections; ++index) {
            CStandardCollectionParameter* collection =
                factory.CreateCollection(next++, L"collection_" + std::to_wstring(index));
            // Members are consecutive fillers that wrap round at the end: collection 2 holds 1006,
            // 1007 and 1008, while with only 7 fillers it would hold 1006, 1000 and 1001.
            for (std::int32_t key = 0; key < 3; ++key)
                collection->AddMember(key, kFillerBase + (index * 3 + key) % m_size.valueParameters, L"",
                                      L"");
        }
        for (std::int32_t index = 0; index < m_size.indexArrays; ++index) {
            CHARTIndexArray* array =
                factory.CreateIndexArray(next++, L"index_array_" + std::to_wstring(index));
            for (std::int32_t element = 0; element < 4; ++element)
                array->AddElement(element, kFillerBase + (index * 4 + element) % m_size.valueParameters,
                                  element, false, L"", L"");
        }
    }

    void AddCommand(CCommandAssembler& assembler, CCommandSelector& selector, const CommandRow& row,
                    std::int32_t responseCodes) const {
        auto command = std::make_unique<CHARTCommand>(row.number);
        for (const Item& item : row.reply) {
            // A constant belongs to no parameter, so it goes into the reply but is not registered
            // with the selector.
            if (item.parameter < 0) {
                command->AddResponseConstant(254, 0);
                continue;
            }
            command->AddResponseParameter(item.parameter, 0, item.mask, -1);
            // Ties the parameter to the command whose reply carries it, for example kDdPressure to
            // command 1.
            selector.AddCommandIdentifier(item.parameter, row.number, 0, false);
        }
        static constexpr std::int32_t kCodes[] = {0, 5, 7, 8, 16, 32, 64, 65, 66, 67};
        // The ten codes repeat with 100 added per round, which keeps them distinct within a
        // command because the table stays below 100: index 2 gives 7 and index 12 gives 107. Index
        // 0, code 0, is the one entry created with 0 instead of 3 as its second argument.
        for (std::int32_t index = 0; index < responseCodes; ++index)
            command->AddResponseCode(std::make_unique<CHARTResponseCode>(
                kCodes[index % std::size(kCodes)] +
                    100 * (index / static_cast<std::int32_t>(std::size(kCodes))),
                index == 0 ? 0 : 3, L"response_" + std::to_wstring(index), L""));
        // Hands over ownership, so the reply items and response codes must be added before this
        // call.
        assembler.AddCommand(std::move(command), row.number);
    }

    void FillCommands(CCommandAssembler& assembler, CCommandSelector& selector) const {
        for (const CommandRow& row : CoreCommands())
            AddCommand(assembler, selector, row, kCoreResponseCodes);
        // Filler commands read three fillers each; the response codes spread evenly.
        for (std::int32_t index = 0; index < m_size.commands; ++index) {
            // Numbers start at 128, clear of the core's 0, 1, 2 and 12; 43 added commands reach
            // 170.
            CommandRow row{128 + index, {}};
            // The check on valueParameters keeps the modulo from dividing by zero; without fillers
            // the command gets an empty reply. At transmitter size the 43 commands read 129
            // different fillers, which leaves filler 129 in no command.
            for (std::int32_t item = 0; item < 3 && m_size.valueParameters > 0; ++item)
                row.reply.push_back({kFillerBase + (index * 3 + item) % m_size.valueParameters});
            // The first commands take one code more until the remainder is used up. 200 codes over
            // 43 commands give 4 each with 28 left, so 28 commands have 5 and 15 have 4. The
            // division is reached only when there is at least one added command.
            const std::int32_t codes = m_size.responseCodes / m_size.commands +
                                       (index < m_size.responseCodes % m_size.commands ? 1 : 0);
            AddCommand(assembler, selector, row, codes);
        }
    }

    Size m_size;
};

} // namespace test
