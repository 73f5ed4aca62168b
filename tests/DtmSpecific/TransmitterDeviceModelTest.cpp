// The device model started as the DTM core starts it, with this transmitter's
// description and the UI-description services, against the simulated
// transmitter: upload, save, and load into a fresh model byte for byte.
#include "DeviceModel/model/DeviceModelTestBench.h"

#include "DeviceModel/commands/IIdentificationService.h"
#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/HARTIndexArray.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/INameLookup.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/StandardCollectionParameter.h"
#include "DeviceModel/parameters/StringParameter.h"
#include "DeviceModel/parameters/VirtualMemory.h"
#include "DeviceModel/services/HARTExportService.h"
#include "DeviceModel/services/IPersistenceService.h"
#include "DeviceModel/services/IUploadService.h"
#include "DeviceModel/services/UnappliedEditBuffer.h"
#include "DeviceModel/uiservices/MenuBuilder.h"
#include "DeviceModel/uiservices/UIServiceFactory.h"
#include "DtmSpecific/DeviceDescription.h"
#include "framework/foundation/IPersistence.h"
#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>
#include <typeinfo>

namespace {

using Bytes = std::vector<BYTE>;

Bytes BytesOf(const CBinaryBuffer* buffer) {
    return Bytes(buffer->GetData(), buffer->GetData() + buffer->GetLength());
}

// The same description with the offline data set filled from the table, as
// a description whose fills differ has it.
class FillingDescription : public CDeviceDescription {
public:
    bool FillsDataSetsAlike() const override { return false; }
};

class TransmitterDeviceModel : public ::testing::Test {
protected:
    std::unique_ptr<CHARTDeviceModel> Started() { return StartedWith(m_description); }
    std::unique_ptr<CHARTDeviceModel> StartedWith(IDeviceDescription& description) {
        auto model = std::make_unique<CHARTDeviceModel>(&description, &m_uiServices);
        m_base.Start(*model);
        return model;
    }

    test::DTMBaseDouble m_base;
    CDeviceDescription m_description;
    FillingDescription m_filling;
    CUIServiceFactory m_uiServices{nullptr, [] { return false; }};
};

TEST_F(TransmitterDeviceModel, StartsWithEveryServiceAndItsDescriptionsLists) {
    const std::unique_ptr<CHARTDeviceModel> model = Started();

    EXPECT_NE(dynamic_cast<CMenuBuilder*>(model->GetUIService()), nullptr);
    EXPECT_NE(model->GetDocumentationService(), nullptr);
    EXPECT_NE(model->GetExportService(), nullptr);
    EXPECT_TRUE(m_base.m_notification.Errors().empty());
    // Both data sets hold the whole dictionary, up to its last value parameter.
    for (std::uint32_t id : {1u, 2u})
        for (std::int32_t parameter : {4, 96, 150})
            EXPECT_NE(model->GetParameters()->GetMemory(id)->GetPrimitiveParameter(parameter), nullptr) << id;
    EXPECT_EQ(model->GetCommonServices()->GetLookupService()->GetNameForID(15), L"pressureValue");
    // The description's six process channels, each once; what the chosen
    // commands carry besides, the write-only protect code among it, gets none.
    std::vector<std::wstring> channels = m_base.m_channels.added;
    std::sort(channels.begin(), channels.end());
    EXPECT_EQ(channels, (std::vector<std::wstring>{L"lowerRange_value_Id", L"percentRange_Id",
                                                   L"pressureDampingValue_Id", L"pressureUnits_Id",
                                                   L"pressureValue_Id", L"upperRange_value_Id"}));
}

// Every load into a fresh DTM starts a model: the start makes the six
// channels but none of their documents, which wait until someone asks.
TEST_F(TransmitterDeviceModel, StartingMakesTheChannelsButNoneOfTheirDocuments) {
    const std::unique_ptr<CHARTDeviceModel> model = Started();
    const auto* exported = dynamic_cast<CHARTExportService*>(model->GetExportService());
    ASSERT_NE(exported, nullptr);
    ASSERT_EQ(m_base.m_channels.added.size(), 6u);
    EXPECT_EQ(exported->GetDocumentsMade(), 0u);
    for (const std::wstring& channel : m_base.m_channels.added)
        EXPECT_EQ(m_base.m_channels.Document(channel).SelectNodes(L"/FDT/FDTChannel/ReadCommand").Length(),
                  1u)
            << WideToUtf8(channel);
    EXPECT_EQ(exported->GetDocumentsMade(), 6u);
}

TEST_F(TransmitterDeviceModel, UploadedDataSavedFromOneModelLoadIntoAFreshOneByteForByte) {
    m_base.m_link.m_transmitter.SetValue("long_tag", std::vector<std::uint8_t>(24, 'L'));
    m_base.m_link.m_transmitter.SetFloatValue("x5", 0.25f);
    m_base.m_link.Connect();

    const std::unique_ptr<CHARTDeviceModel> first = Started();
    EXPECT_TRUE(first->GetIdentificationService()->IsExpectedDeviceTypeConnected());
    bool aborted = true;
    CUnappliedEditBuffer unapplied(*first->GetParameters(), 1);
    ASSERT_TRUE(first->GetUploadService()->PrepareUpload(unapplied));
    ASSERT_TRUE(first->GetUploadService()->PerformUploadFromDevice(&aborted))
        << testing::PrintToString(m_base.m_notification.Errors());
    CPrimitiveParameter* longTag = first->GetParameters()->GetMemory(1)->GetPrimitiveParameter(96);
    ASSERT_NE(longTag, nullptr);
    EXPECT_EQ(Bytes(longTag->GetRawValue(), longTag->GetRawValue() + longTag->GetValueSize()),
              Bytes(24, 'L'));
    // The online data set takes the uploaded values, as the DTM core has it.
    CBinaryBuffer uploaded;
    first->GetParameters()->GetMemory(1)->GetBufferAdministration()->CopyTo(uploaded);
    first->GetParameters()->GetMemory(2)->GetBufferAdministration()->CopyFrom(uploaded);
    const std::wstring saved = first->GetPersistenceService()->GetPersistence()->WriteToXML();

    const std::unique_ptr<CHARTDeviceModel> fresh = Started();
    fresh->GetPersistenceService()->GetPersistence()->ReadFromXML(saved);

    EXPECT_EQ(fresh->GetPersistenceService()->GetPersistence()->WriteToXML(), saved);
    for (std::uint32_t id : {1u, 2u})
        EXPECT_EQ(BytesOf(fresh->GetParameters()->GetMemory(id)->GetBuffer(false)),
                  BytesOf(first->GetParameters()->GetMemory(id)->GetBuffer(false)))
            << id;
    EXPECT_NE(BytesOf(fresh->GetParameters()->GetMemory(1)->GetBuffer(false)),
              Bytes(fresh->GetParameters()->GetMemory(1)->GetBuffer(false)->GetLength(), 0));
}

// The offline data set starts as the online one in memory of its own: its
// unit relations reach its own parameters, and a change in it never shows in
// the online set or in the data sets of another model.
TEST_F(TransmitterDeviceModel, OfflineDataSetStartsAsTheOnlineOneAndChangesApart) {
    const std::unique_ptr<CHARTDeviceModel> model = Started();
    const std::unique_ptr<CHARTDeviceModel> other = Started();
    IVirtualMemory& offline = *model->GetParameters()->GetMemory(1);
    IVirtualMemory& online = *model->GetParameters()->GetMemory(2);
    const Bytes initial = BytesOf(online.GetBuffer(false));
    EXPECT_EQ(BytesOf(offline.GetBuffer(false)), initial);
    EXPECT_EQ(offline.GetPrimitiveParameter(15)->GetUnitRelation(), offline.GetPrimitiveParameter(14));
    const std::wstring unit = online.GetPrimitiveParameter(15)->GetUnit();

    offline.GetPrimitiveParameter(14)->SetUInt8(7);
    offline.GetBufferAdministration()->CommitEdit();
    EXPECT_NE(offline.GetPrimitiveParameter(15)->GetUnit(), unit);
    EXPECT_EQ(online.GetPrimitiveParameter(15)->GetUnit(), unit);
    EXPECT_EQ(BytesOf(online.GetBuffer(false)), initial);
    for (std::uint32_t id : {1u, 2u})
        EXPECT_EQ(BytesOf(other->GetParameters()->GetMemory(id)->GetBuffer(false)), initial) << id;
    EXPECT_NE(BytesOf(offline.GetBuffer(false)), initial);
}

// Everything a frame, a control or a transfer can see of one parameter.
std::wstring Seen(IVirtualMemory& dataSet, CParameterBase& parameter) {
    std::wstring seen = Utf8ToWide(typeid(parameter).name()) + L"|" + parameter.GetName() + L"|" +
                        std::to_wstring(parameter.GetKind()) + L"|" + parameter.GetLabel() + L"|" +
                        parameter.GetHelp() + L"|" + parameter.GetAdditionalDescription();
    const auto add = [&seen](const std::wstring& part) { seen += L"|" + part; };
    const auto number = [](auto value) { return std::to_wstring(value); };
    if (auto* collection = dynamic_cast<CStandardCollectionParameter*>(&parameter))
        add(number(collection->GetMemberCount()));
    if (auto* array = dynamic_cast<CHARTIndexArray*>(&parameter))
        add(number(array->GetElementCount()) + L"," + number(array->GetValueSize()));
    CPrimitiveParameter* primitive = parameter.AsPrimitive();
    if (primitive == nullptr)
        return seen;
    const BYTE* raw = primitive->GetRawValue();
    add(std::wstring(raw, raw + primitive->GetValueSize()));
    for (std::int32_t attribute :
         {primitive->GetValueType(), primitive->GetHandling(), primitive->GetSignalType(),
          primitive->GetPreEditAction(), primitive->GetPostEditAction(), primitive->GetPreReadAction(),
          primitive->GetPreWriteAction(), primitive->GetPostReadAction(), primitive->GetPostWriteAction(),
          primitive->GetValueState(), std::int32_t{primitive->IsVisible()},
          std::int32_t{primitive->IsDynamic()}, std::int32_t{primitive->IsAvailable()},
          std::int32_t{primitive->HasEvaluations()}})
        add(number(attribute));
    std::wstring reason;
    add(primitive->GetEngineeringValue() + L"," + number(primitive->IsStoredValueValid(reason)) + reason);
    add(primitive->GetUnit() + L"," + primitive->GetUnitKey());
    if (const CPrimitiveParameter* unit = primitive->GetUnitRelation())
        add(L"u" + number(unit->GetId()) + number(unit->GetDataSet() == &dataSet));
    for (const CParameterBase* related : primitive->GetRelatedParameters())
        add(L"r" + number(related->GetId()) + number(related->GetDataSet() == &dataSet));
    if (auto* numeric = dynamic_cast<CNumericParameter*>(primitive)) {
        const CNumericOptions& options = numeric->GetOptions();
        add(numeric->GetMinimumText() + L".." + numeric->GetMaximumText() + L"," +
            options.GetDisplayFormat() + L"," + options.GetEditFormat() + L"," + number(options.GetFactor()) +
            L"," + number(options.GetOffset()) + L"," + number(options.GetDefaultValue()));
        for (const CNumericRange* range = options.GetRanges(); range != nullptr; range = range->GetNext())
            add(number(range->GetMinimum()) + L".." + number(range->GetMaximum()));
    }
    if (auto* text = dynamic_cast<CStringParameter*>(primitive))
        add(number(text->GetLength()) + L"," + text->GetDefaultValue());
    const auto entries = [&](const std::vector<std::unique_ptr<CPossibleEnumValue>>& list) {
        for (const auto& entry : list)
            add(number(entry->GetValue()) + L"," + entry->GetLabelKey() + L"," + entry->GetHelpKey() + L"," +
                number(entry->GetStatusClass()));
    };
    if (auto* enumeration = dynamic_cast<CEnumParameter*>(primitive))
        entries(enumeration->GetPossibleValues());
    if (auto* bits = dynamic_cast<CBitEnumParameter*>(primitive))
        entries(bits->GetBits());
    return seen;
}

// Every parameter of a data set as seen, by id, with what the data set
// itself answers about its parameters.
std::map<std::int32_t, std::wstring> SeenAll(IVirtualMemory& dataSet) {
    std::map<std::int32_t, std::wstring> seen;
    for (std::int32_t id = -1; id <= 50000; ++id)
        if (dataSet.HasParameter(id))
            seen[id] = Seen(dataSet, *dataSet.GetParameter(id));
    const auto ids = [](const std::vector<std::int32_t>& list) {
        std::wstring text;
        for (std::int32_t id : list)
            text += std::to_wstring(id) + L",";
        return text;
    };
    seen[-2] = ids(dataSet.GetEvaluatedIds()) + L"|" + ids(dataSet.GetReadableIds()) + L"|" +
               ids(dataSet.GetModifiedIds());
    return seen;
}

// Each primitive parameter's default applied, one after the other.
void ApplyDefaults(IVirtualMemory& dataSet) {
    for (std::int32_t id = 0; id <= 50000; ++id)
        if (CPrimitiveParameter* primitive =
                dataSet.HasParameter(id) ? dataSet.GetParameter(id)->AsPrimitive() : nullptr)
            primitive->ApplyDefaultValue();
}

// The copied offline data set shows, parameter by parameter, what a fill
// from the table shows; the defaults it applies are a fill's, and applying
// them touches neither the online set nor another model.
TEST_F(TransmitterDeviceModel, CopiedOfflineDataSetShowsWhatAFillShows) {
    const std::unique_ptr<CHARTDeviceModel> copied = Started();
    const std::unique_ptr<CHARTDeviceModel> filled = StartedWith(m_filling);
    IVirtualMemory& copy = *copied->GetParameters()->GetMemory(1);
    IVirtualMemory& fill = *filled->GetParameters()->GetMemory(1);
    const auto shown = SeenAll(fill);
    ASSERT_GT(shown.size(), 100u);
    EXPECT_EQ(SeenAll(copy), shown);
    // Every parameter of the model can be copied: the copy is not a fill that fell back.
    CVirtualMemory probe(nullptr, nullptr, L"OfflineParameters", false);
    EXPECT_TRUE(
        probe.CopyParametersOf(dynamic_cast<CVirtualMemory&>(*copied->GetParameters()->GetMemory(2))));
    // The online set's values are not available until a reply tells them; the rest is a fill's.
    for (const std::int32_t id : probe.GetValueIds()) {
        EXPECT_FALSE(probe.GetPrimitiveParameter(id)->IsAvailable()) << id;
        probe.GetPrimitiveParameter(id)->SetAvailable(true);
    }
    EXPECT_EQ(SeenAll(probe), shown);
    for (std::int32_t id : {15, 14, 150})
        EXPECT_EQ(copy.GetPrimitiveParameter(id)->GetMethodExecutor(),
                  copied->GetParameters()->GetMemory(2)->GetPrimitiveParameter(id)->GetMethodExecutor());

    const Bytes online = BytesOf(copied->GetParameters()->GetMemory(2)->GetBuffer(false));
    ApplyDefaults(copy);
    ApplyDefaults(fill);
    EXPECT_EQ(SeenAll(copy), SeenAll(fill));
    EXPECT_EQ(BytesOf(copied->GetParameters()->GetMemory(2)->GetBuffer(false)), online);
    EXPECT_EQ(BytesOf(filled->GetParameters()->GetMemory(2)->GetBuffer(false)), online);
}

} // namespace

namespace {

// What a load of text leaves: refused or not, and the data set saved after it.
std::pair<bool, std::wstring> Loaded(CHARTDeviceModel& model, const std::wstring& text) {
    IPersistence& persistence = *model.GetPersistenceService()->GetPersistence();
    bool taken = true;
    try {
        persistence.ReadFromXML(text);
    } catch (...) {
        taken = false;
    }
    return {taken, persistence.WriteToXML()};
}

// Every prefix of a saved data set and two kinds of flip at every 1/64 of it
// load, or are refused, alike into a model whose offline set was copied and
// into one whose offline set was filled.
TEST_F(TransmitterDeviceModel, DamagedDataSetsLoadAlikeIntoCopiedAndFilledOfflineSets) {
    const std::unique_ptr<CHARTDeviceModel> copied = Started();
    const std::unique_ptr<CHARTDeviceModel> filled = StartedWith(m_filling);
    IVirtualMemory& offline = *copied->GetParameters()->GetMemory(1);
    offline.GetPrimitiveParameter(14)->SetUInt8(7);
    offline.GetPrimitiveParameter(96)->GetValueWrapper()->SetString(L"EDITED");
    offline.GetBufferAdministration()->CommitEdit();
    const std::wstring saved = copied->GetPersistenceService()->GetPersistence()->WriteToXML();
    ASSERT_EQ(Loaded(*filled, saved), std::make_pair(true, saved));

    std::vector<std::wstring> damaged;
    for (std::size_t length = 0; length < saved.size(); length += 1 + saved.size() / 128)
        damaged.push_back(saved.substr(0, length));
    for (std::size_t step = 0; step < 64; ++step)
        for (wchar_t flip : {wchar_t{1}, wchar_t{0x10}}) {
            std::wstring text = saved;
            text[step * saved.size() / 64] ^= flip;
            damaged.push_back(text);
        }
    std::size_t refused = 0;
    for (const std::wstring& text : damaged) {
        const auto fromCopy = Loaded(*copied, text);
        EXPECT_EQ(fromCopy, Loaded(*filled, text)) << WideToUtf8(text);
        refused += fromCopy.first ? 0 : 1;
        if (!fromCopy.first) {
            EXPECT_EQ(fromCopy.second, saved);
        }
        Loaded(*copied, saved);
        Loaded(*filled, saved);
    }
    EXPECT_GT(refused, damaged.size() / 2);
}

// The channels of a model keep their documents when the model is gone: each
// is made on first question, on whichever thread asks, and says what the
// channel of a fresh model says.
TEST_F(TransmitterDeviceModel, ChannelDocumentsOutliveTheirModelAndAreMadeOnAnyThread) {
    std::unique_ptr<CHARTDeviceModel> first = Started();
    const std::map<std::wstring, ComPtr<IUnknown>> held = m_base.m_channels.channels;
    ASSERT_EQ(held.size(), 6u);
    first.reset();
    const std::unique_ptr<CHARTDeviceModel> second = Started();

    std::map<std::wstring, std::wstring> made;
    std::vector<std::thread> askers;
    for (const auto& [name, channel] : held)
        askers.emplace_back([&text = made[name], channel = channel.As<IChannelConfiguration>()] {
            BSTR xml = nullptr;
            if (SUCCEEDED(channel->GetParameterXML(&xml)))
                text = Bstr::Adopt(xml).Str();
        });
    for (std::thread& asker : askers)
        asker.join();
    for (const auto& [name, text] : made)
        EXPECT_EQ(text, m_base.m_channels.Document(name).Xml()) << WideToUtf8(name);
}

// Models that start at once on their own threads, as DTMs of one frame do,
// copy their offline data sets alike.
TEST_F(TransmitterDeviceModel, ModelsStartingAtOnceCopyTheirOfflineSetsAlike) {
    std::map<std::int32_t, std::wstring> seen[3];
    std::vector<std::thread> starters;
    for (auto& shown : seen)
        starters.emplace_back([this, &shown] {
            test::DTMBaseDouble base;
            CUIServiceFactory uiServices{nullptr, [] { return false; }};
            CHARTDeviceModel model(&m_description, &uiServices);
            base.Start(model);
            IVirtualMemory& offline = *model.GetParameters()->GetMemory(1);
            offline.GetPrimitiveParameter(14)->SetUInt8(7);
            shown = SeenAll(offline);
        });
    for (std::thread& starter : starters)
        starter.join();
    const std::unique_ptr<CHARTDeviceModel> filled = StartedWith(m_filling);
    IVirtualMemory& fill = *filled->GetParameters()->GetMemory(1);
    fill.GetPrimitiveParameter(14)->SetUInt8(7);
    const auto shown = SeenAll(fill);
    for (const auto& started : seen)
        EXPECT_EQ(started, shown);
}

} // namespace
