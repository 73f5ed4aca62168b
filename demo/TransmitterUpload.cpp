/*
 * Wires up a one-off HART stack on the stack of a single call, runs an upload through it and
 * prints the result. Two memories get their parameters from the same initializer and are joined
 * under one parameter set. The communication service, the identification and the upload service
 * all work through one access object. The tables must be filled before the upload starts, and the
 * printed values come from the offline memory.
 */
#include "demo/TransmitterUpload.h"

#include "DeviceModel/commands/BaseLibraryInterfaces.h"
#include "DeviceModel/commands/HARTCommunicationService.h"
#include "DeviceModel/commands/HARTIdentificationService.h"
#include "DeviceModel/commands/HARTParameterInitializer.h"
#include "DeviceModel/parameters/CommonServices.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/VirtualMemory.h"
#include "DeviceModel/services/DownloadService.h"
#include "DeviceModel/services/HartUploadService.h"
#include "DeviceModel/services/Parameters.h"
#include "DtmSpecific/CommandInitializer.h"
#include "DtmSpecific/CommunicationServiceInitializer.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "DtmSpecific/ServiceTables.h"
#include "HART/HartAccessSynchron.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/system/TextConversion.h"

#include <cstdio>

namespace {

constexpr std::int32_t kOfflineId = 1;
constexpr std::int32_t kOnlineId = 2;
// Message, descriptor, pressure unit, range values, damping, transfer function,
// manufacturer, flange type, sensor upper limit.
constexpr std::int32_t kShown[] = {30, 31, 14, 35, 34, 21, 33, 37, 72, 18};

void PrintValue(CPrimitiveParameter& parameter) {
    std::wstring value = parameter.GetEngineeringValue();
    // For a parameter with an entry label key, the language text of that key replaces the
    // engineering value.
    if (const std::optional<std::wstring> entry = parameter.GetEntryLabelKey())
        value = GetLanguageText(*entry);
    const std::wstring unit = parameter.GetUnit();
    // The temporary strings live until printf returns, so their c_str pointers stay valid. An
    // empty unit also drops the space before it.
    std::printf("  %-28s %s%s%s\n", WideToUtf8(GetLanguageText(parameter.GetLabel())).c_str(),
                WideToUtf8(value).c_str(), unit.empty() ? "" : " ", WideToUtf8(unit).c_str());
}

} // namespace

bool UploadAndPrint(CCommunicationProvider& provider, IDTMStatus& status) {
    CHartAccessSynchron access;
    access.SetCommunicationProvider(&provider);
    access.SetConnectParameters(L"PT-101", 0, L"");
    CCommonServices common;
    CVirtualMemory online(nullptr, &common, L"OnlineParameters", true);
    CVirtualMemory offline(nullptr, &common, L"OfflineParameters", false);
    CHARTParameterInitializerOf<CParameterInitializer>(&online, &common, nullptr).Initialize();
    CHARTParameterInitializerOf<CParameterInitializer>(&offline, nullptr, nullptr).Initialize();
    CParameters parameters;
    parameters.AddMemory(&offline, kOfflineId);
    parameters.AddMemory(&online, kOnlineId);
    parameters.SelectById(kOnlineId);

    CHARTCommunicationService service(&parameters, nullptr, nullptr, nullptr, &common);
    CCommandInitializer(service.GetCommandAssembler(), service.GetCommandSelector()).Initialize();
    CHartBaseLibraryInterfaces bundle(nullptr, nullptr, L"./", nullptr, nullptr, nullptr, &status, nullptr,
                                      &access);
    service.SetBaseLibraryInterfaces(&bundle);
    CHARTIdentificationService identification(&access);
    identification.SetExpectedIdentity(dtm::kExpectedIdentity.manufacturer, dtm::kExpectedIdentity.deviceType,
                                       dtm::kExpectedIdentity.deviceRevision);

    // Holds addresses of locals declared above; both services built from it are destroyed before
    // those locals.
    CUpDownLoadEnvironment environment;
    environment.m_communication = &service;
    environment.m_parameters = &parameters;
    environment.m_commonServices = &common;
    environment.m_identificationService = &identification;
    environment.m_dtmStatus = &status;
    CHartUploadService upload(environment);
    CDownloadService download(environment);
    // The initializer takes both services, so the download service is built too, though no
    // download runs here.
    CCommunicationServiceInitializer(&upload, &download).Initialize();

    bool aborted = false;
    // An upload that returns true but sets the abort flag still counts as incomplete.
    const bool uploaded = upload.PerformUploadFromDevice(&aborted) && !aborted;
    std::printf("Upload of the transmitter's configuration (%zu parameters)\n", dtm::kUploadList.size());
    // Runs after a failed upload as well. The lookup is dereferenced directly, so each id in
    // kShown must exist in the offline memory.
    for (std::int32_t id : kShown)
        PrintValue(*offline.GetPrimitiveParameter(id));
    std::printf("  Upload                       %s\n", uploaded ? "complete" : "incomplete");
    if (access.IsConnected()) {
        // Lives until the closing brace, so Disconnect runs within its lifetime.
        CAutoHARTAccessRelease release(access, 10000);
        access.Disconnect();
    }
    return uploaded;
}
