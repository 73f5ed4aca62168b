#pragma once
// The DTM fuzz targets' frame: one simulated frame and transmitter, a
// registry and a data folder of their own, and the Zelmar library registered
// once per process. An input that needs a DTM in its first states gets a
// fresh DTMCore made by ProgID; one that needs it online shares the process's
// started DTMCore, which each input finds in one known state: the transmitter
// as made, the frame's records empty and the data set just uploaded from it.
// Nothing waits a fixed time: every step returns when the DTM has answered,
// and the DTM's own delays pass on a fast clock.
// Thread: the fuzzer's; the DTM is used on the frame's thread only.
#include "FastClock.h"
#include "fixtures/DtmScenario.h"
#include "fixtures/SimulatedFrame.h"
#include "fixtures/SimulatedTransmitter.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TemporaryRegistry.h"

#include <functional>
#include <memory>
#include <string>

class DtmHarness {
public:
    static DtmHarness& Instance();

    // A DTMCore just made, not yet initialised; aborts when none can be made.
    std::unique_ptr<fixtures::DtmScenario> Fresh();
    // The started DTMCore, online with the transmitter as made and its data
    // set just uploaded from it. One that no longer uploads is let go and a
    // new one started, so an input never sees what an earlier one left.
    fixtures::DtmScenario& Online();
    // The frame's call on the DTM, on the frame's thread; "TRUE", "FALSE" or the failure.
    std::wstring Call(fixtures::DtmScenario& scenario,
                      const std::function<HRESULT(IDtm&, VARIANT_BOOL*)>& call);
    // The frame lets the DTM go as it does after PrepareToRelease.
    void Release(std::unique_ptr<fixtures::DtmScenario> scenario);

    fixtures::SimulatedFrame& Frame() { return *m_frame; }
    fixtures::SimulatedTransmitter& Transmitter() { return m_transmitter; }

private:
    DtmHarness();
    // A DTMCore started as a frame starts a new one for this transmitter, up
    // to its communication.
    std::unique_ptr<fixtures::DtmScenario> Started();
    // The frame and the transmitter as made, their records empty.
    void ResetFrame();
    // The started DTMCore goes as a frame lets a connected DTM go.
    void ReleaseOnline();

    FastClock m_clock;
    TemporaryRegistry m_registry;
    TempFolder m_data;
    fixtures::SimulatedTransmitter m_transmitter;
    std::unique_ptr<fixtures::SimulatedFrame> m_frame;
    std::wstring m_library;
    // Declared after the frame: let go before it.
    std::unique_ptr<fixtures::DtmScenario> m_online;
};

// The bytes as UTF-8 text.
std::wstring FuzzText(const std::uint8_t* data, std::size_t size);
