/*
 * Checks the two version adapters that decide which frame features a DTM may use in its present
 * state. A stub status is handed to the adapter by pointer, so a test moves the DTM to another
 * state with SetState and asks the same adapter again. The 1.2.1 adapter is compared with a table
 * of 30 features by 12 states, while the 1.2 adapter answers yes throughout that range. The
 * remaining tests cover feature names, the version index and the XML tag filter that belongs to
 * each version.
 */
#include "framework/dtmdata/FdtVersionExtender.h"

#include "framework/FrameworkDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
// The feature table as the design gives it, typed again here: rows are the
// frame features 0-29, columns the DTM states Up ... Zombie.
constexpr const char* kExpectedTable[30] = {
    "001111111010", // GetXMLSchemaPath
    "000011111010", // LockDataSet
    "000011111010", // SaveRequest
    "000011111010", // UnlockDataSet
    "000011111010", // OnApplicationClosed
    "000000010000", // OnDownloadFinished
    "001111111010", // OnErrorMessage
    "000011111010", // OnFunctionChanged
    "000011111010", // OnChannelFunctionChanged
    "000011111010", // OnInvokedFunctionFinished
    "000001111010", // OnNavigation
    "000000111010", // OnOnlineStateChanged
    "000011111010", // OnParameterChanged
    "000000000001", // OnPreparedToRelease
    "000000111010", // OnPreparedToReleaseCommunication
    "000011111010", // OnPrint
    "000001111010", // OnProgress
    "000000010000", // OnScanResponse
    "000000010000", // OnUploadFinished
    "000001111010", // IDtmAuditTrailEvents
    "000011111010", // IFdtActiveX
    "000011111010", // IFdtActiveX2
    "001011111010", // IFdtBulkData
    "000011111010", // IFdtDialog
    "000001111010", // IFdtTopology
    "000001111010", // OnItemListResponse
    "000001111010", // OnDeviceItemListChanged
    "000000011010", // OnReadResponse
    "000000011010", // OnWriteResponse
    "000001111010", // IDtmSingleInstanceDataAccessEvents
};

// The cast does no range check, which lets the tests pass numbers such as -1 or 30 that no table
// row has.
EFrameFeature Feature(int number) {
    return static_cast<EFrameFeature>(number);
}

TEST(FdtVersionExtender, TheFdt121TableMatchesCellByCell) {
    test::StubDTMStatus status;
    CFdtVersionExtender_1_2_1 adapter(&status);
    // All 360 cells are compared, so a changed cell in the adapter must be changed in
    // kExpectedTable too. Example: row 13, OnPreparedToRelease, has its single '1' in column 11,
    // so states 0-10 must answer false and state 11 true.
    for (int feature = 0; feature < 30; ++feature) {
        for (int state = 0; state < 12; ++state) {
            // The adapter is built once, before the loops, so it has to read the state at each
            // question and must not keep the one it saw at construction.
            status.SetState(static_cast<EDTMState>(state), false, L"");
            EXPECT_EQ(adapter.IsFrameFeatureSupported(Feature(feature)),
                      kExpectedTable[feature][state] == '1')
                << "feature " << feature << " state " << state;
        }
    }
}

TEST(FdtVersionExtender, OutsideTheTableNothingIsAllowed) {
    test::StubDTMStatus status;
    CFdtVersionExtender_1_2_1 adapter(&status);
    status.SetState(EDTMState::Online, false, L"");
    // The state is a valid one here, so a refusal can only come from the feature number: one below
    // the table, one past its last row 29, and one far beyond.
    for (int feature : {-1, 30, 1000})
        EXPECT_FALSE(adapter.IsFrameFeatureSupported(Feature(feature))) << feature;
    // The same for the columns: -1 and 12 lie directly outside states 0-11, and even features
    // allowed in many states must be refused there.
    for (int state : {-1, 12})
        for (int feature = 0; feature < 30; ++feature) {
            status.SetState(static_cast<EDTMState>(state), false, L"");
            EXPECT_FALSE(adapter.IsFrameFeatureSupported(Feature(feature))) << feature << " " << state;
        }
    // Without a status object there is no state to look up, and the answer is a plain false
    // instead of a crash.
    EXPECT_FALSE(CFdtVersionExtender_1_2_1(nullptr).IsFrameFeatureSupported(EFrameFeature::IFdtDialog));
}

TEST(FdtVersionExtender, Fdt12AllowsEveryFeatureInEveryState) {
    test::StubDTMStatus status;
    // Held by the base class, so the question goes through the interface that both versions share.
    const std::unique_ptr<CFdtVersionExtenderBase> adapter =
        std::make_unique<CFdtVersionExtender_1_2>(&status);
    for (int state = 0; state < 12; ++state) {
        status.SetState(static_cast<EDTMState>(state), false, L"");
        for (int feature = 0; feature < 30; ++feature)
            EXPECT_TRUE(adapter->IsFrameFeatureSupported(Feature(feature)));
    }
}

TEST(FdtVersionExtender, FeatureNamesAndOutsideNumbers) {
    test::StubDTMStatus status;
    CFdtVersionExtender_1_2 adapter(&status);
    // The numbers are the row numbers of kExpectedTable. Both ends are followed by one number
    // outside, 30 and -1, which must give the fallback text and not an error.
    const std::pair<int, const wchar_t*> names[] = {
        {0, L"IFdtContainer::GetXMLSchemaPath"},
        {1, L"IFdtContainer::LockDataSet"},
        {2, L"IFdtContainer::SaveRequest"},
        {3, L"IFdtContainer::UnlockDataSet"},
        {4, L"IDtmEvents::OnApplicationClosed"},
        {5, L"IDtmEvents::OnDownloadFinished"},
        {6, L"IDtmEvents::OnErrorMessage"},
        {7, L"IDtmEvents::OnFunctionChanged"},
        {8, L"IDtmEvents::OnChannelFunctionChanged"},
        {9, L"IDtmEvents::OnInvokedFunctionFinished"},
        {10, L"IDtmEvents::OnNavigation"},
        {11, L"IDtmEvents::OnOnlineStateChanged"},
        {12, L"IDtmEvents::OnParameterChanged"},
        {13, L"IDtmEvents::OnPreparedToRelease"},
        {14, L"IDtmEvents::OnPreparedToReleaseCommunication"},
        {15, L"IDtmEvents::OnPrint"},
        {16, L"IDtmEvents::OnProgress"},
        {17, L"IDtmEvents::OnScanResponse"},
        {18, L"IDtmEvents::OnUploadFinished"},
        {19, L"IDtmAuditTrailEvents"},
        {20, L"IFdtActiveX"},
        {21, L"IFdtActiveX2"},
        {22, L"IFdtBulkData"},
        {23, L"IFdtDialog"},
        {24, L"IFdtTopology"},
        {25, L"IDtmSingleDeviceDataAccessEvents::OnItemListResponse"},
        {26, L"IDtmSingleDeviceDataAccessEvents::OnDeviceItemListChanged"},
        {27, L"IDtmSingleDeviceDataAccessEvents::OnReadResponse"},
        {28, L"IDtmSingleDeviceDataAccessEvents::OnWriteResponse"},
        {29, L"IDtmSingleInstanceDataAccessEvents"},
        {30, L"? Unknown Condition ?"},
        {-1, L"? Unknown Condition ?"},
    };
    for (const auto& [number, name] : names)
        EXPECT_EQ(adapter.GetFeatureName(Feature(number)), name) << number;
}

TEST(FdtVersionExtender, VersionIndexAndFilterOfEachVersion) {
    test::StubDTMStatus status;
    std::unique_ptr<CFdtVersionExtenderBase> adapter = std::make_unique<CFdtVersionExtender_1_2>(&status);
    EXPECT_EQ(adapter->GetVersionIndex(), 0);
    // The filter comes back as a base reference; the cast to a pointer yields null for a wrong
    // type, so the check fails without throwing.
    EXPECT_NE(dynamic_cast<CXMLTagFilter_1_2*>(&adapter->GetTagFilter()), nullptr);

    // The assignment destroys the 1.2 adapter, so a filter reference taken from it must not be
    // used after this line. The one below is fetched from the new adapter.
    adapter = std::make_unique<CFdtVersionExtender_1_2_1>(&status);
    EXPECT_EQ(adapter->GetVersionIndex(), 1);
    CXMLTagFilterBase& filter = adapter->GetTagFilter();
    EXPECT_NE(dynamic_cast<CXMLTagFilter_1_2_1*>(&filter), nullptr);
    // Holds an attribute and an element with the fdt prefix, so that a filter which drops or
    // rewrites such parts would show up in the comparison.
    const std::wstring document =
        L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:modifiedInDevice='1'>"
        L"<fdt:ChannelInformation/></FDT>";
    std::wstring text = document;
    // The three filters run in turn on the same string, so one comparison at the end proves that
    // none of them changed it.
    filter.FilterParameterDocument(text);
    filter.FilterInformationDocument(text);
    filter.FilterFunctionsDocument(text);
    EXPECT_EQ(text, document);
}
} // namespace
