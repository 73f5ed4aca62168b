#pragma once
// The simulated frame with the simulated transmitter behind it, for tests
// that make the DTM from the built library through DtmScenario, as a frame
// does: an empty registry and a fresh user-data folder (the DTM's log and
// settings) for each test. `Base` is the gtest fixture kind (plain or
// parameterized).
// Thread: the test's; the frame runs its own thread. Owner: gtest.
#include "fixtures/ServerChecks.h"
#include "fixtures/SimulatedFrame.h"
#include "fixtures/SimulatedTransmitter.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TemporaryRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace test {

template <class Base = ::testing::Test> class FrameOverLibrary : public Base {
protected:
    void SetUp() override {
        m_library = fixtures::BuiltLibraryPath("libZelmar.so");
        ASSERT_FALSE(m_library.empty()) << "ZELMAR_TEST_BIN is not set";
        setenv("XDG_DATA_HOME", m_data.Path().c_str(), 1);
        m_frame = std::make_unique<fixtures::SimulatedFrame>(m_transmitter);
    }
    void TearDown() override {
        m_frame.reset();
        unsetenv("XDG_DATA_HOME");
    }

    TemporaryRegistry m_registry;
    TempFolder m_data;
    fixtures::SimulatedTransmitter m_transmitter;
    std::unique_ptr<fixtures::SimulatedFrame> m_frame;
    std::wstring m_library;
};

} // namespace test
