// Rewrites the transmitter's HART replies from arbitrary bytes while a
// started DTMCore reads the device (upload), writes it (download) or both,
// as the first byte picks: one transfer is what most inputs need, and costs
// half of two. Each reply then takes four bytes, its kind (bit 0: command response, else
// communication status), the first and the second status byte and a length,
// then that many data bytes. When the bytes run out the transmitter answers
// as itself. Any answer is fine; a crash or a hang is a finding.
#include "DtmHarness.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace {

class ReplyScript {
public:
    ReplyScript(const std::uint8_t* data, std::size_t size) : m_bytes(data, data + size) {}

    void Rewrite(fixtures::HartReply& reply) {
        std::lock_guard guard(m_lock);
        if (m_next + 4 > m_bytes.size())
            return;
        reply.kind = (m_bytes[m_next] & 1) ? fixtures::HartReply::Kind::CommandResponse
                                           : fixtures::HartReply::Kind::CommunicationStatus;
        reply.status = m_bytes[m_next + 1];
        reply.deviceStatus = m_bytes[m_next + 2];
        const std::size_t length = std::min<std::size_t>(m_bytes[m_next + 3], m_bytes.size() - m_next - 4);
        m_next += 4;
        reply.data.assign(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_next),
                          m_bytes.begin() + static_cast<std::ptrdiff_t>(m_next + length));
        m_next += length;
    }

private:
    std::mutex m_lock;
    const std::vector<std::uint8_t> m_bytes;
    std::size_t m_next = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DtmHarness& harness = DtmHarness::ForInput();
    if (size == 0)
        return 0;
    enum Transfers { kUpload = 0, kDownload = 1, kBoth = 2 };
    const int transfers = data[0] % 3;
    fixtures::DtmScenario& scenario = harness.Online();
    auto script = std::make_shared<ReplyScript>(data + 1, size - 1);
    harness.Transmitter().SetReplyFilter(
        [script](std::uint8_t, fixtures::HartReply& reply) { script->Rewrite(reply); });
    if (transfers != kDownload)
        scenario.Upload(L"U1");
    if (transfers != kUpload)
        scenario.Download(L"D1");
    harness.Transmitter().SetReplyFilter({});
    return 0;
}
