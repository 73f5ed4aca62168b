#pragma once
// CHartUploadService: the upload of a HART device: the listed parameters,
// then a list of HART commands executed as they are (their replies land in
// the data set). A command the device refuses or that fails to reach it
// fails the upload like an unreadable parameter. The reply of the upload's
// identity check answers the upload's own read of command 0.
// Thread and owner: as CUploadService. The communication service must be
// the HART one; the device model creates both.
#include <vector>

#include "DeviceModel/commands/CommandIdentifier.h"
#include "DeviceModel/services/UploadService.h"

class CHartUploadService : public CUploadService {
public:
    explicit CHartUploadService(const CUpDownLoadEnvironment& environment);

    bool PerformUploadFromDevice(bool* aborted) override;
    std::vector<std::int32_t> ValuesRead() override;
    // Appends a command to execute after the parameters; filled during start-up.
    void AddReadCommand(const CCommandIdentifier& command) { m_readCommands.push_back(command); }

    void ProcessParameterList(std::uint32_t count, std::uint32_t total);
    void ProcessCommandList(std::uint32_t count, std::uint32_t total);

private:
    void ExecuteReadCommand(const CCommandIdentifier& command);

    std::vector<CCommandIdentifier> m_readCommands;
};
