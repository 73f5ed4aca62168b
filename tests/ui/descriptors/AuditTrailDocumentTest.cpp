// The audit-trail event and user-documentation documents, compared as text.
#include "ui/descriptors/AuditTrailDocument.h"
#include "ui/descriptors/UserDocumentation.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(AuditTrailDocument, EachKindIsBuiltFromItsTemplate) {
    struct Case {
        const char* name;
        std::function<void(CAuditTrailDocument&)> build;
        std::wstring expected;
    };
    // Each case fills a fresh document, and the whole serialized text is compared, so attribute
    // order and element order count as well. A document that was never initialized gives an empty
    // text.
    const Case cases[] = {
        {"nothing", [](CAuditTrailDocument&) {}, L""},
        {"function",
         [](CAuditTrailDocument& e) {
             // A function event takes the descriptor, but the unit and the device status leave no
             // trace in its XML.
             e.InitFunctionEvent(L"Zero trim");
             e.SetDescriptor(L"Method");
             e.SetVariableUnit(true, L"bar");
             e.AddDeviceStatusInformation(L"ignored");
         },
         L"<?xml version=\"1.0\"?>\n<FDT xmlns=\"x-schema:DTMAuditTrailSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
         L"<AuditTrailEvent fdt:descriptor=\"Method\"><AuditTrailFunctionEvent fdt:display=\"Zero trim\"/>"
         L"</AuditTrailEvent></FDT>"},
        {"variable",
         [](CAuditTrailDocument& e) {
             // The flag selects the side: true writes to ChangedFrom, false to ChangedTo. Element
             // order does not follow call order: the status entries are added first but come out
             // last, and both units are gathered in one Unit element ahead of the range. Status
             // code 7 has no text, so its attribute stays empty.
             e.InitVariableEvent(L"Damping", L"0.4", L"0.8");
             e.SetVariableDescriptor(L"Output");
             e.AddVariableStatusInformation(false, L"first");
             e.AddVariableStatusInformation(false, L"second");
             e.SetVariableUnit(false, L"s");
             e.AddVariableRange(false, L"0", L"60");
             e.SetVariableUnit(false, L"ms");
             e.SetVariableStatusFlag(true, 1);
             e.SetVariableStatusFlag(false, 7);
             e.AddDeviceStatusInformation(L"ignored");
         },
         L"<?xml version=\"1.0\"?>\n<FDT xmlns=\"x-schema:DTMAuditTrailSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
         L"<AuditTrailEvent><AuditTrailVariableEvent fdt:name=\"Damping\" fdt:descriptor=\"Output\"><ChangedFrom>"
         L"<AuditTrailVariable fdt:display=\"0.4\" fdt:statusFlag=\"warning\"/></ChangedFrom><ChangedTo>"
         L"<AuditTrailVariable fdt:display=\"0.8\" fdt:statusFlag=\"\"><fdt:Unit><fdt:EnumeratorVariable><fdt:Variable>"
         L"<fdt:EnumeratorEntry index=\"1\" name=\"s\"/></fdt:Variable></fdt:EnumeratorVariable><fdt:EnumeratorVariable>"
         L"<fdt:Variable><fdt:EnumeratorEntry index=\"1\" name=\"ms\"/></fdt:Variable></fdt:EnumeratorVariable></fdt:Unit>"
         L"<fdt:Ranges><fdt:Range><fdt:LowerRange><fdt:NumberData number=\"0\"/></fdt:LowerRange><fdt:UpperRange>"
         L"<fdt:NumberData number=\"60\"/></fdt:UpperRange></fdt:Range></fdt:Ranges><fdt:StatusInformation>"
         L"<fdt:EnumeratorEntry index=\"0\" name=\"first\"/><fdt:EnumeratorEntry index=\"1\" name=\"second\"/>"
         L"</fdt:StatusInformation></AuditTrailVariable></ChangedTo></AuditTrailVariableEvent></AuditTrailEvent></FDT>"},
        {"device status",
         [](CAuditTrailDocument& e) {
             // Device status entries are numbered from 1, whereas those of a variable start at 0.
             // Status information meant for a variable is dropped here.
             e.InitDeviceStatusEvent(2);
             e.AddDeviceStatusInformation(L"Sensor");
             e.AddDeviceStatusInformation(L"Loop");
             e.AddVariableStatusInformation(true, L"ignored");
         },
         L"<?xml version=\"1.0\"?>\n<FDT xmlns=\"x-schema:DTMAuditTrailSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
         L"<AuditTrailEvent><AuditTrailDeviceStatusEvent fdt:statusFlag=\"error\"><fdt:StatusInformation>"
         L"<fdt:EnumeratorEntry index=\"1\" name=\"Sensor\"/><fdt:EnumeratorEntry index=\"2\" name=\"Loop\"/>"
         L"</fdt:StatusInformation></AuditTrailDeviceStatusEvent></AuditTrailEvent></FDT>"},
    };
    for (const Case& c : cases) {
        CAuditTrailDocument event;
        c.build(event);
        EXPECT_EQ(event.GetXML(), c.expected) << c.name;
    }
}

TEST(AuditTrailDocument, ALoadedDocumentGivesItsKindAndOneWithoutEventKeepsIt) {
    CAuditTrailDocument event;
    event.InitDeviceStatusEvent(0);
    const std::wstring status = event.GetXML();
    // Starting another event replaces the device status document, so the kind reported after the
    // load below can only come from the loaded text.
    event.InitVariableEvent(L"a", L"1", L"2");
    EXPECT_EQ(event.GetEventKind(), CAuditTrailDocument::eVariableEvent);
    event.LoadFromXML(status);
    EXPECT_EQ(event.GetEventKind(), CAuditTrailDocument::eDeviceStatusEvent);
    event.LoadFromXML(L"<FDT><AuditTrailEvent/></FDT>");
    EXPECT_EQ(event.GetEventKind(), CAuditTrailDocument::eDeviceStatusEvent);
    // The kind is still device status, but the loaded document has no such element to hold the
    // entry, so its XML stays as it was.
    event.AddDeviceStatusInformation(L"kept kind");
    EXPECT_EQ(event.GetXML(), L"<FDT><AuditTrailEvent/></FDT>");
    // The unclosed elements make the text malformed. The load then drops the previous document,
    // and the descriptor set afterwards has nothing to go into.
    event.LoadFromXML(L"<FDT><AuditTrailEvent>");
    EXPECT_EQ(event.GetXML(), L"");
    event.SetDescriptor(L"no document");
    EXPECT_EQ(event.GetXML(), L"");
    // Codes 0 to 3 have a text; the neighbours on both sides, -1 and 4, give an empty one.
    const std::pair<LONG, const wchar_t*> flags[] = {{0, L"ok"}, {1, L"warning"}, {2, L"error"},
                                                      {3, L"invalid"}, {4, L""}, {-1, L""}};
    for (const auto& [code, text] : flags)
        EXPECT_EQ(CAuditTrailDocument::StatusFlagText(code), text) << code;
}

TEST(UserDocumentation, TheDocumentCarriesTheFunctionIdAndTheText) {
    CUserDocumentation documentation;
    // Before anything is set, the document is already complete, with function id 0 and no text.
    // Its attribute is in single quotes here, and in double quotes once values have been set.
    EXPECT_EQ(documentation.GetXML(), L"<UserDocumentation functionId='0'><DocumentationData/></UserDocumentation>");
    // The markup characters in the text must come out escaped, so that they remain text and do not
    // become elements. The negative id is kept with its sign.
    documentation.Set(-12, L"Zero trim <done> & checked");
    EXPECT_EQ(documentation.GetXML(), L"<UserDocumentation functionId=\"-12\"><DocumentationData>Zero trim &lt;done&gt; "
                                      L"&amp; checked</DocumentationData></UserDocumentation>");
}

} // namespace
