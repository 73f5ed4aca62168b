// The services the user interfaces call, against this transmitter's own
// description, device methods and documentation, with the simulated
// transmitter behind the frame.
#include "TransmitterServices.h"

namespace {

using namespace transmitter_services;

TEST_F(TransmitterServices, DescribeThisTransmittersViewsAndParameters) {
    struct Case {
        const char* what;
        std::function<HRESULT(IParameterAccess&, BSTR*)> call;
        std::wstring contains;
    };
    const Bstr online(CDTMCoreImpl::kOnlineProgId);
    const Bstr offline(CDTMCoreImpl::kOfflineProgId);
    LONG type = -1;
    const Case cases[] = {
        {"online layout",
         [&](IParameterAccess& a, BSTR* out) { return a.GetLayoutDescription(online.Get(), 2, out); },
         L"label=\"Online Parameterization\""},
        {"offline layout",
         [&](IParameterAccess& a, BSTR* out) { return a.GetLayoutDescription(offline.Get(), 1, out); },
         L"label=\"Offline Parameterization\""},
        {"menu layout",
         [&](IParameterAccess& a, BSTR* out) {
             return a.GetMenuLayoutDescription(online.Get(), 2, 50002, out);
         },
         L"<GenericView viewId=\"50002\""},
        {"menu view data",
         [&](IParameterAccess& a, BSTR* out) { return a.GetMenuViewData(online.Get(), 2, 50002, out); },
         L"name=\"upperRange_value\""},
        {"view data of a control list",
         [&](IParameterAccess& a, BSTR* out) {
             return a.GetViewData(2, Bstr(L"<ListOfControls><Control tag='35'/></ListOfControls>").Get(),
                                  out);
         },
         L"name=\"lowerRange_value\""},
        {"description",
         [&](IParameterAccess& a, BSTR* out) {
             return a.GetParameterDescription(1, kPercentOfRange, &type, out);
         },
         L"name=\"percentRange\""},
        {"description without type",
         [&](IParameterAccess& a, BSTR* out) {
             return a.GetParameterDescription(1, kPercentOfRange, nullptr, out);
         },
         L"<ControlData />"},
        {"a value that is no number",
         [&](IParameterAccess& a, BSTR* out) {
             return a.SetEngineeringValue(1, kLowerRange, Bstr(L"abc").Get(), out);
         },
         GetLanguageText(L"EDMERROR_INVALID_NUMBER_FORMAT")},
    };
    for (const Case& c : cases) {
        Bstr text;
        HRESULT result = E_FAIL;
        OnFrame([&] { result = c.call(*Access().Get(), text.Put()); });
        EXPECT_EQ(result, S_OK) << c.what;
        EXPECT_NE(text.Str().find(c.contains), std::wstring::npos) << c.what << "\n"
                                                                   << text.Str().substr(0, 400);
    }
    EXPECT_FALSE(GetLanguageText(L"EDMERROR_INVALID_NUMBER_FORMAT").starts_with(L"##"));
    // Only the listed control is described.
    Bstr view;
    OnFrame([&] {
        Access()->GetViewData(2, Bstr(L"<ListOfControls><Control tag='35'/></ListOfControls>").Get(),
                              view.Put());
    });
    EXPECT_EQ(view.Str().find(L"name=\"upperRange_value\""), std::wstring::npos);
}

TEST_F(TransmitterServices, ReadOneCommandPerViewAndForgetCancelledReads) {
    ASSERT_EQ(SetCommunication(), L"TRUE");
    HoldWorker();
    Read(kUpperRange, L"v1");
    Read(kLowerRange, L"v1"); // the same command: covered
    EXPECT_EQ(m_core->GetQueuedRequestCount(), 1u);
    Read(kPercentOfRange, L"v2");
    EXPECT_EQ(m_core->GetQueuedRequestCount(), 2u);
    EXPECT_EQ(CancelReads(L"v1", VARIANT_FALSE), L"done");
    EXPECT_EQ(m_core->GetQueuedRequestCount(), 1u);
    Read(kLowerRange, L"v1"); // the cancel cleared the optimizer
    EXPECT_EQ(m_core->GetQueuedRequestCount(), 2u);
    EXPECT_EQ(CancelReads(L"", VARIANT_TRUE), L"done");
    EXPECT_EQ(m_core->GetQueuedRequestCount(), 0u);

    const std::size_t before = Sent(kReadRangeValues);
    Read(kUpperRange, L"v3");
    EXPECT_EQ(FromInterface([&] { return Ui().CancelMethod(); }), L"TRUE");
    EXPECT_TRUE(WaitForCommand(kReadRangeValues, before)) << "the read reaches the transmitter";
    EndCommunication();
}

TEST_F(TransmitterServices, RunADeviceMethodWhosePagesTheUserInterfaceAnswers) {
    ASSERT_EQ(SetCommunication(), L"TRUE");
    const std::size_t before = Sent(kResetConfigurationFlag);
    // An edit session checks the device first: the method's command goes out
    // only on a connection whose device was checked.
    ASSERT_EQ(FromInterface([&] { return Ui().EditAction(2, 0, L""); }), L"TRUE");
    Ui().AnswerPages({L"click ok", L"click ok", L"click ok", L"click ok"});
    ASSERT_EQ(FromInterface([&] { return Ui().CallMethod(L"reset_device_flag"); }), L"TRUE");
    const Texts seen = MethodNotifications(4);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), L"5001");
    EXPECT_GE(std::ranges::count(seen, L"5000"), 2);
    EXPECT_EQ(Sent(kResetConfigurationFlag), before + 1) << "the method reset the flag at the transmitter";

    // Cancelled on its first page: the method ends there and sends nothing.
    const std::size_t shown = seen.size();
    Ui().AnswerPages({L"cancel"});
    ASSERT_EQ(FromInterface([&] { return Ui().CallMethod(L"reset_device_flag"); }), L"TRUE");
    const Texts again = MethodNotifications(shown + 2);
    EXPECT_EQ(Texts(again.begin() + static_cast<std::ptrdiff_t>(shown), again.end()),
              (Texts{L"5000", L"5001"}));
    EXPECT_EQ(Sent(kResetConfigurationFlag), before + 1);
    EndCommunication();
}

TEST_F(TransmitterServices, SendACommandOfAnEditActionToTheTransmitter) {
    ASSERT_EQ(SetCommunication(), L"TRUE");
    const std::size_t before = Sent(kResetConfigurationFlag);
    EXPECT_EQ(FromInterface([&] {
                  return Ui().EditAction(2, 14,
                                         L"<CommandIdentifier commandNumber='38' commandTransaction='0'/>");
              }),
              L"TRUE");
    EXPECT_TRUE(WaitForCommand(kResetConfigurationFlag, before));
    EndCommunication();
}

TEST_F(TransmitterServices, PrintTheDocumentationAUserInterfaceAsksFor) {
    OnFrame([&] {
        VARIANT_BOOL accepted = VARIANT_FALSE;
        Variant function;
        function.vt = VT_INT;
        function.intVal = 2;
        EXPECT_EQ(Ui().BaseServices().SetItem(Bstr(L"PrintRequest").Get(), function, &accepted), S_OK);
        EXPECT_EQ(accepted, VARIANT_TRUE);
    });
    ASSERT_TRUE(WaitForEvent(L"OnPrint"));
    std::wstring call;
    for (const fixtures::FrameEvent& event : m_frame->Events())
        if (event.method == L"OnPrint")
            call = event.second;
    // The frame asks for the document of the call it was given.
    const std::wstring document = Documentation(call);
    EXPECT_FALSE(document.empty());
    EXPECT_NE(document, L"untouched");
    // The offline data set's documentation, its menus as the offline user interface shows them.
    EXPECT_NE(document.find(L"xmlns=\"x-schema:DTMDocumentationSchema.xml\""), std::wstring::npos);
    EXPECT_NE(document.find(L"title=\"Offline UI\""), std::wstring::npos) << document.substr(0, 400);
    EXPECT_NE(document.find(L"fdt:name=\"Offline Parameterization\""), std::wstring::npos);
}

TEST_F(TransmitterServices, RefuseWorkWhileTheWorkerStopsAndForgetTheRefusedRead) {
    ASSERT_EQ(SetCommunication(), L"TRUE");
    // A slow upload holds the worker while the release thread waits for it.
    m_frame->SetAnswerDelay(std::chrono::milliseconds(100));
    ASSERT_EQ(Ask([](IDtm& dtm, VARIANT_BOOL* result) {
                  return ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>()->UploadRequest(Bstr(L"U1").Get(),
                                                                                     Bstr(L"").Get(), result);
              }),
              L"TRUE");
    for (int round = 0; round < 1000 && m_transmitter.ReceivedCommands().size() < 3; ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    // The release thread flushes the queue, queues the close and the release
    // of the communication, then stops the worker, which finishes the upload.
    for (int round = 0; round < 1000 && m_core->GetQueuedRequestCount() < 2; ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(m_core->GetQueuedRequestCount(), 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    EXPECT_EQ(FromInterface([&] { return Ui().CallMethod(L"reset_device_flag"); }), L"FALSE");
    EXPECT_EQ(FromInterface([&] { return Ui().EditAction(2, 4, std::to_wstring(kUpperRange)); }), L"FALSE");
    Read(kLowerRange, L"v1");
    EXPECT_EQ(Documentation(L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
                            L"xmlns:func='x-schema:DTMFunctionsSchema.xml'><FDTFunctionCall "
                            L"func:functionId='2'/></FDT>"),
              L"");
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
    m_frame->SetAnswerDelay(std::chrono::milliseconds(0));
    EXPECT_EQ(MethodNotifications(0), Texts{}) << "no page of a refused method";

    // The refused reads left nothing behind: once communicating again, the
    // next read of their command reaches the transmitter.
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    ASSERT_EQ(SetCommunication(), L"TRUE");
    EXPECT_EQ(FromInterface([&] { return Ui().EditAction(1, 6, L""); }), L"TRUE"); // starts the worker
    const std::size_t before = Sent(kReadRangeValues);
    Read(kUpperRange, L"v1");
    EXPECT_TRUE(WaitForCommand(kReadRangeValues, before));
    EndCommunication();
}

// A write the device did not take, or whose outcome could not be learnt,
// leaves in the online set what the device holds: read back through the
// command that carries it while the device answers (also for a unit the
// views only write, and for the damping, which the session's start did not
// read: the set's value is not the device's), else the value it held before
// the edit. No control has to put it back.
TEST_F(TransmitterServices, AFailedWriteLeavesWhatTheDeviceHoldsInTheOnlineSet) {
    constexpr LONG kUnit = 14;
    constexpr LONG kDamping = 21;
    constexpr std::uint8_t kWriteDamping = 34;
    constexpr std::uint8_t kWriteUnit = 44;
    constexpr std::uint8_t kLostReply = 0x28;
    ASSERT_EQ(SetCommunication(), L"TRUE");
    const auto failures = [&] {
        Texts seen;
        for (const fixtures::ControlCall& call : m_controls->Calls())
            if (call.kind == 552)
                seen.push_back(call.payload);
        return seen;
    };
    // The session starts (identity check and upload) before the first edit:
    // here with a read of the pressure, which the command of the unit carries.
    const std::size_t reads = Sent(1);
    EXPECT_EQ(FromInterface([&] { return Ui().EditAction(2, 4, L"15"); }), L"TRUE");
    ASSERT_TRUE(WaitForCommand(1, reads));
    const std::wstring heldUnit = OnlineValue(kUnit);
    const std::wstring deviceDamping = L"0.500";
    EXPECT_NE(OnlineValue(kDamping), deviceDamping) << "the online set does not hold the device's damping";
    const struct {
        const char* name;
        std::function<void()> arrange;
        LONG id;
        const wchar_t* typed;
        const wchar_t* outcome; // part of the failure the controls heard
        bool readBack;          // else the online set holds the value of before the edit
    } cases[] = {
        {"too large", [&] { m_transmitter.AnswerResponseCodeTo(kWriteDamping, fixtures::kRcTooLarge, 1); },
         kDamping, L"7.5", L"cause=\"refusedByListedCode\" connectionLost=\"0\" reason=", false},
        {"write protected", [&] { m_transmitter.SetWriteProtected(true); }, kDamping, L"7.5",
         L"cause=\"refusedByListedCode\" connectionLost=\"0\" reason=", false},
        {"access restricted",
         [&] {
             m_transmitter.SetWriteProtected(false);
             m_transmitter.AnswerResponseCodeTo(kWriteDamping, fixtures::kRcAccessRestricted, 1);
         },
         kDamping, L"7.5", L"cause=\"refusedByListedCode\" connectionLost=\"0\" reason=", false},
        {"a code no notification describes",
         [&] { m_transmitter.AnswerResponseCodeTo(kWriteDamping, 99, 1); }, kDamping, L"7.5",
         L"cause=\"refused\" connectionLost=\"0\" reason=", false},
        {"every answer lost, the read-back's too", [&] { m_transmitter.SetCommunicationError(kLostReply); },
         kDamping, L"7.5", L"readBack=\"0\"", false},
        {"the unit's answer lost, read back through its read command",
         [&] {
             m_transmitter.SetCommunicationError(0);
             m_transmitter.LoseRepliesTo(kWriteUnit, kLostReply, 1);
         },
         kUnit, L"7", L"readBack=\"1\"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const std::size_t failed = failures().size();
        Bstr answer;
        OnFrame([&] {
            EXPECT_EQ(Access()->SetEngineeringValue(2, c.id, Bstr(c.typed).Get(), answer.Put()), S_OK);
        });
        EXPECT_EQ(answer.Str(), L"");
        EXPECT_EQ(FromInterface([&] { return Ui().EditAction(2, 5, std::to_wstring(c.id)); }), L"TRUE");
        for (int round = 0; round < 2000 && failures().size() == failed; ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const Texts seen = failures();
        ASSERT_EQ(seen.size(), failed + 1);
        EXPECT_NE(seen.back().find(c.outcome), std::wstring::npos) << WideToUtf8(seen.back());
        if (c.readBack) {
            EXPECT_EQ(m_transmitter.Value("pressureUnits"), fixtures::Bytes{7});
            EXPECT_NE(OnlineValue(c.id), heldUnit) << "the unit the device took";
        } else {
            EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 0.5f);
            EXPECT_EQ(OnlineValue(c.id), deviceDamping);
        }
    }
    EndCommunication();
}

} // namespace
