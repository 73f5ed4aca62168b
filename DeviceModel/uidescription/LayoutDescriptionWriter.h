#pragma once
// CLayoutDescriptionWriter: appends views and controls of a UI layout
// description to a document: the method pages and the edit-session pages are
// written with it. Controls go into the view added last; the group, size and
// label-line setters act on the control added last, whichever view holds it.
// The three element helpers need no writer: the ControlData builder puts the
// same ChoiceCollection, BitEnumeratorList and Validator into ControlData.
// DOM failures leave as ComError and leave what was written so far.
// Thread: one at a time, with its document. Owner: the caller, for one page;
// the document is shared with the caller.
#include <cstdint>
#include <string>

#include "platform/xml/XmlDocument.h"

class CParameterBase;

class CLayoutDescriptionWriter {
public:
    // Layout kind of AddGenericView that positions controls as given.
    static constexpr std::int32_t kDummyLayout = 1;

    explicit CLayoutDescriptionWriter(XmlDocument document);

    XmlNode AddGenericView(std::uint32_t viewId, std::int32_t layoutKind, bool fitLabels,
                           std::uint32_t helpContextId);
    XmlNode AddCaptionControl(std::uint32_t controlId, const std::wstring& label);
    // The tag is written only when it is not empty.
    XmlNode AddStaticTextControl(std::uint32_t controlId, const std::wstring& tag, const std::wstring& label);
    // stringLength only when above 0.
    XmlNode AddTextControl(std::uint32_t controlId, const std::wstring& tag, const std::wstring& label,
                           std::int32_t stringLength);
    XmlNode AddPackedAsciiControl(std::uint32_t controlId, const std::wstring& tag, const std::wstring& label,
                                  std::int32_t stringLength);
    XmlNode AddComboBoxControl(std::uint32_t controlId, const std::wstring& tag, const std::wstring& label);
    // False unless the current control is a combo box.
    bool AddChoice(const std::wstring& caption, const std::wstring& tag);
    XmlNode AddBitEnumeratedControl(std::uint32_t controlId, const std::wstring& tag,
                                    const std::wstring& label);
    // False unless the current control is a bit-enumerated control; status "ok".
    bool AddBitEnumerator(const std::wstring& label, std::uint32_t mask, const std::wstring& tooltip);
    XmlNode AddButtonControl(std::uint32_t controlId, const std::wstring& tag, const std::wstring& label);
    // False when there is no current control.
    bool SetGroupType(std::int32_t groupType);
    // Each dimension only when above 0; nothing without a current control.
    void SetOverwriteSize(std::int32_t width, std::int32_t height);
    // labelLines only when not 0; nothing without a current control.
    void SetOverwriteLabelLines(std::int32_t lineCount);
    std::wstring GetXML() const { return m_document.Xml(); }

    // Kind 1 gives "numericRange_double", every other "numericRange"; an
    // existing Validator child is reused.
    static void WriteValidator(const XmlNode& element, std::int32_t kind, const std::wstring& minimum,
                               const std::wstring& maximum);
    static void AppendChoice(const XmlNode& element, const std::wstring& caption, const std::wstring& tag);
    static void AppendBitEnumerator(const XmlNode& element, const std::wstring& label, std::uint32_t mask,
                                    const std::wstring& tooltip, const std::wstring& status);

private:
    void EnsureRootElement();
    void EnsureApplicationArea();
    // Appends the control element to the current view with controlId, label and
    // (when writeTag) tag, and makes it the current control.
    XmlNode AddControl(const wchar_t* element, std::uint32_t controlId, const std::wstring& tag,
                       const std::wstring& label, bool writeTag);
    void SetStringLength(std::int32_t stringLength);
    // The current control when its name is the given one, else an empty node.
    XmlNode CurrentControlNamed(const wchar_t* element) const;

    XmlDocument m_document;
    XmlNode m_currentView;
    XmlNode m_currentControl;
    XmlNode m_applicationArea;
    XmlNode m_root;
};

// Appends the edit control that suits a primitive parameter to the writer's
// current view: tag = parameter id, label = the override or the text of the
// parameter's label key. Other parameters and value types get nothing.
void AddParameterControl(const std::wstring& labelOverride, CParameterBase& parameter,
                         CLayoutDescriptionWriter& writer, std::uint32_t controlId);
