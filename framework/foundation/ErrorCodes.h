/*
 * Gives the framework's failures fixed numbers, running from 512 to 585 without a gap.
 * CBaseException stores one, uses it to find the text, and puts it in the low word of the HRESULT
 * for a COM caller: 538 is 0x21A and becomes 0x8004021A. Starting at 512 (0x200) keeps clear of
 * the lower FACILITY_ITF codes that COM uses itself. A changed number would therefore alter the
 * texts found and the results COM callers see.
 */
#pragma once
// The framework's one error-code set. Every CBaseException carries one of
// these; the English texts live in DefaultErrorTexts.cpp, the translated ones
// in the language file under "ERROR_TEXT_<code>".
#include "platform/system/Types.h"

namespace ErrorCode {
// Also the initial code of a CBaseException, including one without an error, so the code alone
// does not prove a failure. Its text is the exception's own description, never a table entry.
inline constexpr WORD kNotSpecified = 512;
inline constexpr WORD kInvalidIndex = 513;
inline constexpr WORD kInvalidConversion = 514;
inline constexpr WORD kOutOfMemory = 515;
inline constexpr WORD kUnknownError = 516;
inline constexpr WORD kInternalImplementationError = 517;
inline constexpr WORD kInvalidStateTransition = 518;
inline constexpr WORD kMissingResource = 519;
inline constexpr WORD kLanguageNotSupported = 520;
inline constexpr WORD kMissingRegistryEntry = 521;
inline constexpr WORD kStreamError = 522;
inline constexpr WORD kInvalidKey = 523;
inline constexpr WORD kItemNotFound = 524;
inline constexpr WORD kRejectedByStateMachine = 525;
// CAuditTrailEvent::GetXML reports this when its finished document does not validate.
inline constexpr WORD kInvalidXmlFormat = 526;
inline constexpr WORD kSchemaPathNotAvailable = 527;
// Marks a call made too early, such as CAuditTrailEvent::GetXML before one of the Init methods.
inline constexpr WORD kClassNotInitialized = 528;
inline constexpr WORD kDataSetLocked = 529;
inline constexpr WORD kFunctionNotFound = 530;
inline constexpr WORD kNotSupported = 531;
inline constexpr WORD kFunctionWithoutActiveX = 532;
inline constexpr WORD kFunctionWithoutDocumentation = 533;
inline constexpr WORD kComObjectCreationFailed = 534;
inline constexpr WORD kInvalidActiveXProgId = 535;
inline constexpr WORD kNoProtocolsAvailable = 536;
inline constexpr WORD kOpenViews = 537;
inline constexpr WORD kDtmBusy = 538;
inline constexpr WORD kDtmNotInTopology = 539;
inline constexpr WORD kInterfaceNotSupported = 540;
inline constexpr WORD kParameterDocumentNotAccepted = 541;
inline constexpr WORD kInvalidCommunicationPointer = 542;
inline constexpr WORD kCannotCreateObject = 543;
inline constexpr WORD kThreadCreationFailed = 544;
inline constexpr WORD kMissingXmlAttribute = 545;
inline constexpr WORD kInvalidCommunicationReference = 546;
inline constexpr WORD kInvokeIdModified = 547;
inline constexpr WORD kGitRegistrationFailed = 548;
// Set by the CBaseException constructor that takes a ComError. The original HRESULT is not kept as
// a number; what remains of it is the message in the details.
inline constexpr WORD kComException = 549;
// Covers standard exceptions of any type: the std::invalid_argument from CBinaryData's index
// check, once wrapped, carries 550 and its message, not 513 or 551.
inline constexpr WORD kStandardException = 550;
inline constexpr WORD kInvalidArgument = 551;
inline constexpr WORD kXmlElementNotFound = 552;
inline constexpr WORD kTypeMismatch = 553;
inline constexpr WORD kUnknownType = 554;
inline constexpr WORD kInvalidCommunicationData = 555;
inline constexpr WORD kInformationNotAvailable = 556;
inline constexpr WORD kProtocolNotSupported = 557;
inline constexpr WORD kInvalidXPath = 558;
inline constexpr WORD kInvalidTagCharacter = 559;
inline constexpr WORD kUnknownParameter = 560;
inline constexpr WORD kDataSetCannotBeLocked = 561;
inline constexpr WORD kDataSetCannotBeUnlocked = 562;
// FDT's own communication-error numbers, 1 to 11 in CommunicationErrorToString, are a different
// set: its timeout is 7, while kTimeout here is 565. The ranges do not overlap, but neither number
// may stand in for the other.
inline constexpr WORD kFdtCommunicationError = 563;
inline constexpr WORD kDpv1Error = 564;
inline constexpr WORD kTimeout = 565;
inline constexpr WORD kConnectionAborted = 566;
inline constexpr WORD kRequestDenied = 567;
inline constexpr WORD kNoResponse = 568;
inline constexpr WORD kChannelParametersNotAccepted = 569;
inline constexpr WORD kNoJobForRequest = 570;
inline constexpr WORD kUnsupportedFdtVersion = 571;
inline constexpr WORD kMissingFile = 572;
inline constexpr WORD kSchemaVersionError = 573;
inline constexpr WORD kProtocolSchemaNotFound = 574;
inline constexpr WORD kDeviceTypeNotSupported = 575;
inline constexpr WORD kChannelScanFailed = 576;
inline constexpr WORD kChannelProtected = 577;
inline constexpr WORD kNoConnection = 578;
inline constexpr WORD kUnexpectedResponse = 579;
inline constexpr WORD kInsufficientMarshaling = 580;
inline constexpr WORD kUnexpectedFileContent = 581;
inline constexpr WORD kChannelObjectNotFound = 582;
inline constexpr WORD kFrameCallFailed = 583;
// A connection is open, but its device was not checked on it: nothing was sent.
inline constexpr WORD kDeviceNotChecked = 584;
// A reply came without the data its response code says it carries.
inline constexpr WORD kIncompleteReply = 585;
} // namespace ErrorCode
