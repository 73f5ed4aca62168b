/*
 * Decides whether a DTM under an FDT 1.2.1 frame may make a given call to the frame in its present
 * state, and turns feature numbers into readable names. Both answers use the feature number as an
 * index into a constant table, so the enumeration, the names and the table rows must keep one
 * common order. The state is read from the status object at each query and picks the column.
 * Numbers are checked against the table sizes before they are used as an index.
 */
#include "framework/dtmdata/FdtVersionExtender.h"

#include "framework/foundation/IDTMStatus.h"

#include <array>

namespace {
// Indexed by the value of EFrameFeature. A missing entry would still compile, as std::array fills
// the rest with null pointers, and GetFeatureName would then build a string from null; a new
// feature therefore needs its name here and its row in the table below at the same position.
constexpr std::array<const wchar_t*, kFrameFeatureCount> kFeatureNames = {
    L"IFdtContainer::GetXMLSchemaPath",
    L"IFdtContainer::LockDataSet",
    L"IFdtContainer::SaveRequest",
    L"IFdtContainer::UnlockDataSet",
    L"IDtmEvents::OnApplicationClosed",
    L"IDtmEvents::OnDownloadFinished",
    L"IDtmEvents::OnErrorMessage",
    L"IDtmEvents::OnFunctionChanged",
    L"IDtmEvents::OnChannelFunctionChanged",
    L"IDtmEvents::OnInvokedFunctionFinished",
    L"IDtmEvents::OnNavigation",
    L"IDtmEvents::OnOnlineStateChanged",
    L"IDtmEvents::OnParameterChanged",
    L"IDtmEvents::OnPreparedToRelease",
    L"IDtmEvents::OnPreparedToReleaseCommunication",
    L"IDtmEvents::OnPrint",
    L"IDtmEvents::OnProgress",
    L"IDtmEvents::OnScanResponse",
    L"IDtmEvents::OnUploadFinished",
    L"IDtmAuditTrailEvents",
    L"IFdtActiveX",
    L"IFdtActiveX2",
    L"IFdtBulkData",
    L"IFdtDialog",
    L"IFdtTopology",
    L"IDtmSingleDeviceDataAccessEvents::OnItemListResponse",
    L"IDtmSingleDeviceDataAccessEvents::OnDeviceItemListChanged",
    L"IDtmSingleDeviceDataAccessEvents::OnReadResponse",
    L"IDtmSingleDeviceDataAccessEvents::OnWriteResponse",
    L"IDtmSingleInstanceDataAccessEvents",
};

using StateRow = std::array<std::uint8_t, kDTMStateCount>;

// Which call to the frame an FDT 1.2.1 DTM may make in which state. Columns:
// Up, NewCreated, NewEnabled, ExistingCreated, Running, Configured,
// GoingOffline, Online, GoingOnline, Destroyed, CommunicationSet, Zombie.
constexpr std::array<StateRow, kFrameFeatureCount> kFeatureTable = {{
    /*  0 GetXMLSchemaPath           */ {0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0},
    /*  1 LockDataSet                */ {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0},
    /*  2 SaveRequest                */ {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0},
    /*  3 UnlockDataSet              */ {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0},
    /*  4 OnApplicationClosed        */ {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0},
    /*  5 OnDownloadFinished         */ {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    /*  6 OnErrorMessage             */ {0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0},
    /*  7 OnFunctionChanged          */ {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0},
    /*  8 OnChannelFunctionChanged   */ {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0},
    /*  9 OnInvokedFunctionFinished  */ {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0},
    /* 10 OnNavigation               */ {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0},
    /* 11 OnOnlineStateChanged       */ {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0},
    /* 12 OnParameterChanged         */ {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0},
    /* 13 OnPreparedToRelease        */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    /* 14 OnPreparedToReleaseComm.   */ {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0},
    /* 15 OnPrint                    */ {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0},
    /* 16 OnProgress                 */ {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0},
    /* 17 OnScanResponse             */ {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    /* 18 OnUploadFinished           */ {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    /* 19 IDtmAuditTrailEvents       */ {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0},
    /* 20 IFdtActiveX                */ {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0},
    /* 21 IFdtActiveX2               */ {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0},
    /* 22 IFdtBulkData               */ {0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0},
    /* 23 IFdtDialog                 */ {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0},
    /* 24 IFdtTopology               */ {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0},
    /* 25 OnItemListResponse         */ {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0},
    /* 26 OnDeviceItemListChanged    */ {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0},
    /* 27 OnReadResponse             */ {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0},
    /* 28 OnWriteResponse            */ {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0},
    /* 29 IDtmSingleInstanceDataAcc. */ {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0},
}};

// Half-open range: with a count of 30, 0 and 29 pass while -1 and 30 fail.
bool InRange(std::int32_t value, std::int32_t count) {
    return value >= 0 && value < count;
}
} // namespace

// Works on the number alone and needs no status, so a name is available for a feature that is not
// allowed at the moment.
std::wstring CFdtVersionExtenderBase::GetFeatureName(EFrameFeature feature) const {
    const auto index = static_cast<std::int32_t>(feature);
    return InRange(index, kFrameFeatureCount) ? kFeatureNames[static_cast<std::size_t>(index)]
                                              : L"? Unknown Condition ?";
}

// Feature 5, OnDownloadFinished, in state 7, Online, reads row 5, column 7 and gives true; in
// state 8, GoingOnline, the same row gives false. In Zombie only row 13, OnPreparedToRelease, is
// allowed, and in Up, NewCreated and Destroyed nothing is.
bool CFdtVersionExtender_1_2_1::IsFrameFeatureSupported(EFrameFeature feature) const {
    const auto row = static_cast<std::int32_t>(feature);
    // The status test also protects the GetState call below.
    if (!m_status || !InRange(row, kFrameFeatureCount))
        return false;
    const auto column = static_cast<std::int32_t>(m_status->GetState());
    // The array index operators below do not check bounds, so a state number beyond the columns
    // has to stop here.
    if (!InRange(column, kDTMStateCount))
        return false;
    return kFeatureTable[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] != 0;
}
