#include "FastClock.h"

#include <chrono>

namespace {

// Twenty clock milliseconds pass in each real one.
constexpr std::chrono::milliseconds kStep(1);
constexpr std::uint64_t kStepMilliseconds = 20;

} // namespace

FastClock::FastClock()
    : m_pacer([this] {
          while (!m_stop.load()) {
              std::this_thread::sleep_for(kStep);
              m_clock.Advance(kStepMilliseconds);
          }
      }) {}

FastClock::~FastClock() {
    m_stop.store(true);
    m_pacer.join();
}
