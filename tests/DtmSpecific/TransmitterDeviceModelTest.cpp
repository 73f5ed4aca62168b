// The device model started as the DTM core starts it, with this transmitter's
// description and the UI-description services, against the simulated
// transmitter: upload, save, and load into a fresh model byte for byte.
#include "DeviceModel/model/DeviceModelTestBench.h"

#include "DeviceModel/commands/IIdentificationService.h"
#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/INameLookup.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/services/HARTExportService.h"
#include "DeviceModel/services/IPersistenceService.h"
#include "DeviceModel/services/IUploadService.h"
#include "DeviceModel/uiservices/MenuBuilder.h"
#include "DeviceModel/uiservices/UIServiceFactory.h"
#include "DtmSpecific/DeviceDescription.h"
#include "framework/foundation/IPersistence.h"
#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Bytes = std::vector<BYTE>;

Bytes BytesOf(const CBinaryBuffer* buffer) {
    return Bytes(buffer->GetData(), buffer->GetData() + buffer->GetLength());
}

class TransmitterDeviceModel : public ::testing::Test {
protected:
    std::unique_ptr<CHARTDeviceModel> Started() {
        auto model = std::make_unique<CHARTDeviceModel>(&m_description, &m_uiServices);
        m_base.Start(*model);
        return model;
    }

    test::DTMBaseDouble m_base;
    CDeviceDescription m_description;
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
    ASSERT_TRUE(first->GetUploadService()->PrepareUpload());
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

} // namespace
