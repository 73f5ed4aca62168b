#pragma once
// CBuiltInUIBase: one page of a method dialogue: the MethodPage document
// (UILayoutDescription, ControlData, Response) built at construction, the
// answer that replaces it, and the answer code read from its "clicked" value.
// CBuiltInEmbedVarBase: resolves the embedded values of built-in texts:
// "%" format "{" key "}", where a decimal key indexes the built-in's id list
// (a parameter of the online data set, read under the values' lock of the
// environment) and any other key names a method-local variable; the format
// is ignored.
// Thread: built and processed on the DTM core's worker thread; ApplyResponse
// on the user interface's thread under the library's lock, which the timed
// built-ins also hold while they touch the page. Owner: the library entry
// point that built it, for one call.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DeviceModel/methods/MethodEnvironment.h"
#include "platform/xml/XmlDocument.h"

class CBuiltInLibraryBase;
class CParameterBase;
class CLayoutDescriptionWriter;
class ILocalVariableAccess;

// Decides on an entry a float parameter took, given the value it now holds:
// why the method refuses it all the same (a value a command gives another
// meaning), or empty to keep it.
using EntryCheck = std::function<std::wstring(float)>;

class CBuiltInUIBase {
public:
    enum EAnswer : std::int32_t {
        kAnswerCancel = 0,
        kAnswerOk = 1,
        kAnswerYes = 2,
        kAnswerNo = 3,
        kAnswerOther = 4
    };
    static constexpr std::int32_t kResultStored = 0;
    static constexpr std::int32_t kResultRefused = 3;
    // Every page starts from it; the DTM core's edit-action page too.
    static constexpr const wchar_t* kPageTemplate =
        L"<MethodPage>\t<UILayoutDescription/>\t<ControlData/>\t<Response/>\t</MethodPage>";

    explicit CBuiltInUIBase(std::wstring captionKey);
    virtual ~CBuiltInUIBase();
    CBuiltInUIBase(const CBuiltInUIBase&) = delete;
    CBuiltInUIBase& operator=(const CBuiltInUIBase&) = delete;

    virtual bool WaitsForAnswer() const { return true; }
    // Whether the page comes to its end with nobody answering it (a
    // countdown): the only kind a run nobody attends still shows.
    virtual bool EndsWithoutAnswer() const { return !WaitsForAnswer(); }
    // Evaluates the answer, or for the timed built-ins runs their own wait.
    virtual void Process() {}
    // On the worker, just before the page is first posted.
    virtual void BeforeShown() {}

    std::wstring GetPageText() const { return m_page.Xml(); }
    // The answer document replaces the page; throws CBaseException 526 for a
    // text that is not XML, leaving page and answer code as they were.
    void ApplyResponse(const std::wstring& answer);
    std::int32_t GetAnswerCode() const { return m_answerCode; }
    std::int32_t GetResultCode() const { return m_resultCode; }
    // Why the last answer's entry was refused; empty when it was taken or no reason is known.
    const std::wstring& GetRefusal() const { return m_refusal; }
    // The page once more, with the refused entry kept in its field, its reason
    // on the field and as a line above the buttons, to be answered again.
    void ShowRefusal();
    // The library that shows this page, for the built-ins that wait on their own.
    void SetLibrary(CBuiltInLibraryBase* library) { m_library = library; }

    static std::wstring StripLeadingLineBreak(const std::wstring& text);
    static std::int32_t LineCount(const std::wstring& text);

protected:
    // Adds view 1 with the caption control, and returns the writer for the rest.
    CLayoutDescriptionWriter BeginLayout();
    static void AddButton(CLayoutDescriptionWriter& writer, std::uint32_t controlId, bool ok);
    XmlNode ControlData() const { return m_page.SelectSingleNode(L"//ControlData"); }
    XmlNode Response() const { return m_page.SelectSingleNode(L"//Response"); }
    // Presets clicked and, when a tag is given, one Value child with tag and value.
    void PresetResponse(const wchar_t* clicked, const std::wstring* tag = nullptr,
                        const std::wstring* value = nullptr);
    // The answer's value at the path, empty when it has none.
    std::wstring AnswerValue(const wchar_t* path) const;
    // Describes the parameter into the page's ControlData, marked unmodified.
    void FillControlData(CParameterBase& parameter);
    // Stores the answer's edited value in the parameter: result 0, or 3 when refused.
    void StoreAnswer(CParameterBase& parameter);
    // Refuses the answer's entry with the reason, to be asked again.
    void RefuseAnswer(std::wstring reason);

    XmlDocument m_page;
    std::wstring m_captionKey;
    std::int32_t m_answerCode = kAnswerOther;
    std::int32_t m_resultCode = kResultRefused;
    std::wstring m_refusal;
    std::wstring m_refusedText;
    CBuiltInLibraryBase* m_library = nullptr; // not owned
};

class CBuiltInEmbedVarBase {
public:
    CBuiltInEmbedVarBase(CMethodEnvironment* environment, ILocalVariableAccess* variables,
                         std::vector<std::int32_t> ids)
        : m_environment(environment), m_variables(variables), m_ids(std::move(ids)) {}
    virtual ~CBuiltInEmbedVarBase() = default;

    // Throws invalid_message_exception for an unknown variable, an index past
    // the id list or a value that cannot be fetched; CBaseException 528 for a
    // numeric key without environment.
    std::wstring ExpandMessage(const std::wstring& text) const;
    void SetReadFromDevice(bool read) { m_readFromDevice = read; }

protected:
    std::wstring ResolveKey(const std::wstring& key) const;
    std::wstring ParameterText(std::uint32_t index) const;
    // The lock the frame's thread reads and types the values under: held for
    // the moment the page touches a value, never while it waits. CBaseException
    // 528 without environment.
    CriticalSection& ValuesLock() const ZELMAR_RETURN_CAPABILITY(m_environment->ValuesLock());

    bool m_readFromDevice = false;
    CMethodEnvironment* m_environment; // not owned
    ILocalVariableAccess* m_variables; // not owned
    std::vector<std::int32_t> m_ids;
};
