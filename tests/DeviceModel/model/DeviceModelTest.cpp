// The device model's start-up: its fixed order and log texts, the services it
// hands out, its failure chain and its teardown; and from end to end, a model
// started against the simulated transmitter whose uploaded data load into a
// fresh model byte for byte.
#include "DeviceModel/model/DeviceModelTestBench.h"
#include "DeviceModel/model/TestDeviceDescription.h"

#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/services/IOnlineConsistencyService.h"
#include "DeviceModel/services/IPersistenceService.h"
#include "DeviceModel/services/UnappliedEditBuffer.h"
#include "DeviceModel/uiservices/MenuBuilder.h"
#include "DeviceModel/uiservices/UIService.h"
#include "DeviceModel/uiservices/UIServiceFactory.h"
#include "framework/CaughtException.h"
#include "framework/LogCapture.h"
#include "framework/foundation/IPersistence.h"
#include "framework/foundation/LanguageSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Bytes = std::vector<BYTE>;

// The start-up's information records, in order.
const std::vector<std::wstring> kStartupRecords = {
    L"Initializing Device Model!",
    L"Diagnosis Parameters are up and running!",
    L"Configuration Parameters are up and running!",
    L"Communication is up and running!",
    L"Identification Service is up and running!",
    L"FDT Services are up and running!",
    L"Method Layer is up and ready!",
    L"UI Service is up and running!",
    L"Device Model is up and running!",
};

// Copies the bytes out, so two buffers compare by content and not by address. The buffer must not
// be null, since it is dereferenced without a check.
Bytes BytesOf(const CBinaryBuffer* buffer) {
    return Bytes(buffer->GetData(), buffer->GetData() + buffer->GetLength());
}

// The real UI-service factory, whose services log when the model deletes them.
class LoggingUIServiceFactory : public IUIServiceFactory {
public:
    // The texts serve twice: the wrapped deleters log them, and the tests search the captured log
    // for them to prove the order of deletion.
    static constexpr const wchar_t* kUIServiceRemoved = L"UI service removed";
    static constexpr const wchar_t* kDocumentationRemoved = L"Documentation service removed";

    DocumentationServicePtr CreateDocumentationService(const UIServiceContext& context) override {
        return Logged(m_real.CreateDocumentationService(context), context, kDocumentationRemoved);
    }
    UIServicePtr CreateUIService(std::int32_t kind, const UIServiceContext& context,
                                 IDocumentationService* documentation,
                                 const std::wstring& layoutFile) override {
        // Noted before the real factory is called, so a test can tell that the documentation
        // service already existed when the UI service was requested.
        documentations.push_back(documentation);
        return Logged(m_real.CreateUIService(kind, context, documentation, layoutFile), context,
                      kUIServiceRemoved);
    }
    void ConnectDocumentation(IDocumentationService* documentation, IUIService* uiService) override {
        // The pair is kept as raw pointers for comparison only; ownership stays with the model.
        // The UI service may be null, as it is for a kind that has none.
        connected.emplace_back(documentation, uiService);
        m_real.ConnectDocumentation(documentation, uiService);
    }
    IMenuBuilder* GetMenuBuilder(IUIService* uiService) override { return m_real.GetMenuBuilder(uiService); }

    // The documentation service each UI service was created with.
    std::vector<IDocumentationService*> documentations;
    std::vector<std::pair<IDocumentationService*, IUIService*>> connected;

private:
    // Rewraps a created service so that its deletion leaves a log record. One template serves both
    // service pointer types; their deleter type has to accept a capturing lambda.
    template <class Ptr>
    static Ptr Logged(Ptr created, const UIServiceContext& context, const wchar_t* text) {
        // The original deleter is copied before the pointer is released, because the new one still
        // has to call it to free the object.
        auto deleter = created.get_deleter();
        // Only this pointer is captured, not the context, which is passed by reference and need
        // not outlive the creating call. The common services themselves must still exist when the
        // service is deleted.
        ICommonServices* common = context.commonServices;
        return Ptr(created.release(), [deleter, common, text](auto* object) {
            // Logged before the object is freed, so the record marks the start of its removal. The
            // logger is fetched at that moment, which works only while the model still has one.
            common->GetLogger()->LogInfo(text, L"");
            deleter(object);
        });
    }

    CUIServiceFactory m_real{nullptr, [] { return false; }};
};

// The base double and the description are members, while each test creates its models as locals.
// The models are therefore destroyed first and can still use both on their way out.
class DeviceModelTest : public ::testing::Test {
protected:
    // The language texts outlive a single test, so they are cleared first and then given known
    // values. The failure test compares the signals with exactly these two texts.
    DeviceModelTest() {
        GetLanguageSupport().Clear();
        GetLanguageSupport().SetMissingPrefix(L"##");
        GetLanguageSupport().SetText(L"ERROR_CREATING_DEVICE_MODEL", L"No device model");
        GetLanguageSupport().SetText(L"ERROR_CREATING_OPERATIONS", L"No operations");
    }

    // The messages of the log records at the level that contain one of the texts, in order.
    static std::vector<std::wstring> Records(const LogCapture& log, LogLevel level,
                                             const std::vector<std::wstring>& texts) {
        // Collects the searched text and not the whole message, so the result can be compared
        // directly with the list of texts. A record containing two of the texts adds two entries,
        // in the order of the texts; repeated records add repeated entries, so duplicates show up
        // as well.
        std::vector<std::wstring> found;
        for (const LogCapture::Record& record : log.Records())
            for (const std::wstring& text : texts)
                if (record.level == level && record.message.find(text) != std::wstring::npos)
                    found.push_back(text);
        return found;
    }

    test::DTMBaseDouble m_base;
    test::TestDeviceDescription m_description;
};

TEST_F(DeviceModelTest, StartsInTheFixedOrderAndHandsOutItsServices) {
    // Declared outside the inner scope so that it outlives the model and also captures what the
    // model's destructor logs.
    const LogCapture log(L"3");
    {
        CHARTDeviceModel model(&m_description);
        m_base.Start(model);

        // Comparing the whole list checks order and number together: a start-up record that is
        // missing, repeated or moved makes the two lists differ.
        EXPECT_EQ(Records(log, LogLevel::Information, kStartupRecords), kStartupRecords);
        // The description notes its initializers as they run. The data sets are filled after the
        // methods and before the commands, and the device-model services come last.
        EXPECT_EQ(m_description.runs,
                  (std::vector<std::wstring>{L"methods", L"online parameters", L"offline parameters",
                                             L"commands", L"transfer lists", L"device model services"}));
        EXPECT_NE(model.GetCommunicationService(), nullptr);
        EXPECT_NE(model.GetIdentificationService(), nullptr);
        EXPECT_NE(model.GetAuditService(), nullptr);
        EXPECT_NE(model.GetUploadService(), nullptr);
        EXPECT_NE(model.GetDownloadService(), nullptr);
        EXPECT_NE(model.GetPersistenceService(), nullptr);
        EXPECT_NE(model.GetExportService(), nullptr);
        EXPECT_NE(model.GetOperations(), nullptr);
        EXPECT_NE(model.GetOnlineConsistencyService(), nullptr);
        EXPECT_NE(model.GetCommonServices(), nullptr);
        EXPECT_EQ(model.GetOfflineUIProgId(), test::kOfflineProgId);
        EXPECT_EQ(model.GetOnlineUIProgId(), test::kOnlineProgId);

        // The online data set is current; the offline one is edited in a copy of its values.
        IParameters& parameters = *model.GetParameters();
        // Data set 2 is the online one and data set 1 the offline one; the tests below address
        // them by these numbers too.
        EXPECT_EQ(parameters.GetCurrentId(), 2u);
        IVirtualMemory& offline = *parameters.GetMemory(1);
        ASSERT_NE(offline.GetBufferAdministration(), nullptr);
        // The two arguments have to give different buffers with the same content. The check for
        // emptiness below keeps the comparison from passing on two empty buffers.
        EXPECT_NE(offline.GetBuffer(true), offline.GetBuffer(false));
        EXPECT_EQ(BytesOf(offline.GetBuffer(true)), BytesOf(offline.GetBuffer(false)));
        EXPECT_FALSE(BytesOf(offline.GetBuffer(false)).empty());
        EXPECT_EQ(parameters.GetMemory(2)->GetRegisteredControls(),
                  std::vector<std::wstring>{test::kOnlineProgId});

        // The process channels: pressure and loop current; what their replies carry besides gets none.
        EXPECT_EQ(m_base.m_channels.added, (std::vector<std::wstring>{L"pressure_Id", L"loop_current_Id"}));
        EXPECT_TRUE(m_base.m_notification.Errors().empty());

        // There is no second start: the services keep what they hold.
        IUploadService* upload = model.GetUploadService();
        // The second start has to be refused before it changes anything: the upload service is
        // still the same object, and the count of initializer runs stays at the six of the first
        // start.
        EXPECT_EQ(test::CodeOf([&] { m_base.Start(model); }), 518);
        EXPECT_EQ(model.GetUploadService(), upload);
        EXPECT_EQ(m_description.runs.size(), 6u);
    }
    // The device methods go before the logger they use on their way out.
    const std::wstring removed = test::TestDeviceDescription::kMethodRemoved;
    // The model has gone out of scope here. Its description has two device methods, so the removal
    // text is expected twice, both after the shutdown record.
    EXPECT_EQ(Records(log, LogLevel::Information, {L"Shutting down Device Model ...", removed}),
              (std::vector<std::wstring>{L"Shutting down Device Model ...", removed, removed}));
}

// Runs the same start-up for three kinds of UI service and checks what is created, what is
// connected and in which order it is deleted. A kind without a UI service still gets its
// documentation service.
TEST_F(DeviceModelTest, TheUIAndDocumentationServicesAreCreatedAtTheirStepsAndDeletedInReverse) {
    struct Case {
        std::int32_t kind;
        bool uiService;
        bool menus;
        std::vector<std::wstring> signals;
    };
    // Each row gives the kind, whether a UI service exists, whether it builds menus, and the
    // errors signalled. Kind 2 yields no UI service, and that is not an error: its list of signals
    // is empty.
    const Case cases[] = {
        // The layout file name is never set: the file layout finds no file and says so once.
        {CDeviceModelBase::kFileLayoutUIService,
         true,
         false,
         {L"Error Loading UI Description! DTM's User Interfaces won't work!"}},
        {CDeviceModelBase::kMenuUIService, true, true, {}},
        {2, false, false, {}},
    };
    const std::wstring ui = LoggingUIServiceFactory::kUIServiceRemoved;
    const std::wstring documentation = LoggingUIServiceFactory::kDocumentationRemoved;
    const std::wstring methodRemoved = test::TestDeviceDescription::kMethodRemoved;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case has its own description, base, factory and log, so nothing recorded by an
        // earlier kind is counted. All four are declared before the model and so outlive it.
        test::TestDeviceDescription description;
        test::DTMBaseDouble base;
        LoggingUIServiceFactory factory;
        const LogCapture log(L"3");
        {
            CHARTDeviceModel model(&description, &factory);
            // Initialize is called directly here because the kind of UI service differs from case
            // to case.
            model.Initialize(&base, &base.m_link.m_access, c.kind, 0, test::kOfflineProgId,
                             test::kOnlineProgId);

            IDocumentationService* created = model.GetDocumentationService();
            ASSERT_NE(created, nullptr);
            EXPECT_EQ(model.GetUIService() != nullptr, c.uiService);
            // A dynamic_cast of a null pointer gives null, so this line also holds for the kind
            // without a UI service.
            EXPECT_EQ(dynamic_cast<CMenuBuilder*>(model.GetUIService()) != nullptr, c.menus);
            if (c.kind == CDeviceModelBase::kFileLayoutUIService) {
                EXPECT_NE(dynamic_cast<CUIService*>(model.GetUIService()), nullptr);
            }
            // The documentation service exists before the UI service, which is handed back to it.
            EXPECT_EQ(factory.documentations, std::vector<IDocumentationService*>{created});
            // The connection is made exactly once for every kind. For kind 2 the expected pair is
            // the documentation service and a null UI service.
            EXPECT_EQ(factory.connected, (std::vector<std::pair<IDocumentationService*, IUIService*>>{
                                             {created, model.GetUIService()}}));
            // The menu initializer runs between the transfer lists and the device-model services.
            std::vector<std::wstring> runs = {L"methods", L"online parameters", L"offline parameters",
                                              L"commands", L"transfer lists"};
            if (c.menus)
                runs.push_back(L"menus");
            runs.push_back(L"device model services");
            EXPECT_EQ(description.runs, runs);
            // The menu initializer receives a builder once for the menu kind, and is not called at
            // all for the other two.
            EXPECT_EQ(description.menuBuilders.size(), c.menus ? 1u : 0u);
            EXPECT_EQ(base.m_notification.Errors(), c.signals);
            EXPECT_EQ(Records(log, LogLevel::Information, kStartupRecords), kStartupRecords);
        }
        // Latest first: the UI service, then the device methods, then the documentation service.
        std::vector<std::wstring> removals = {L"Shutting down Device Model ..."};
        if (c.uiService)
            removals.push_back(ui);
        // For the menu kind the full list is shutdown, UI service, method, method, documentation
        // service; for kind 2 the UI service entry is left out and the rest is the same.
        removals.insert(removals.end(), {methodRemoved, methodRemoved, documentation});
        EXPECT_EQ(Records(log, LogLevel::Information,
                          {L"Shutting down Device Model ...", ui, methodRemoved, documentation}),
                  removals);
    }
}

// A description that fills its data sets alike has the offline one copied
// from the online one: no second fill, the same values in memory of its own.
TEST_F(DeviceModelTest, ADescriptionThatFillsAlikeHasItsOfflineDataSetCopied) {
    // Has to be set before the start, which is when the data sets are filled.
    m_description.fillsAlike = true;
    CHARTDeviceModel model(&m_description);
    m_base.Start(model);

    // Five runs instead of six: the offline initializer is the one that is missing, while the
    // others keep their order.
    EXPECT_EQ(m_description.runs, (std::vector<std::wstring>{L"methods", L"online parameters", L"commands",
                                                             L"transfer lists", L"device model services"}));
    IVirtualMemory& offline = *model.GetParameters()->GetMemory(CDeviceModelBase::kOfflineDataSet);
    IVirtualMemory& online = *model.GetParameters()->GetMemory(CDeviceModelBase::kOnlineDataSet);
    // Equal content at different addresses: if the two shared their memory, an edit of the offline
    // data set would change the online one as well.
    EXPECT_TRUE(offline.GetBuffer(false)->IsEqual(*online.GetBuffer(false)));
    EXPECT_NE(offline.GetBuffer(false)->GetData(), online.GetBuffer(false)->GetData());
    // The parameter objects have to be copies too, and each must name the offline data set as its
    // own. One still bound to the online data set would lead its user to the wrong memory.
    for (std::int32_t id : {test::kDdManufacturer, test::kDdPressure, test::kDdMessage}) {
        EXPECT_NE(offline.GetParameter(id), online.GetParameter(id)) << id;
        EXPECT_EQ(offline.GetParameter(id)->GetDataSet(), &offline) << id;
    }
}

// Makes one initializer fail at a time: an early one, the last one and the very first. The error
// has to reach the caller, and the half-started model must still be destroyed in order.
TEST_F(DeviceModelTest, AFailingStepEndsTheStartUpWithOneSignalAndTheModelStillDeletes) {
    struct Case {
        const wchar_t* failing;
        // The initializers that finished before the failing one, which is not noted itself: when
        // the online parameters fail, only the methods are listed.
        std::vector<std::wstring> ran;
        std::vector<std::wstring> signals;
        const wchar_t* stepLocation;
    };
    // A failure in the methods is signalled twice, first by the step that creates the operations
    // and then by the start-up as a whole. The other two failures give only the signal of the
    // start-up.
    const Case cases[] = {
        {L"online parameters",
         {L"methods"},
         {L"No device model"},
         L"CHARTDeviceModel::Callback_RunInitializers"},
        {L"device model services",
         {L"methods", L"online parameters", L"offline parameters", L"commands", L"transfer lists"},
         {L"No device model"},
         L"CHARTDeviceModel::Callback_RunInitializers"},
        {L"methods", {}, {L"No operations", L"No device model"}, L"CDeviceModelBase::CreateOperations"},
    };
    for (const Case& c : cases) {
        test::TestDeviceDescription description;
        description.failing = c.failing;
        test::DTMBaseDouble base;
        const LogCapture log(L"3");
        {
            CHARTDeviceModel model(&description);
            const CBaseException error = test::CaughtFrom([&] { base.Start(model); });
            EXPECT_TRUE(error.HasError()) << c.failing;
            // The location is searched for two names because it gathers the places the error
            // passed through: the step that failed and the Initialize call around it.
            EXPECT_NE(error.GetLocation().find(c.stepLocation), std::wstring::npos) << error.GetLocation();
            EXPECT_NE(error.GetLocation().find(L"CDeviceModelBase::Initialize"), std::wstring::npos);
            EXPECT_EQ(description.runs, c.ran) << c.failing;
            EXPECT_EQ(base.m_notification.Errors(), c.signals) << c.failing;
            // The error record is expected once in each case, even where two signals reach the
            // user.
            EXPECT_EQ(Records(log, LogLevel::Error, {L"Could not create Device Model"}).size(), 1u)
                << c.failing;
            // Nothing after the failing step was created.
            EXPECT_EQ(model.GetOnlineConsistencyService(), nullptr);
        }
        // The destructor runs its normal shutdown although the start-up broke off, and logs it
        // once.
        EXPECT_EQ(Records(log, LogLevel::Information, {L"Shutting down Device Model ..."}).size(), 1u)
            << c.failing;
    }
}

// Both preconditions are checked before any work: the error goes to the caller and the log, but no
// initializer runs and the user sees no signal.
TEST_F(DeviceModelTest, WithoutDTMBaseOrBundleNothingStartsAndNothingIsSignalled) {
    const LogCapture log(L"3");
    CHARTDeviceModel model(&m_description);
    const CBaseException noBase = test::CaughtFrom([&] {
        model.Initialize(nullptr, &m_base.m_link.m_access, 1, 0, test::kOfflineProgId, test::kOnlineProgId);
    });
    EXPECT_EQ(noBase.GetCode(), 512);
    EXPECT_EQ(noBase.GetDetails(), L"pDTMBase is NULL");

    // This overload takes no bundle of interfaces, and the new model was never given one, so the
    // start-up finds none. A separate model keeps the first refusal from influencing this one.
    CHARTDeviceModel withoutBundle(&m_description);
    const CBaseException noBundle = test::CaughtFrom(
        [&] { withoutBundle.Initialize(&m_base, 1, test::kOfflineProgId, test::kOnlineProgId); });
    EXPECT_EQ(noBundle.GetDetails(), L"m_pBaseLibraryInterfaces is NULL");
    EXPECT_TRUE(m_base.m_notification.Errors().empty());
    // Both models share this description, so a single check covers the two refused starts.
    EXPECT_TRUE(m_description.runs.empty());
    EXPECT_EQ(Records(log, LogLevel::Information,
                      {L"because pDTMBase is NULL!", L"because m_pBaseLibraryInterfaces is NULL!"})
                  .size(),
              2u);
}

// Follows the values the whole way: from the simulated transmitter into the offline data set, on
// to the online one, out as XML and into a second model.
TEST_F(DeviceModelTest, UploadedDataSavedFromOneModelLoadIntoAFreshOneByteForByte) {
    GetLanguageSupport().SetText(L"UPLOAD_SERVICE_PROGRESS", L"Uploading");
    // The device values are set before the upload, so that the model can only have got them by
    // reading the device.
    m_base.m_link.m_transmitter.SetFloatValue("pressureValue", 2.5f);
    m_base.m_link.m_transmitter.SetValue("message", fixtures::Bytes(24, 0x82));
    m_base.m_link.Connect();

    CHARTDeviceModel first(&m_description);
    m_base.Start(first);
    bool aborted = true;
    CUnappliedEditBuffer unapplied(*first.GetParameters(), 1);
    // Preparing comes before the upload itself. Both are asserted, since everything after them
    // compares uploaded data and would mean nothing without it.
    ASSERT_TRUE(first.GetUploadService()->PrepareUpload(unapplied));
    ASSERT_TRUE(first.GetUploadService()->PerformUploadFromDevice(&aborted))
        << testing::PrintToString(m_base.m_notification.Errors());
    IVirtualMemory& uploaded = *first.GetParameters()->GetMemory(1);
    // 2.5 has an exact binary representation, so the float can be compared for equality without a
    // tolerance.
    EXPECT_EQ(uploaded.GetPrimitiveParameter(test::kDdPressure)->GetValueWrapper()->GetFloat(), 2.5f);
    // The online data set takes the uploaded values, as the DTM core has it.
    CBinaryBuffer copy;
    // The values travel through a buffer of their own, from data set 1 to data set 2, without
    // another read of the device. Both data sets then hold uploaded values when the XML is
    // written.
    uploaded.GetBufferAdministration()->CopyTo(copy);
    first.GetParameters()->GetMemory(2)->GetBufferAdministration()->CopyFrom(copy);
    const std::wstring saved = first.GetPersistenceService()->GetPersistence()->WriteToXML();

    // A second description gives the fresh model parameters of its own, so matching values can
    // only come from the XML.
    test::TestDeviceDescription freshDescription;
    CHARTDeviceModel fresh(&freshDescription);
    m_base.Start(fresh);
    fresh.GetPersistenceService()->GetPersistence()->ReadFromXML(saved);

    // Writing the loaded data again must give the same text, which shows that reading and writing
    // agree with each other.
    EXPECT_EQ(fresh.GetPersistenceService()->GetPersistence()->WriteToXML(), saved);
    // The bytes are compared as well, because a value the writer left out would be absent from
    // both texts and go unnoticed there.
    for (std::uint32_t id : {1u, 2u})
        EXPECT_EQ(BytesOf(fresh.GetParameters()->GetMemory(id)->GetBuffer(false)),
                  BytesOf(first.GetParameters()->GetMemory(id)->GetBuffer(false)))
            << id;
    EXPECT_EQ(
        fresh.GetParameters()->GetMemory(1)->GetPrimitiveParameter(test::kDdPressure)->GetEngineeringValue(),
        uploaded.GetPrimitiveParameter(test::kDdPressure)->GetEngineeringValue());
}

} // namespace
