/*
 * Keeps the functions of a DTM in two places joined by the function id: the objects in m_functions
 * and their elements in the XML document. The Add methods write the element first and then
 * register the object; GetXML copies flags and labels from the objects into the document, lets the
 * callback work on it and returns the text. Calls arrive as XML that yields an id, and
 * availability is judged by the flags in the document, so an added function can be executed only
 * after a refresh has enabled it. Initialize comes first, as it stores the services and loads the
 * empty document.
 */
#include "framework/dtmdata/FunctionManager.h"

#include "framework/dtmdata/FunctionActiveX.h"
#include "framework/dtmdata/IDTMBaseCallback.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/Logger.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/Translator.h"
#include "framework/foundation/XMLElementWriter.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "platform/com/Activation.h"
#include "platform/com/ComError.h"
#include "platform/system/Mutex.h"
#include "ui/text/FdtEnumerations.h"

#include <algorithm>
#include <string_view>

namespace {
// These URIs have to equal the ones declared in the templates below; otherwise created elements
// would belong to another namespace than the elements around them.
constexpr const wchar_t* kFunctionsNamespace = L"x-schema:DTMFunctionsSchema.xml";
constexpr const wchar_t* kApplicationIdNamespace = L"x-schema:FDTApplicationIdSchema.xml";
constexpr const wchar_t* kFunctionCallNamespace = L"x-schema:DTMFunctionCallSchema.xml";
constexpr const wchar_t* kOperationPhaseNamespace = L"x-schema:FDTOperationPhaseSchema.xml";

// The Functions element starts empty; WriteFunctionElement finds it by name and puts the function
// elements below it.
constexpr const wchar_t* kFunctionsTemplate =
    L"<FDT xmlns='x-schema:DTMFunctionsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
    L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml' >\t<Functions label='---' fdt:name='' help=''>\t"
    L"</Functions></FDT>";

// The two empty attributes are filled by BuildFunctionCall, which also adds the application id
// element when there is one.
constexpr const wchar_t* kFunctionCallTemplate =
    L"<?xml version='1.0'?>\t\t <FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
    L"xmlns:func='x-schema:DTMFunctionsSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml' "
    L"xmlns:ops='x-schema:FDTOperationPhaseSchema.xml' >\t\t <FDTFunctionCall func:functionId='' "
    L"ops:operationPhase='' />\t\t </FDT>";

// The status attributes every builder writes, all "0" until the first update.
constexpr const wchar_t* kStatusAttributes[] = {L"toggle", L"checked", L"hidden", L"enabled", L"separator"};

std::wstring ElementsOfFunction(std::int32_t functionId) {
    return L"//*[@functionId='" + std::to_wstring(functionId) + L"']";
}

const wchar_t* Flag(bool value) {
    return value ? L"1" : L"0";
}

// Sets the attribute the query selects below the element, when it exists.
void SetExistingFlag(const XmlNode& element, const wchar_t* query, bool value) {
    // An element that lacks the attribute stays without it; nothing is created here.
    if (CXMLUtilities::NodeExists(element, query))
        CXMLUtilities::SetNodeValue(element, query, Flag(value));
}

// Only the exact text 1 counts as set; a text such as true does not.
bool AttributeIsOne(const XmlNode& element, const wchar_t* query) {
    return CXMLUtilities::GetNodeValue(element, query, false) == L"1";
}

// Blanks, a sign and decimal digits: the number conversion alone would round
// "2.6" or "0.3e1" to the id of another function.
bool IsWholeNumberText(std::wstring_view text) {
    constexpr std::wstring_view kBlanks = L" \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::wstring_view::npos)
        return false;
    // A last non-blank character exists, since a first one was found. The text " +12 " becomes +12
    // here and 12 after the sign is removed.
    text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    if (text.front() == L'+' || text.front() == L'-')
        text.remove_prefix(1);
    // A sign alone leaves an empty text and is refused. Only one sign was removed, so --3 still
    // holds a minus and fails the digit test.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}
} // namespace

CFunctionManagerImpl::~CFunctionManagerImpl() {
    RemoveAllFunctions();
}

// The status has to be stored before functions are registered, because RegisterFunction hands the
// pointer to each function once. Functions registered earlier are dropped by the Reset at the end.
void CFunctionManagerImpl::Initialize(IDTMStatus* status, IDTMNotification* notification,
                                      IUIManagerServices* uiManager, IDTMBaseCallback* callback) {
    m_status = status;
    m_notification = notification;
    m_uiManager = uiManager;
    m_callback = callback;
    Reset();
}

void CFunctionManagerImpl::Reset() {
    m_functions.clear();
    m_document = GetXMLLoader().LoadFromString(kFunctionsTemplate, false, GetNullNamespaceManager());
}

// Unlike Reset this leaves no document, so the Add methods and GetXML throw kClassNotInitialized
// until Reset or a template load supplies one.
void CFunctionManagerImpl::RemoveAllFunctions() {
    m_functions.clear();
    m_document.reset();
}

// The manager keeps ownership: the pointer is valid until Reset or RemoveAllFunctions clears the
// map. An unknown id gives null.
IFunction* CFunctionManagerImpl::FindFunction(std::int32_t functionId) const {
    const auto found = m_functions.find(functionId);
    return found == m_functions.end() ? nullptr : found->second.get();
}

// Registers only the object and writes no element. A function registered directly shows in the XML
// only if the document has an element with its functionId, for example from a loaded template.
void CFunctionManagerImpl::RegisterFunction(std::unique_ptr<IFunction> function) {
    if (!function)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kInvalidArgument, L"");
    const std::int32_t id = function->GetId();
    RequireNewId(id, L"CFunctionManagerImpl::RegisterFunction");
    // SetDTMStatus belongs to CFunctionBase, so another implementation of IFunction is registered
    // without receiving the status.
    if (auto* base = dynamic_cast<CFunctionBase*>(function.get()))
        base->SetDTMStatus(m_status);
    m_functions.emplace(id, std::move(function));
}

// Looks at registered objects, not at the document: an id that occurs only in a loaded template
// counts as new, so the object for that element can still be added.
void CFunctionManagerImpl::RequireNewId(std::int32_t functionId, const wchar_t* operation) const {
    if (FindFunction(functionId))
        throw CBaseException(ZELMAR_LOCATION(operation), ErrorCode::kInvalidKey, L"");
}

// Attributes in the order the frame's schema lists them.
void CFunctionManagerImpl::WriteFunctionElement(const FunctionElement& element, const wchar_t* operation) {
    if (!m_document)
        throw CBaseException(ZELMAR_LOCATION(operation), ErrorCode::kClassNotInitialized, L"");
    const XmlNode functions = m_document->SelectSingleNode(L"//Functions");
    if (!functions)
        throw CBaseException(ZELMAR_LOCATION(operation), ErrorCode::kXmlElementNotFound, L"//Functions");
    const std::wstring id = std::to_wstring(element.functionId);
    // The writer nests: Status is opened inside the function element, and closing it returns
    // there, so that ApplicationId becomes a sibling of Status and not its child.
    CXMLElementWriter writer(*m_document, functions);
    writer.AddElementNS(element.name, kFunctionsNamespace);
    writer.SetAttribute(L"fdt:name", Variant(id));
    writer.SetAttribute(L"help", Variant(L""));
    // The application id alone decides the form. Id 5, printable, without user interface and with
    // application id 0 gets printable 1, an empty label, hasGUI 0 and no resizable. With another
    // application id it would get printableStandardFunction 1 and none of the other three, so
    // UpdateFunctionStatus finds no label to fill.
    if (element.applicationId != 0) {
        writer.SetAttribute(L"printableStandardFunction", Variant(Flag(element.printable)));
    } else {
        writer.SetAttribute(L"printable", Variant(Flag(element.printable)));
        writer.SetAttribute(L"label", Variant(L""));
        writer.SetAttribute(L"hasGUI", Variant(Flag(element.hasGui)));
        if (element.hasGui)
            writer.SetAttribute(L"resizable", Variant(L"1"));
    }
    writer.SetAttribute(L"functionId", Variant(id));
    // With enabled at 0, CheckFunctionAvailable refuses the new function until
    // UpdateFunctionStatus or the callback sets the flag.
    writer.AddElementNS(L"Status", kFunctionsNamespace);
    for (const wchar_t* attribute : kStatusAttributes)
        writer.SetAttribute(attribute, Variant(L"0"));
    writer.CloseElement();
    if (element.applicationId != 0) {
        writer.AddElementNS(L"appId:ApplicationId", kApplicationIdNamespace);
        writer.SetAttribute(L"applicationId", Variant(ApplicationIdToString(element.applicationId)));
        writer.CloseElement();
    }
}

// The name is a character pointer, so it is compared as text; comparing the pointers would depend
// on where the literals are stored.
bool CFunctionManagerImpl::FunctionElement::operator==(const FunctionElement& other) const {
    return std::wstring_view(name) == other.name && functionId == other.functionId &&
           printable == other.printable && hasGui == other.hasGui && applicationId == other.applicationId;
}

// The last document written by AddFunctions, with what it started from.
struct CFunctionManagerImpl::KeptDocument {
    // One instance serves all managers of the process, so the fields below may be touched only
    // while this is held.
    Mutex lock;
    std::wstring before ZELMAR_GUARDED_BY(lock);
    std::wstring selection ZELMAR_GUARDED_BY(lock);
    std::vector<FunctionElement> elements ZELMAR_GUARDED_BY(lock);
    // Never handed out: managers get copies.
    std::optional<XmlDocument> written ZELMAR_GUARDED_BY(lock);
};

namespace {
// A document of its own with the content of one and the settings of another.
XmlDocument CopyDocument(const XmlDocument& content, const XmlDocument& settings) {
    // The copy shares no nodes with its source: ImportNode clones the root element with everything
    // below it. The selection namespaces are carried over too, so that queries with prefixes work
    // on the copy as on the original. Nodes outside the root element are not copied.
    XmlDocument copy;
    copy.SetResolveExternals(settings.ResolveExternals());
    copy.SetValidateOnParse(settings.ValidateOnParse());
    copy.SetSchemas(settings.Schemas());
    copy.SetSelectionNamespaces(settings.SelectionNamespaces());
    copy.AppendChild(copy.ImportNode(content.DocumentElement(), true));
    return copy;
}
} // namespace

// Reuses the last result when the starting text, the selection namespaces and the element list are
// all equal, since these determine what gets written. Two managers that add the same functions to
// a fresh template write the elements once; the second gets a copy. Any difference takes the long
// way and replaces the kept result.
void CFunctionManagerImpl::WriteFunctionElements(const std::vector<FunctionElement>& elements,
                                                 const wchar_t* operation) {
    if (!m_document)
        throw CBaseException(ZELMAR_LOCATION(operation), ErrorCode::kClassNotInitialized, L"");
    static KeptDocument kept;
    // Taken before anything is written, because the kept result is looked up by the state it
    // started from.
    const std::wstring before = m_document->Xml();
    const std::wstring selection = m_document->SelectionNamespaces();
    {
        MutexLock guard(kept.lock);
        if (kept.written && kept.before == before && kept.selection == selection &&
            kept.elements == elements) {
            // A copy of its own: a change in one DTM's document never shows in another's.
            m_document = CopyDocument(*kept.written, *m_document);
            return;
        }
    }
    // The lock is not held while writing. Two threads that both find no match each fill their own
    // document, and the later one to finish replaces the kept result.
    for (const FunctionElement& element : elements)
        WriteFunctionElement(element, operation);
    // A separate copy is kept because m_document goes on changing: each status update writes flags
    // into it, and these must not reach the kept result. It is made before the lock is taken,
    // which keeps the locked section short.
    XmlDocument written = CopyDocument(*m_document, *m_document);
    MutexLock guard(kept.lock);
    kept.before = before;
    kept.selection = selection;
    kept.elements = elements;
    kept.written = std::move(written);
}

// All ids are checked before anything is written, so a duplicate leaves both document and map
// unchanged.
void CFunctionManagerImpl::AddFunctions(std::span<const FunctionSpec> functions) {
    constexpr const wchar_t* kMethod = L"CFunctionManagerImpl::AddFunctions";
    std::vector<FunctionElement> elements;
    for (const FunctionSpec& function : functions) {
        RequireNewId(function.functionId, kMethod);
        // RequireNewId sees only registered functions, and none of this batch is registered yet.
        // With ids 1, 2, 1 the third entry is caught here.
        for (const FunctionElement& earlier : elements)
            if (earlier.functionId == function.functionId)
                throw CBaseException(ZELMAR_LOCATION(kMethod), ErrorCode::kInvalidKey, L"");
        // The user interface flag is always true, because the loop below creates a
        // CFunctionActiveX for every entry.
        elements.push_back(
            function.applicationId != 0
                ? FunctionElement{L"StandardFunction", function.functionId, function.printable, true,
                                  function.applicationId}
                : FunctionElement{L"Function", function.functionId, function.printable, true, 0});
    }
    WriteFunctionElements(elements, kMethod);
    for (const FunctionSpec& function : functions) {
        const std::wstring label = function.labelKey ? function.labelKey : L"";
        // The label pointer is used only during this call, as SetLabel stores its own copy. A
        // standard function passes null, so HasLabel stays false for it.
        RegisterBuilt(std::make_unique<CFunctionActiveX>(function.functionId, function.progId, m_uiManager),
                      function.availability, function.applicationId != 0 ? nullptr : &label);
    }
}

// Without a label key the function keeps HasLabel false, and a refresh leaves the label in the
// document alone.
IFunction& CFunctionManagerImpl::RegisterBuilt(std::unique_ptr<CFunctionBase> function,
                                               EFunctionAvailability availability,
                                               const std::wstring* labelKey) {
    // Taken before ownership moves into the map. The object itself stays where it is, so the
    // reference remains valid after registration; if registration throws, the object is destroyed
    // and the reference is not used again.
    CFunctionBase& built = *function;
    RegisterFunction(std::move(function));
    built.SetAvailability(availability);
    if (labelKey)
        built.SetLabel(*labelKey);
    return built;
}

IFunction& CFunctionManagerImpl::AddFunction(std::int32_t functionId, const std::wstring& labelKey,
                                             EFunctionAvailability availability, bool printable) {
    // RegisterFunction makes the same test, but only after the element has been written; without
    // this line a duplicate id would leave a second element in the document.
    RequireNewId(functionId, L"CFunctionManagerImpl::AddFunction");
    WriteFunctionElement({L"Function", functionId, printable, false, 0},
                         L"CFunctionManagerImpl::AddFunction");
    // A plain CFunctionBase is neither a user interface nor a command, so ExecuteFunction passes
    // its id to the callback.
    return RegisterBuilt(std::make_unique<CFunctionBase>(functionId), availability, &labelKey);
}

IFunction& CFunctionManagerImpl::AddActiveXFunction(std::int32_t functionId, const std::wstring& labelKey,
                                                    const std::wstring& progId,
                                                    EFunctionAvailability availability, bool printable) {
    RequireNewId(functionId, L"CFunctionManagerImpl::AddActiveXFunction");
    WriteFunctionElement({L"Function", functionId, printable, true, 0},
                         L"CFunctionManagerImpl::AddActiveXFunction");
    // The ProgID is held by the object alone and is not written to the document; FindActiveXProgId
    // and FindActiveXClassId read it from there.
    return RegisterBuilt(std::make_unique<CFunctionActiveX>(functionId, progId, m_uiManager), availability,
                         &labelKey);
}

IFunction& CFunctionManagerImpl::AddStandardFunction(std::int32_t functionId, std::int32_t applicationId,
                                                     const std::wstring& progId,
                                                     EFunctionAvailability availability, bool printable) {
    RequireNewId(functionId, L"CFunctionManagerImpl::AddStandardFunction");
    // A standard function without application id would be written as a plain one.
    if (applicationId == 0)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kInvalidArgument, L"application id 0");
    WriteFunctionElement({L"StandardFunction", functionId, printable, true, applicationId},
                         L"CFunctionManagerImpl::AddStandardFunction");
    return RegisterBuilt(std::make_unique<CFunctionActiveX>(functionId, progId, m_uiManager), availability,
                         nullptr);
}

// The text is loaded without validation, so the namespace check is what turns away a document of
// another kind.
std::int32_t CFunctionManagerImpl::GetOperationPhase(const std::wstring& operationState) {
    try {
        const XmlDocument document =
            GetXMLLoader().LoadFromString(operationState, false, GetFdtNamespaceManager());
        GetXMLLoader().CheckNamespace(document, kOperationPhaseNamespace);
        // CFunctionBase treats phase 0 as matching every function.
        std::int32_t phase = 0;
        StringToOperationPhase(CXMLUtilities::GetNodeValue(document.Node(), L"//@operationPhase", false),
                               phase);
        return phase;
    }
    ZELMAR_CATCH_AND_RETHROW(L"CFunctionManagerImpl::GetOperationPhase")
}

void CFunctionManagerImpl::UpdateFunctionStatus(std::int32_t operationPhase) {
    if (!m_document)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized, L"");
    // Only elements with a registered function are refreshed; others keep the flags they have.
    // Several elements with the same id all get the same values.
    for (const auto& [id, function] : m_functions) {
        for (const XmlNode& element : m_document->SelectNodes(ElementsOfFunction(id))) {
            SetExistingFlag(element, L"Status/@enabled", function->IsEnabled(operationPhase));
            SetExistingFlag(element, L"Status/@visible", function->IsVisible(operationPhase));
            SetExistingFlag(element, L"Status/@checked", function->IsChecked(operationPhase));
            // A label is written only if the function has a key and the element carries the
            // attribute, so a template's own label survives for functions without a key.
            if (function->HasLabel() && CXMLUtilities::NodeExists(element, L"./@label"))
                CXMLUtilities::SetNodeValue(element, L"./@label", function->GetLabel());
        }
    }
}

std::wstring CFunctionManagerImpl::GetXML(const std::wstring& operationState) {
    try {
        if (!m_document)
            throw CBaseException(ZELMAR_LOCATION(LocationText::kCFunctionManagerImpl_GetXML),
                                 ErrorCode::kClassNotInitialized, L"");
        // Read before the refresh, so an unreadable operation state throws while the flags are
        // still as they were.
        const std::int32_t phase = GetOperationPhase(operationState);
        UpdateFunctionStatus(phase);
        // Runs after the refresh, so what the callback sets overrides the functions' own answers.
        // It works on the manager's document and not on a copy, so CheckFunctionAvailable sees its
        // changes too.
        if (m_callback)
            m_callback->Callback_UpdateFunctions(*m_document, phase);
        return m_document->Xml();
    }
    ZELMAR_CATCH_AND_RETHROW(L"CFunctionManagerImpl::GetXML")
}

// Replaces the document but keeps the registered functions, which are matched to the new elements
// by functionId at the next refresh. Until then the template's own flags apply.
void CFunctionManagerImpl::LoadTemplate(const std::wstring& xml) {
    try {
        m_document = GetXMLLoader().LoadFromString(xml, false, GetFdtNamespaceManager());
        Translate();
    }
    ZELMAR_CATCH_AND_RETHROW(L"CFunctionManagerImpl::LoadTemplate")
}

void CFunctionManagerImpl::LoadTemplateFromFile(const std::wstring& path) {
    try {
        m_document = GetXMLLoader().LoadFromFile(path, false, GetFdtNamespaceManager());
        Translate();
    }
    ZELMAR_CATCH_AND_RETHROW(L"CFunctionManagerImpl::LoadTemplateFromFile")
}

// Changes the attribute values in the document itself and does nothing when there is none.
void CFunctionManagerImpl::Translate() {
    try {
        if (m_document)
            CTranslator().TranslateAttributeValues(m_document->Node());
    }
    ZELMAR_CATCH_AND_RETHROW(L"CFunctionManagerImpl::Translate")
}

// Judges by the document, not by the function object, so the answer is as old as the last refresh.
// An exception during the lookup is logged and leaves available at false; the caller then gets
// kFunctionNotFound, just as for an unknown id.
void CFunctionManagerImpl::CheckFunctionAvailable(std::int32_t functionId, bool forPrinting) {
    bool available = false;
    try {
        const XmlNode element =
            m_document ? m_document->SelectSingleNode(ElementsOfFunction(functionId)) : XmlNode();
        if (element) {
            // Printing asks only for the printable flag, so a function that is disabled at the
            // moment still passes. Two names are tried because plain and standard functions carry
            // the flag under different attributes.
            available = forPrinting ? AttributeIsOne(element, L"./@printable") ||
                                          AttributeIsOne(element, L"./@printableStandardFunction")
                                    : AttributeIsOne(element, L"./Status/@enabled");
        }
    }
    ZELMAR_CATCH_AND_LOG(L"CFunctionManagerImpl::CheckFunctionAvailable", L"")
    if (!available)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCFunctionManagerImpl_CheckFunctionAvailable),
                             ErrorCode::kFunctionNotFound, std::to_wstring(functionId));
}

// Unlike the operation state, the function call is loaded with validation requested.
std::int32_t CFunctionManagerImpl::GetFunctionId(const std::wstring& functionCall) const {
    try {
        const XmlDocument document =
            GetXMLLoader().LoadFromString(functionCall, true, GetFdtNamespaceManager());
        GetXMLLoader().CheckNamespace(document, kFunctionCallNamespace);
        const XmlNode attribute = document.SelectSingleNode(L"//@func:functionId");
        // A call without the attribute gives 0, which the callers look up like any other id.
        if (!attribute)
            return 0;
        const std::wstring text = attribute.Text();
        if (!IsWholeNumberText(text))
            ThrowIfFailed(DISP_E_TYPEMISMATCH, L"func:functionId");
        // The digit test sets no limit on length: 99999999999 passes it, but does not fit 32 bits,
        // so ChangeType fails and the call throws. lVal may be read only after the change to VT_I4
        // has succeeded.
        Variant id(text);
        ThrowIfFailed(id.ChangeType(VT_I4), L"func:functionId");
        return id.lVal;
    }
    ZELMAR_CATCH_AND_RETHROW(L"CFunctionManagerImpl::GetFunctionId")
}

// Checks no availability, so the ProgID of a disabled user interface can still be found. The
// result is null when the id has no registered function.
IFunction* CFunctionManagerImpl::FindFunctionForCall(const std::wstring& functionCall) const {
    return FindFunction(GetFunctionId(functionCall));
}

// A call ends in one of three ways: a user interface is refused, a command runs itself, and
// anything else goes to the callback.
void CFunctionManagerImpl::ExecuteFunction(const std::wstring& invokeId, const std::wstring& functionCall) {
    try {
        const std::int32_t id = GetFunctionId(functionCall);
        CheckFunctionAvailable(id, false);
        // May be null, as an element from a template can be enabled without a registered object.
        // Both casts below then give null and the callback receives the id.
        IFunction* function = FindFunction(id);
        // User interfaces are opened by the frame, never executed here.
        if (dynamic_cast<IFunctionActiveXInfo*>(function))
            throw CBaseException(ZELMAR_LOCATION(LocationText::kCFunctionManagerImpl_ExecuteFunction),
                                 ErrorCode::kFunctionNotFound,
                                 std::to_wstring(id) + L" (is user interface!)");
        // This test has to follow the one for user interfaces, since CFunctionActiveX is a command
        // as well. A command receives the notification and reports its own end, hence the return
        // without a signal.
        if (auto* command = dynamic_cast<IFunctionCommand*>(function)) {
            command->Execute(invokeId, m_notification);
            return;
        }
        // These values stand when there is no callback, so the frame is told at once that the
        // function finished without success. A callback that sets pending gets no signal from
        // here.
        bool result = false;
        bool pending = false;
        CBaseException hookFailure;
        if (m_callback) {
            try {
                std::wstring resultText;
                result = m_callback->Callback_ExecuteFunction(id, invokeId, resultText, pending);
            }
            ZELMAR_CATCH_AND_STORE(L"CFunctionManagerImpl::ExecuteFunction", hookFailure)
        }
        // The frame hears of the end even when the hook failed.
        if (!pending && m_notification)
            m_notification->SignalFunctionFinished(invokeId, result);
        // Thrown only after the signal above; thrown earlier, it would skip the notification.
        if (hookFailure.HasError())
            throw hookFailure;
    }
    ZELMAR_CATCH_AND_RETHROW(L"CFunctionManagerImpl::ExecuteFunction")
}

std::wstring CFunctionManagerImpl::ProgIdOf(const std::wstring& functionCall,
                                            const wchar_t* operation) const {
    // The cast gives null both for an unknown id and for a function that is no user interface, so
    // both end in the same exception.
    const auto* userInterface = dynamic_cast<const IFunctionActiveXInfo*>(FindFunctionForCall(functionCall));
    if (!userInterface)
        throw CBaseException(ZELMAR_LOCATION(operation), ErrorCode::kFunctionNotFound, functionCall);
    return userInterface->GetProgId();
}

std::wstring CFunctionManagerImpl::FindActiveXProgId(const std::wstring& functionCall) {
    return ProgIdOf(functionCall, L"CFunctionManagerImpl::FindActiveXProgId");
}

std::wstring CFunctionManagerImpl::FindActiveXClassId(const std::wstring& functionCall) {
    const std::wstring progId = ProgIdOf(functionCall, L"CFunctionManagerImpl::FindActiveXClassId");
    CLSID classId{};
    if (FAILED(CLSIDFromProgID(progId.c_str(), &classId)))
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCFunctionManagerImpl_FindActiveXClassId),
                             ErrorCode::kInvalidActiveXProgId, progId);
    const std::wstring text = StringFromCLSID(classId);
    // The text form of a CLSID has 38 characters including its braces; starting at 1 and taking 36
    // leaves the bare id.
    return text.substr(1, text.size() - 2);
}

// With check false the id is not looked up at all, so a call can be built for a function that is
// disabled or not registered.
std::wstring CFunctionManagerImpl::CreateFunctionCall(std::int32_t functionId, bool check,
                                                      std::int32_t operationPhase,
                                                      std::int32_t applicationId) {
    if (check)
        CheckFunctionAvailable(functionId, false);
    return BuildFunctionCall(functionId, operationPhase, applicationId);
}

// Differs from CreateFunctionCall only in the test, which asks for the printable flag instead of
// the enabled one.
std::wstring CFunctionManagerImpl::CreatePrintFunctionCall(std::int32_t functionId, bool check,
                                                           std::int32_t operationPhase,
                                                           std::int32_t applicationId) {
    if (check)
        CheckFunctionAvailable(functionId, true);
    return BuildFunctionCall(functionId, operationPhase, applicationId);
}

// Each call starts from a fresh copy of the template and leaves the manager's own document alone.
// Function id 5 with application id 0 gives an FDTFunctionCall with func:functionId 5 and no child
// element; another application id adds one appId:ApplicationId child.
std::wstring CFunctionManagerImpl::BuildFunctionCall(std::int32_t functionId, std::int32_t operationPhase,
                                                     std::int32_t applicationId) {
    const XmlDocument document =
        GetXMLLoader().LoadFromString(kFunctionCallTemplate, false, GetNullNamespaceManager());
    const XmlNode call = document.SelectSingleNode(L"//FDTFunctionCall");
    CXMLUtilities::SetAttributeValue(call, L".", L"func:functionId", std::to_wstring(functionId));
    CXMLUtilities::SetAttributeValue(call, L".", L"ops:operationPhase",
                                     OperationPhaseToString(operationPhase));
    if (applicationId != 0) {
        const XmlNode application = document.CreateElementNs(L"appId:ApplicationId", kApplicationIdNamespace);
        application.SetAttribute(L"applicationId", ApplicationIdToString(applicationId));
        call.AppendChild(application);
    }
    return document.Xml();
}
