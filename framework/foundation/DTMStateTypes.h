/*
 * Defines the numbers by which the DTM's states, the guarded FDT calls and the calls to the frame
 * are known, with two helpers that classify and name a state. The enumerators double as table
 * positions, so their values are written out and must stay in step with the tables they index. The
 * enumerations have a fixed 32-bit type and can hold a number without an enumerator, which is why
 * GetStateName checks its range.
 */
#pragma once
#include <cstdint>
#include <iterator>

// The DTM's states, numbered as the state machine's tables are.
enum class EDTMState : std::int32_t {
    Up = 0,
    NewCreated = 1,
    NewEnabled = 2,
    ExistingCreated = 3,
    Running = 4,
    Configured = 5,
    GoingOffline = 6,
    Online = 7,
    GoingOnline = 8,
    Destroyed = 9,
    CommunicationSet = 10,
    // The highest state. A state added after it also needs a larger kDTMStateCount, a name in
    // GetStateName and a decision in IsCommunicatingState.
    Zombie = 11,
};

// An FDT call guarded by the state machine: the row (0 to 57) of its
// condition table.
enum class EDTMCondition : std::int32_t {
    IPersistXXX_InitNew = 0,
    IPersistXXX_Load = 1,
    IPersistXXX_Save = 2,
    // IDtm has one row per method, so its calls can be allowed or refused separately in a given
    // state.
    IDtm_Environment = 3,
    IDtm_InitNew = 4,
    IDtm_Config = 5,
    IDtm_SetCommunication = 6,
    IDtm_ReleaseCommunication = 7,
    IDtm_PreparedToDelete = 8,
    IDtm_PrepareToRelease = 9,
    IDtm_SetLanguage = 10,
    IDtm_InvokeFunctionRequest = 11,
    IDtm_PrepareToReleaseCommunication = 12,
    IDtm_PrivateDialogEnabled = 13,
    IDtm_GetFunctions = 14,
    // From here several interfaces have a single row each, so their methods share one condition.
    IDtmActiveXInformation = 15,
    IDtmApplication = 16,
    IDtmChannel = 17,
    IDtmDocumentation = 18,
    IDtmDiagnosis = 19,
    IDtmInformation = 20,
    IDtmImportExport = 21,
    IDtmOnlineDiagnosis = 22,
    IDtmOnlineParameter = 23,
    IDtmParameter = 24,
    IFdtCommunicationEvents = 25,
    IFdtEvents = 26,
    IFdtChannel = 27,
    IFdtChannelActiveXInformation = 28,
    IFdtChannelSubTopology_OnAddChild = 29,
    IFdtChannelSubTopology_OnRemoveChild = 30,
    IFdtChannelSubTopology_ScanRequest = 31,
    IFdtChannelSubTopology_ValidateAddChild = 32,
    IFdtChannelSubTopology_ValidateRemoveChild = 33,
    IFdtCommunication_Abort = 34,
    IFdtCommunication_ConnectRequest = 35,
    IFdtCommunication_DisconnectRequest = 36,
    IFdtCommunication_TransactionRequest = 37,
    IFdtCommunication_GetSupportedProtocols = 38,
    IFdtCommunication_SequenceBegin = 39,
    IFdtCommunication_SequenceStart = 40,
    IFdtCommunication_SequenceEnd = 41,
    IFdtFunctionBlockData = 42,
    // The later interfaces follow the older ones instead of joining them: IDtm ends at row 14 and
    // IDtm2 starts at 43. Inserting a row beside its relatives would shift the numbers of those
    // after it.
    IDtm2_Environment2 = 43,
    IDtm2_SetSystemGuiLabel = 44,
    IDtmInformation2 = 45,
    IDtmHardwareIdentification = 46,
    IFdtCommunicationEvents2 = 47,
    IFdtChannelSubTopology2_SetChildrenAddresses = 48,
    IFdtChannelScan_ScanRequest = 49,
    IFdtChannelScan_CancelAction = 50,
    // Instance data access has a row each for listing, reading and writing; device data access
    // below adds one for cancelling, which makes 54 to 57.
    IDtmSingleInstanceDataAccess_GetItemList = 51,
    IDtmSingleInstanceDataAccess_Read = 52,
    IDtmSingleInstanceDataAccess_Write = 53,
    IDtmSingleDeviceDataAccess_CancelRequest = 54,
    IDtmSingleDeviceDataAccess_ItemListRequest = 55,
    IDtmSingleDeviceDataAccess_ReadRequest = 56,
    IDtmSingleDeviceDataAccess_WriteRequest = 57,
};

// A call of the DTM to its frame application (0 to 29) as the FDT version
// adapter numbers them: the rows of its feature table.
enum class EFrameFeature : std::int32_t {
    // A separate numbering from EDTMCondition: 0 is IFdtContainer_GetXMLSchemaPath here but
    // IPersistXXX_InitNew there, so a value of one must not index the other's table.
    IFdtContainer_GetXMLSchemaPath = 0,
    IFdtContainer_LockDataSet = 1,
    IFdtContainer_SaveRequest = 2,
    IFdtContainer_UnlockDataSet = 3,
    IDtmEvents_OnApplicationClosed = 4,
    IDtmEvents_OnDownloadFinished = 5,
    IDtmEvents_OnErrorMessage = 6,
    IDtmEvents_OnFunctionChanged = 7,
    IDtmEvents_OnChannelFunctionChanged = 8,
    IDtmEvents_OnInvokedFunctionFinished = 9,
    IDtmEvents_OnNavigation = 10,
    IDtmEvents_OnOnlineStateChanged = 11,
    IDtmEvents_OnParameterChanged = 12,
    IDtmEvents_OnPreparedToRelease = 13,
    IDtmEvents_OnPreparedToReleaseCommunication = 14,
    IDtmEvents_OnPrint = 15,
    IDtmEvents_OnProgress = 16,
    IDtmEvents_OnScanResponse = 17,
    IDtmEvents_OnUploadFinished = 18,
    // One number for the whole interface, unlike IDtmEvents above, whose calls are numbered singly
    // from 4 to 18.
    IDtmAuditTrailEvents = 19,
    IFdtActiveX = 20,
    IFdtActiveX2 = 21,
    IFdtBulkData = 22,
    IFdtDialog = 23,
    IFdtTopology = 24,
    IDtmSingleDeviceDataAccessEvents_OnItemListResponse = 25,
    IDtmSingleDeviceDataAccessEvents_OnDeviceItemListChanged = 26,
    IDtmSingleDeviceDataAccessEvents_OnReadResponse = 27,
    IDtmSingleDeviceDataAccessEvents_OnWriteResponse = 28,
    IDtmSingleInstanceDataAccessEvents = 29,
};

// One more than the last feature, 29. Neither count is derived from its enumeration, so both must
// be raised by hand when an enumerator is added.
inline constexpr std::int32_t kFrameFeatureCount = 30;
inline constexpr std::int32_t kDTMStateCount = 12;

// True while the DTM has a communication channel: GoingOffline, Online,
// GoingOnline and CommunicationSet.
constexpr bool IsCommunicatingState(EDTMState state) {
    // The four states are not neighbours in the numbering (6, 7, 8 and 10), so a range test would
    // wrongly take in Destroyed, 9.
    return state == EDTMState::GoingOffline || state == EDTMState::Online ||
           state == EDTMState::GoingOnline || state == EDTMState::CommunicationSet;
}

// The state's name as the user interfaces read it ("Up" ... "Zombie"); an
// empty text for a number outside the table.
constexpr const wchar_t* GetStateName(EDTMState state) {
    // Ordered by state number, since the position is the lookup key. The array is local, but the
    // pointers returned lead to string literals, which outlive the call.
    constexpr const wchar_t* kNames[] = {
        L"Up",          L"NewCreated", L"NewEnabled",       L"ExistingCreated",
        L"Running",     L"Configured", L"GoingOffline",     L"Online",
        L"GoingOnline", L"Destroyed",  L"CommunicationSet", L"Zombie"};
    const auto index = static_cast<std::int32_t>(state);
    // The lower bound is tested first and the size is cast to a signed type, so -1 is not compared
    // as a huge unsigned number. State 7 gives "Online", 12 an empty text.
    return index >= 0 && index < static_cast<std::int32_t>(std::size(kNames)) ? kNames[index] : L"";
}
