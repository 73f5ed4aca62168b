// The DTM core with the product's parts: this transmitter's device model and
// the installation's branding data, on the simulated frame with the simulated
// transmitter behind it.
#include "DTMCoreTestBase.h"
#include "DeviceModel/commands/IIdentificationService.h"
#include "DeviceModel/model/IDeviceModel.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/INameLookup.h"
#include "DeviceModel/parameters/IOperations.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "DeviceModel/parameters/ValueWrapper.h"
#include "DtmSpecific/ProtectCode.h"
#include "framework/dtmcore/DTMCoreImpl.h"
#include "framework/dtmcore/TransmitterParts.h"

#include <cstring>

namespace {

constexpr const wchar_t* kTransmitter = L"Zelmar Pressure Transmitter";
constexpr std::int32_t kPollingAddress = 1;

class TransmitterCoreOnFrame : public test::DtmCoreOnFrame {
protected:
    void SetUp() override {
        DtmCoreOnFrame::SetUp();
        std::filesystem::create_directories(m_install.Path() / "XML");
        std::filesystem::copy_file(std::filesystem::path(ZELMAR_SOURCE_DIR) / "install/XML/DTMInfo.xml",
                                   m_install.Path() / "XML/DTMInfo.xml");
    }
    void TearDown() override {
        DtmCoreOnFrame::TearDown();
        SetProtectCodeProposalSetting(kDefaultProtectCodeProposal);
    }
    DTMCoreParts Parts() override { return TransmitterParts(InstallFolder()); }

    void Start() {
        ASSERT_TRUE(Create());
        Configure(test::CoreDeviceType(kTransmitter));
        ASSERT_NE(Model(), nullptr);
    }
    IDeviceModel* Model() { return m_core->GetDeviceModel()->GetModel(); }
    IVirtualMemory& Offline() { return *Model()->GetParameters()->GetMemory(1); }
    float CommittedFloat(std::int32_t id) {
        float value = 0;
        std::memcpy(&value, Offline(id).GetRawData(), sizeof value);
        return value;
    }
    CValueWrapper& Offline(std::int32_t id) { return *Offline().GetPrimitiveParameter(id)->GetValueWrapper(); }
};

TEST_F(TransmitterCoreOnFrame, StartsTheTransmittersModelWithItsMethodsAndTheSettingsProposal) {
    m_install.Write("XML/DTMSettings.xml", "<configuration><appSettings><add key='ProtectCodeProposal' value='01-02-03-04'/>"
                      "</appSettings></configuration>");
    Start();
    std::wstring information;
    OnFrame([&] { information = m_core->GetInformationXML(); });
    EXPECT_NE(information.find(kTransmitter), std::wstring::npos) << information;
    EXPECT_NE(Model()->GetUIService(), nullptr);
    EXPECT_NE(Model()->GetDocumentationService(), nullptr);
    EXPECT_NE(Model()->GetOperations()->GetMethodByName(L"menu_zero"), nullptr);
    EXPECT_EQ(GetProtectCodeProposalSetting(), L"01-02-03-04");
}

TEST_F(TransmitterCoreOnFrame, CommitsThePollingAddressWhileAnotherOfflineEditStaysPending) {
    Start();
    const std::int32_t damping =
        Model()->GetCommonServices()->GetLookupService()->GetIDForName(L"pressureDampingValue");
    const float committedDamping = CommittedFloat(damping);
    OnFrame([&] { Offline(damping).SetFloat(committedDamping + 2.5f); });
    ASSERT_FALSE(Offline(damping).IsUnchanged());

    OnFrame([&] {
        test::ParameterDocument fifteen(L"15");
        m_core->Callback_SetParameters(fifteen);
    });

    EXPECT_EQ(*Offline(kPollingAddress).GetRawData(), 15);
    EXPECT_TRUE(Offline(kPollingAddress).IsUnchanged()) << "the edit buffer holds the address too";
    EXPECT_FALSE(Offline(damping).IsUnchanged()) << "the other edit stays pending";
    EXPECT_EQ(CommittedFloat(damping), committedDamping);
}

TEST_F(TransmitterCoreOnFrame, ReleasingTheCommunicationClosesTheConnectionThenEndsTheProvider) {
    Start();
    ASSERT_EQ(SetCommunication(), L"TRUE");
    IIdentificationService& identification = *Model()->GetIdentificationService();
    ASSERT_TRUE(identification.IsExpectedDeviceTypeConnected());
    const std::size_t connected = m_frame->Calls().size();

    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));

    std::vector<fixtures::FrameCall> calls = m_frame->Calls();
    ASSERT_EQ(calls.size(), connected + 1);
    EXPECT_EQ(calls.back().request, fixtures::FrameRequest::Disconnect);
    // The provider has ended: nothing reaches the frame any more.
    EXPECT_FALSE(identification.IsExpectedDeviceTypeConnected());
    EXPECT_EQ(m_frame->Calls().size(), connected + 1);
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
}

} // namespace
