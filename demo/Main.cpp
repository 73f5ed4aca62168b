// The main job: the DTM's communication provider connects through the
// simulated frame application to the simulated pressure transmitter and
// reports what a device engineer reads first: the identity (HART command 0),
// the primary variable with its unit (command 1), the loop current and percent
// of range (command 2), and the status of every reply in words; then it
// uploads the transmitter's configuration through the device description and
// prints a few values with their texts and units. Log records go to a file in
// the user's data folder, whose path closes the report.
#include "DeviceModel/parameters/BinaryBuffer.h"
#include "HART/HartAccessSynchron.h"
#include "demo/ControlFramePicture.h"
#include "demo/ControlsPicture.h"
#include "demo/DemoDtmStatus.h"
#include "demo/HartTexts.h"
#include "demo/OnlineUiPicture.h"
#include "demo/TransmitterUpload.h"
#include "demo/WindowLayerPicture.h"
#include "framework/communication/CommunicationProvider.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/BinaryData.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/Logger.h"
#include "platform/system/Paths.h"
#include "platform/system/TextConversion.h"
#include "tests/fixtures/SimulatedFrame.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

constexpr const wchar_t* kTag = L"PT-101";
constexpr std::uint8_t kPollingAddress = 0;
constexpr DWORD kLockTimeoutMs = 10000;

// The reply bytes in travel order, read most significant byte first.
CBinaryBuffer ReplyBytes(const std::wstring& hex) {
    CBinaryData bytes;
    bytes.FromHexString(hex, true);
    CBinaryBuffer buffer;
    buffer.SetByteOrder(CBinaryBuffer::kMostSignificantFirst);
    buffer.SetData(bytes.Data(), bytes.Size());
    return buffer;
}

void PrintIdentity(const CBinaryBuffer& reply) {
    const BYTE* data = reply.GetData();
    const std::uint32_t deviceId = reply.ReadUInt24(9);
    std::printf("  Manufacturer        %u (0x%02X)\n", data[1], data[1]);
    std::printf("  Device type         %u (0x%02X)\n", data[2], data[2]);
    std::printf("  Device id           %u (0x%06X)\n", deviceId, deviceId);
    std::printf("  Universal revision  %u\n", data[4]);
    std::printf("  Device revision     %u\n", data[5]);
    std::printf("  Software revision   %u\n", data[6]);
    std::printf("  Hardware revision   %u\n", data[7] >> 3);
}

void PrintPrimaryVariable(const CBinaryBuffer& reply) {
    std::printf("  Pressure            %.3f %s\n", reply.ReadFloat(1), UnitText(reply.GetData()[0]).c_str());
}

void PrintLoopCurrent(const CBinaryBuffer& reply) {
    std::printf("  Loop current        %.3f mA\n", reply.ReadFloat(0));
    std::printf("  Percent of range    %.2f %%\n", reply.ReadFloat(4));
}

struct Reading {
    std::uint8_t command;
    const char* title;
    std::uint32_t replyLength;
    void (*print)(const CBinaryBuffer& reply);
};

constexpr Reading kReadings[] = {
    {0, "Identity", 12, PrintIdentity},
    {1, "Primary variable", 5, PrintPrimaryVariable},
    {2, "Loop current and percent of range", 8, PrintLoopCurrent},
};

// Sends the command and prints its reply; false when the reply is too short to read.
bool Report(CHartAccessSynchron& access, const Reading& reading) {
    HARTResponseStatus status;
    const CBinaryBuffer reply = ReplyBytes(access.DataExchange(reading.command, status, L""));
    std::printf("%s (command %u)\n", reading.title, reading.command);
    const bool readable = reply.GetLength() >= reading.replyLength;
    if (readable)
        reading.print(reply);
    std::printf("  Reply               %s\n", ReplyStatusText(status).c_str());
    if (!readable)
        std::fprintf(stderr, "Command %u answered %u data bytes, %u expected\n", reading.command,
                     reply.GetLength(), reading.replyLength);
    return readable;
}

// Connects under the device-access lock, reads, and disconnects.
bool ReadDevice(CCommunicationProvider& provider) {
    CHartAccessSynchron access;
    access.SetCommunicationProvider(&provider);
    access.SetConnectParameters(kTag, kPollingAddress, L"");
    if (!access.ObtainOwnership(kLockTimeoutMs)) {
        std::fprintf(stderr, "The device-access lock was not obtained\n");
        return false;
    }
    CAutoHARTAccessRelease release(access);
    access.Reconnect();
    std::printf("Connected to %s at polling address %u (simulated frame application and transmitter)\n",
                WideToUtf8(kTag).c_str(), kPollingAddress);
    bool complete = true;
    for (const Reading& reading : kReadings)
        complete = Report(access, reading) && complete;
    access.Disconnect();
    return complete;
}

// Log records, the schema-cache warning among them, belong in a file of the
// user's data folder, not in the report. Empty when the folder cannot be made.
std::wstring ConfigureLogFile() {
    const std::wstring folder = JoinPath(ApplicationDataFolder(), L"zelmar");
    const LSTATUS made = SHCreateDirectoryEx(nullptr, folder.c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS)
        return {};
    const std::wstring file = JoinPath(folder, L"demo.log");
    GetLogger().Configure(CDefaultLogger::BuildConfiguration(file, L"1", L"2"));
    return file;
}

} // namespace

int main() {
    const std::wstring logFile = ConfigureLogFile();
    fixtures::SimulatedTransmitter transmitter;
    fixtures::SimulatedFrame frame(transmitter);
    CDemoDtmStatus status(kTag, [&frame] { return frame.GetCommunication(); });
    CCommunicationProvider provider;
    bool complete = false;
    try {
        GetLanguageSupport().SetLanguageFromFile(Utf8ToWide(ZELMAR_INSTALL_DIR "/NLS/Language.xml"), L"1033",
                                                 false);
        provider.Initialize(&status, &status);
        complete = ReadDevice(provider);
        complete = UploadAndPrint(provider, status) && complete;
    } catch (const CBaseException& error) {
        std::fprintf(stderr, "HART communication failed: %d %s\n", error.GetCode(),
                     WideToUtf8(error.GetText() + L" " + error.GetDetails()).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "HART communication failed: %s\n", error.what());
    }
    provider.Terminate();
    complete = WriteWindowLayerPicture() == 0 && complete;
    complete = WriteControlFramePicture() == 0 && complete;
    complete = WriteOnlineUiPicture() == 0 && complete;
    complete = WriteControlsPicture() == 0 && complete;
    if (!logFile.empty())
        std::printf("Log records: %s\n", WideToUtf8(logFile).c_str());
    return complete ? 0 : 1;
}
