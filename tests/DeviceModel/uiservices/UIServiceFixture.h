/*
 * Provides two data sets with identical parameters, registered under ids 1 and 2, so a test can
 * tell by a parameter's address which set answered. Parameters and methods carry language keys as
 * labels, and SetUp loads the texts for them into the global language support before each test.
 * The stub methods do nothing when executed and exist for their names, labels and options. Parse
 * and Attribute let tests read the resulting documents without checking each node first.
 */
#pragma once
// A small device description for the UI-service tests: the offline (id 1)
// and online (id 2) data sets with one parameter of each kind the user
// interfaces show, two device methods, an audit service that records what it
// caches, and the language texts the documents resolve.
#include "DeviceModel/ParameterSetFixture.h"
#include "DeviceModel/methods/IMethod.h"
#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/LookupService.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/StringParameter.h"
#include "DeviceModel/services/IAuditService.h"
#include "DeviceModel/services/Parameters.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test {

// Parameter ids of the test description.
enum : std::int32_t {
    kPressure = 1, // float, range -1 .. 2.5, unit "bar", pre-edit method 9
    kCount = 2,    // unsigned 16-bit, natural range only
    kUnit = 3,     // enumeration: 7 bar, 12 kPa
    kStatus = 4,   // 16-bit bit enumeration
    kTag = 5,      // ASCII, 8 characters
    kHidden = 6,   // float, not visible
    kWide = 7,     // 40-bit unsigned: no control
    kGroup = 8,    // collection
    kSpan = 9,     // float with two ranges
    kLeds = 10,    // 8-bit bit enumeration shown as LEDs
};

// A device method as the operations object hands it out.
class StubMethod : public IMethod {
public:
    // Label and help are language keys, not display texts: zero_trim holds "zero_Label", which
    // appears as "Zero trim" in the documents.
    StubMethod(std::wstring name, std::wstring label, std::wstring help, bool option)
        : m_name(std::move(name)), m_label(std::move(label)), m_help(std::move(help)), m_option(option) {}
    std::wstring Execute(const std::wstring&, const std::wstring&, IMethod*) override { return L""; }
    void Cancel() override {}
    IMethod* GetParent() const override { return nullptr; }
    IMethod* GetRunningAbortMethod() const override { return nullptr; }
    void HandleResponse(const std::wstring&) override {}
    std::int32_t GetId() const override { return 0; }
    std::wstring GetName() const override { return m_name; }
    std::wstring GetLabel() const override { return m_label; }
    void SetLabel(const std::wstring& key) override { m_label = key; }
    std::wstring GetHelp() const override { return m_help; }
    void SetHelp(const std::wstring& key) override { m_help = key; }
    std::int32_t AddAbortMethod(IMethod*) override { return 0; }
    bool HasAbortMethods() const override { return false; }
    bool GetOption() const override { return m_option; }
    void SetOption(bool option) override { m_option = option; }
    std::wstring GetCaller() const override { return L""; }
    bool IsAbortMethodRun() const override { return false; }
    void SetAbortMethodRun(bool) override {}

private:
    std::wstring m_name;
    std::wstring m_label;
    std::wstring m_help;
    bool m_option;
};

// Finds methods by name as the real runner does: an unknown name throws.
class MethodOperations : public RecordingOperations {
public:
    MethodOperations() {
        // The two methods differ in their option: true here, false for loop_test.
        methods.emplace(L"zero_trim", std::make_unique<StubMethod>(L"zero_trim", L"zero_Label", L"", true));
        methods.emplace(L"loop_test",
                        std::make_unique<StubMethod>(L"loop_test", L"loop_Label", L"loop_Help", false));
    }
    IMethod* GetMethodByName(const std::wstring& name) override {
        const auto found = methods.find(name);
        if (found == methods.end())
            throw CBaseException(L"MethodOperations::GetMethodByName", L"no id for name", L"");
        // The map keeps ownership; the pointer stays valid as long as the entry does.
        return found->second.get();
    }
    std::map<std::wstring, std::unique_ptr<StubMethod>> methods;
};

// The constructor builds the data sets, while SetUp prepares the global texts. A derived fixture
// that overrides SetUp has to call this one.
class UIServiceFixture : public ::testing::Test {
protected:
    UIServiceFixture() {
        m_sets.AddMemory(&m_offline, 1);
        m_sets.AddMemory(&m_online, 2);
        // The offline set is the selected one, so tests that name set 2 show that the id decides
        // and not the selection.
        m_sets.SelectById(1);
        Describe(m_offline);
        Describe(m_online);
    }

    void SetUp() override {
        // Language support is shared by the whole process; clearing it keeps texts of an earlier
        // test from leaking into this one.
        GetLanguageSupport().Clear();
        GetLanguageSupport().SetMissingPrefix(L"##");
        // The first element spells out std::pair so that the type of the list can be deduced; the
        // others then need only braces.
        for (const auto& [key, text] : {std::pair{L"pv_Label", L"Pressure"},
                                        {L"count_Label", L"Count"},
                                        {L"unit_Label", L"Unit"},
                                        {L"bar", L"bar"},
                                        {L"kPa", L"kPa"},
                                        {L"status_Label", L"Status"},
                                        {L"ok_bit", L"Ready"},
                                        {L"warn_bit", L"Warning"},
                                        {L"warn_help", L"Check the sensor"},
                                        {L"span_Label", L"Span"},
                                        {L"zero_Label", L"Zero trim"},
                                        {L"loop_Label", L"Loop test"},
                                        {L"loop_Help", L"Drives the loop"},
                                        {L"process", L"Process values"},
                                        {L"service", L"Service"},
                                        {L"setup", L"Setup"}})
            GetLanguageSupport().SetText(key, text);
    }

    // Runs once per data set. The factory is a local helper, while the parameters stay in the data
    // set and are found there by id.
    void Describe(CVirtualMemory& dataSet) {
        CParameterFactory factory(&dataSet, nullptr);
        CNumericParameter* pressure = factory.CreateNumericParameter(kPressure, L"pressure", EFloat);
        pressure->SetLabel(L"pv_Label");
        pressure->AddRange(-1.0, 2.5);
        pressure->SetUnit(L"bar");
        pressure->SetEditFormat(L"%.3f");
        // The address of the operations member is valid here because the constructor body runs
        // after all members are built.
        pressure->SetPreEditAction(9, &m_operations);
        factory.CreateNumericParameter(kCount, L"count", EUInt16)->SetLabel(L"count_Label");
        CEnumParameter* unit = factory.CreateEnumParameter(kUnit, L"unit", EEnum8);
        unit->SetLabel(L"unit_Label");
        unit->AddPossibleValue(7, L"bar", L"");
        unit->AddPossibleValue(12, L"kPa", L"");
        CBitEnumParameter* status = factory.CreateBitEnumParameter(kStatus, L"status", EBitEnum16);
        status->SetLabel(L"status_Label");
        status->AddBit(0x01, L"ok_bit", L"");
        status->AddBit(0x02, L"warn_bit", L"warn_help");
        factory.CreateStringParameter(kTag, L"tag", EAscii, 8);
        // Hidden by its own property: the menu asks to show it, and still it gets no control.
        factory.CreateNumericParameter(kHidden, L"hidden", EFloat)->SetVisible(false);
        // Added directly to the data set, unlike its neighbours, which come from the factory.
        AddPlain<CUInt32ValueWrapper>(dataSet, kWide, EUInt40);
        factory.CreateCollection(kGroup, L"group");
        CNumericParameter* span = factory.CreateNumericParameter(kSpan, L"span", EFloat);
        span->SetLabel(L"span_Label");
        // Two separate ranges with a gap: 5 and 25 lie inside one of them, 15 in neither.
        span->AddRange(0.0, 10.0);
        span->AddRange(20.0, 30.0);
        CBitEnumParameter* leds = factory.CreateBitEnumParameter(kLeds, L"leds", EBitEnum8);
        // The control kind is what makes this an LED control in the view; the status parameter
        // keeps the default and becomes a bit control.
        leds->SetControlKind(CBitEnumParameter::kLedControl);
        leds->AddBit(0x01, L"ok_bit", L"");
    }

    // The parsed document; fails the test when the text does not parse.
    static XmlDocument Parse(const std::wstring& text) {
        XmlDocument document;
        // An ASSERT cannot be used in a function that returns a value, so after a failure the
        // caller goes on with the document as the failed load left it.
        EXPECT_TRUE(document.LoadXml(text)) << text;
        return document;
    }
    static std::wstring Attribute(const XmlNode& node, const wchar_t* name) {
        // The two placeholders keep a missing attribute apart from a missing node, so a wrong path
        // in a test is not mistaken for an absent attribute.
        return node ? node.GetAttribute(name).value_or(L"<none>") : L"<no node>";
    }

    // The order of these members matters: the common services take the address of the lookup
    // service, and both data sets take the address of the common services.
    CLookupService m_lookup;
    TestCommonServices m_common{&m_lookup};
    CVirtualMemory m_offline{nullptr, &m_common, L"OfflineParameters", false};
    CVirtualMemory m_online{nullptr, &m_common, L"OnlineParameters", true};
    // Holds pointers to the two data sets above, which remain members of the fixture.
    CParameters m_sets;
    MethodOperations m_operations;
};

} // namespace test
