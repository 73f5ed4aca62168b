/*
 * Gives names to fixed wide-character texts that callers wrap in ZELMAR_LOCATION, as GetId does
 * for a log entry and the language loading does for an exception. Code refers to the identifier
 * while the output carries the text, so an identifier can be renamed freely but a changed text
 * changes what is reported. The constants are inline, so many source files can include them and
 * share one definition. They are sorted by text in character code order, which puts an underscore
 * after the capital letters and a tilde after both.
 */
#pragma once
// Location texts that the log's readers and the tests know as they are,
// whatever the method that writes them is called now. Every other location
// is named by the compiler (ZELMAR_HERE).
namespace LocationText {
inline constexpr wchar_t kCAuditService_EnsureAuditTransactionStarted[] =
    L"CAuditService::EnsureAuditTransactionStarted";
inline constexpr wchar_t kCBuiltInPutMessage_ExpandMessage[] = L"CBuiltInPutMessage::ExpandMessage";
inline constexpr wchar_t kCChannel_ValidateChannelParameters[] = L"CChannel::ValidateChannelParameters";
inline constexpr wchar_t kCCommandInitializer_Initialize[] = L"CCommandInitializer::Initialize";
inline constexpr wchar_t kCCommunicationServiceInitializer_Initialize[] =
    L"CCommunicationServiceInitializer::Initialize";
inline constexpr wchar_t kCDTMBase_Initialize[] = L"CDTMBase::Initialize";
inline constexpr wchar_t kCDTMBase_PrepareToDelete[] = L"CDTMBase::PrepareToDelete";
inline constexpr wchar_t kCDTMBase_SetState[] = L"CDTMBase::SetState";
inline constexpr wchar_t kCDTMBase_Terminate[] = L"CDTMBase::Terminate";
// Two underscores in a row stand for the separator and the method's own leading underscore:
// CDTMBase, then _Environment2.
inline constexpr wchar_t kCDTMBase__Environment2[] = L"CDTMBase::_Environment2";
inline constexpr wchar_t kCDTMBase__InitNew[] = L"CDTMBase::_InitNew";
inline constexpr wchar_t kCDTMBase__OnParameterChanged[] = L"CDTMBase::_OnParameterChanged";
inline constexpr wchar_t kCDTMBase__SetParameters[] = L"CDTMBase::_SetParameters";
// A tilde cannot be part of an identifier, so the name says Destroy where the text has the
// destructor's ~CDTMBase.
inline constexpr wchar_t kCDTMBase_DestroyCDTMBase[] = L"CDTMBase::~CDTMBase";
inline constexpr wchar_t kCDTMBaseImpl_CreateChild[] = L"CDTMBaseImpl::CreateChild";
inline constexpr wchar_t kCDTMBaseImpl_DeleteChild[] = L"CDTMBaseImpl::DeleteChild";
inline constexpr wchar_t kCDTMBaseImpl_FindChannelByName[] = L"CDTMBaseImpl::FindChannelByName";
inline constexpr wchar_t kCDTMBaseImpl_GetChildren[] = L"CDTMBaseImpl::GetChildren";
inline constexpr wchar_t kCDTMBaseImpl_GetVersionInfo[] = L"CDTMBaseImpl::GetVersionInfo";
inline constexpr wchar_t kCDTMBaseImpl_Initialize[] = L"CDTMBaseImpl::Initialize";
inline constexpr wchar_t kCDTMBaseImpl_IsProtocolRequired[] = L"CDTMBaseImpl::IsProtocolRequired";
inline constexpr wchar_t kCDTMBaseImpl_SelfRegistration[] = L"CDTMBaseImpl::SelfRegistration";
inline constexpr wchar_t kCDTMBaseImpl_SetContainer[] = L"CDTMBaseImpl::SetContainer";
inline constexpr wchar_t kCDTMBaseImpl_SignalAuditTrailEvent[] = L"CDTMBaseImpl::SignalAuditTrailEvent";
// The spelling Singal is part of the text; correcting it here would change the reported location
// and no longer match a search for the present one.
inline constexpr wchar_t kCDTMBaseImpl_SingalApplicationClosed[] = L"CDTMBaseImpl::SingalApplicationClosed";
inline constexpr wchar_t kCDTMBaseImpl_VerifyCondition[] = L"CDTMBaseImpl::VerifyCondition";
// Shares its beginning with the constant above, so a search for the shorter text finds both; only
// the suffix in brackets tells them apart, and an exact comparison is needed to pick one.
inline constexpr wchar_t kCDTMBaseImpl_VerifyCondition_outgoing[] =
    L"CDTMBaseImpl::VerifyCondition (outgoing)";
// The underscore between Callback and SetItem belongs to the text. The text can therefore not be
// derived from the identifier by turning each underscore into a separator.
inline constexpr wchar_t kCDTMCoreImpl_Callback_SetItem[] = L"CDTMCoreImpl::Callback_SetItem";
// Carries a remark after the method name, with spaces and punctuation that the identifier can only
// hint at. Code that takes the part after the last colon as a method name would get the remark
// too.
inline constexpr wchar_t kCDTMCoreImpl__ManageEditSession_shutting_down[] =
    L"CDTMCoreImpl::_ManageEditSession - shutting down!!!";
inline constexpr wchar_t kCDTMProxy_LoadDTM[] = L"CDTMProxy::LoadDTM";
inline constexpr wchar_t kCDTMProxy_SetBusInformation[] = L"CDTMProxy::SetBusInformation";
inline constexpr wchar_t kCDTMProxy_SetParameterDocument[] = L"CDTMProxy::SetParameterDocument";
inline constexpr wchar_t kCDeviceModelServicesInitializer_Initialize[] =
    L"CDeviceModelServicesInitializer::Initialize";
inline constexpr wchar_t kCDeviceType_LoadFromXML[] = L"CDeviceType::LoadFromXML";
inline constexpr wchar_t kCDeviceType_ReadFromXML[] = L"CDeviceType::ReadFromXML";
inline constexpr wchar_t kCDtmDeviceList_AddDtmDevice[] = L"CDtmDeviceList::AddDtmDevice";
inline constexpr wchar_t kCDtmDeviceList_GetXML[] = L"CDtmDeviceList::GetXML";
// Names a class alone, without a method, so a reader of these texts cannot count on finding a
// separator in them.
inline constexpr wchar_t kCEditSessions[] = L"CEditSessions";
inline constexpr wchar_t kCFunctionManagerImpl_CheckFunctionAvailable[] =
    L"CFunctionManagerImpl::CheckFunctionAvailable";
inline constexpr wchar_t kCFunctionManagerImpl_ExecuteFunction[] = L"CFunctionManagerImpl::ExecuteFunction";
inline constexpr wchar_t kCFunctionManagerImpl_FindActiveXClassId[] =
    L"CFunctionManagerImpl::FindActiveXClassId";
inline constexpr wchar_t kCFunctionManagerImpl_GetXML[] = L"CFunctionManagerImpl::GetXML";
inline constexpr wchar_t kCGIT_RegisterInterface[] = L"CGIT::RegisterInterface";
inline constexpr wchar_t kCHartXMLExtractor_GetNode[] = L"CHartXMLExtractor::GetNode";
// GetId logs its warning under this text, in the one call that finds the counter at 0xFFFFFFFF and
// starts it again at 1.
inline constexpr wchar_t kCIdGenerator_GetId[] = L"CIdGenerator::GetId";
// FileLanguage passes this text when the language file has no code for the LCID, although it is
// reached through SetLanguageFromFile. The location reported there is thus neither the name of the
// method that throws nor that of its caller.
inline constexpr wchar_t kCLanguageSupportImpl_SetLanguage[] = L"CLanguageSupportImpl::SetLanguage";
// The counterpart for a language given as a string: passed to Texts, which throws with it when the
// string lists no code for the LCID. The two locations tell a failed file from a failed string.
inline constexpr wchar_t kCLanguageSupportImpl_SetLanguageFromString[] =
    L"CLanguageSupportImpl::SetLanguageFromString";
inline constexpr wchar_t kCLinkedDTMListImpl_GetAt[] = L"CLinkedDTMListImpl::GetAt";
inline constexpr wchar_t kCLinkedDTMListImpl_Refresh[] = L"CLinkedDTMListImpl::Refresh";
inline constexpr wchar_t kCMenuInitializer_Initialize[] = L"CMenuInitializer::Initialize";
inline constexpr wchar_t kCMethodBase_RemoveAbortMethod[] = L"CMethodBase::RemoveAbortMethod";
inline constexpr wchar_t kCMethodBase_RunAbortMethods[] = L"CMethodBase::RunAbortMethods";
inline constexpr wchar_t kCMethodInitializer_Initialize[] = L"CMethodInitializer::Initialize";
// Here the underscores inside the class part are its own, and only the last one stands for the
// separator.
inline constexpr wchar_t kCMethod_change_protect_code_DoExecute[] = L"CMethod_change_protect_code::DoExecute";
inline constexpr wchar_t kCOnlineConsistencyService_ReadParameters[] =
    L"COnlineConsistencyService::ReadParameters";
inline constexpr wchar_t kCOnlineStateObserver_MakeTransitionDocument[] =
    L"COnlineStateObserver::MakeTransitionDocument";
inline constexpr wchar_t kCParameterInitializer_Initialize[] = L"CParameterInitializer::Initialize";
inline constexpr wchar_t kCStreamWrapper_CreateMemoryStream[] = L"CStreamWrapper::CreateMemoryStream";
inline constexpr wchar_t kCTranslator_TranslateAttributeValues[] = L"CTranslator::TranslateAttributeValues";
inline constexpr wchar_t kCUIManager_CloseAll[] = L"CUIManager::CloseAll";
inline constexpr wchar_t kCUIManager_DestroyControl[] = L"CUIManager::DestroyControl";
inline constexpr wchar_t kCUserDialog_ShowDialog[] = L"CUserDialog::ShowDialog";
inline constexpr wchar_t kCWorkerQueue_Stop[] = L"CWorkerQueue::Stop";
inline constexpr wchar_t kCXMLLoaderImpl_AddSchema[] = L"CXMLLoaderImpl::AddSchema";
inline constexpr wchar_t kCXMLLoaderImpl_CheckNamespace[] = L"CXMLLoaderImpl::CheckNamespace";
inline constexpr wchar_t kCXMLLoaderImpl_CreateDOMDocument[] = L"CXMLLoaderImpl::CreateDOMDocument";
inline constexpr wchar_t kCXMLLoaderImpl_IsValid[] = L"CXMLLoaderImpl::IsValid";
inline constexpr wchar_t kCXMLLoaderImpl_LoadFromString[] = L"CXMLLoaderImpl::LoadFromString";
inline constexpr wchar_t kCXMLLoaderImpl_Validate[] = L"CXMLLoaderImpl::Validate";
inline constexpr wchar_t kCXMLUtilities_CloneNode[] = L"CXMLUtilities::CloneNode";
inline constexpr wchar_t kCXMLUtilities_GetAttributeValue[] = L"CXMLUtilities::GetAttributeValue";
// This text is also the beginning of the next one, so filtering by prefix catches both.
inline constexpr wchar_t kCXMLUtilities_GetNodeValue[] = L"CXMLUtilities::GetNodeValue";
inline constexpr wchar_t kCXMLUtilities_GetNodeValueVariant[] = L"CXMLUtilities::GetNodeValueVariant";
inline constexpr wchar_t kCXMLUtilities_RemoveXMLAttribute[] = L"CXMLUtilities::RemoveXMLAttribute";
inline constexpr wchar_t kCXMLUtilities_RemoveXMLElement[] = L"CXMLUtilities::RemoveXMLElement";
inline constexpr wchar_t kCXMLUtilities_ReplaceXMLElement[] = L"CXMLUtilities::ReplaceXMLElement";
inline constexpr wchar_t kCXMLUtilities_SetAttributeValue[] = L"CXMLUtilities::SetAttributeValue";
// The remaining two do not start with C and so sort after the others. This one is a bare word
// without class or separator, like CEditSessions.
inline constexpr wchar_t kProtectCodeProposal[] = L"ProtectCodeProposal";
inline constexpr wchar_t kSchemaVersion_Parse[] = L"SchemaVersion::Parse";
} // namespace LocationText
