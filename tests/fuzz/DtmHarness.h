#pragma once
// The DTM fuzz targets' frame: one simulated frame and transmitter, a
// registry and a data folder of their own, and the Zelmar library registered
// once per process. An input that needs a DTM in its first states gets a
// fresh DTMCore made by ProgID; one that needs it online shares the process's
// started DTMCore, which each input finds in one known state: the data set
// and the transmitter as an upload, a download and an upload left them, the
// frame's records empty. An upload of that transmitter reads that data set
// and a download writes what it already holds, so that state costs an
// upload only after an input that changed the data set or the connection, a
// download and a second upload only when one upload does not bring it back,
// and a new DTM only when those do not either; a refused data set leaves a
// DTM as made for the next.
// Nothing waits a fixed time: every step returns when the DTM has answered,
// and the DTM's own delays pass on a fast clock. Whether inputs stay
// independent is checked by replaying a corpus both ways (Trace).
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
#include <vector>

class DtmHarness {
public:
    static DtmHarness& Instance();
    // The harness for a new input: what the frame recorded for the last one is forgotten.
    static DtmHarness& ForInput();

    // A DTMCore just made, not yet initialised; aborts when none can be made.
    std::unique_ptr<fixtures::DtmScenario> Fresh();
    // The bytes as the stored data set of a DTMCore as made
    // (IPersistStreamInit::Load); the answer. A DTM that took them goes
    // through `loaded`, then is let go. One that refused them is kept for the
    // next load: a refused load leaves the DTM as made (one that does not
    // persist as one is a finding), and making one costs more than most inputs.
    std::wstring LoadFresh(const std::vector<std::uint8_t>& bytes,
                           const std::function<void(fixtures::DtmScenario&)>& loaded);
    // The started DTMCore, online, with its data set and the transmitter as
    // Settles left them: brought back when the input before left another
    // saved data set or no connection. One that then still differs is let go
    // and a new one started, so an input never sees what an earlier one left.
    fixtures::DtmScenario& Online();
    // The frame's call on the DTM, on the frame's thread; "TRUE", "FALSE" or the failure.
    std::wstring Call(fixtures::DtmScenario& scenario,
                      const std::function<HRESULT(IDtm&, VARIANT_BOOL*)>& call);
    // The frame lets the DTM go as it does after PrepareToRelease.
    void Release(std::unique_ptr<fixtures::DtmScenario> scenario);

    // What the input did so far: the frame's calls and events, the
    // transmitter's commands, the input's notes and the online DTM's data
    // set when the input used it, one a line, without threads.
    std::string Trace();
    void Note(const std::wstring& line) { m_notes += line + L"\n"; }

    fixtures::SimulatedFrame& Frame() { return *m_frame; }
    fixtures::SimulatedTransmitter& Transmitter() { return m_transmitter; }

private:
    DtmHarness();
    // A DTMCore started as a frame starts a new one for this transmitter, up
    // to its communication.
    std::unique_ptr<fixtures::DtmScenario> Started();
    // IPersistStreamInit::GetSizeMax; 0 when it fails.
    std::uint64_t PersistSize(fixtures::DtmScenario& scenario);
    // The DTM's upload of the transmitter, as the harness asks it.
    static bool Uploads(fixtures::DtmScenario& scenario);
    // Upload, download and upload again: the state the online DTM is kept in.
    // A download's replies carry values no upload reads, and the upload
    // after it takes them into the online data set as well.
    static bool Settles(fixtures::DtmScenario& scenario);
    // The rest of Settles after an upload.
    static bool SettlesUploaded(fixtures::DtmScenario& scenario);
    // The online DTM still connected and holding the data set its first
    // upload left, so that an input that changed nothing needs no upload.
    bool AsUploaded();
    // The frame as made and the transmitter as Settles left it (as made
    // while no DTM is online), their records empty.
    void ResetFrame();
    // The DTMs the harness keeps are let go when the process ends; once a DTM was made.
    void LetGoAtExit();
    // The started DTMCore goes as a frame lets a connected DTM go.
    void ReleaseOnline();

    FastClock m_clock;
    TemporaryRegistry m_registry;
    TempFolder m_data;
    fixtures::SimulatedTransmitter m_transmitter;
    std::unique_ptr<fixtures::SimulatedFrame> m_frame;
    std::wstring m_library;
    // The transmitter's commands before the input began.
    std::size_t m_commandsBefore = 0;
    std::wstring m_notes;
    bool m_wentOnline = false;
    // A DTMCore as made, kept from a refused load, and the size a DTM as made persists.
    std::unique_ptr<fixtures::DtmScenario> m_spare;
    std::uint64_t m_sizeAsMade = 0;
    // Declared after the frame: let go before it.
    std::unique_ptr<fixtures::DtmScenario> m_online;
    // The online DTM's data set as Settles left it, saved, and the transmitter as it left it.
    std::vector<std::uint8_t> m_uploaded;
    std::unique_ptr<fixtures::SimulatedTransmitter> m_settledTransmitter;
};

// The replay's view of the last input: DtmHarness::Trace.
std::string FuzzInputTrace();

// The bytes as UTF-8 text.
std::wstring FuzzText(const std::uint8_t* data, std::size_t size);
