/*
 * Passes each text either to the installed sink or, as UTF-8, to stderr. One mutex guards both the
 * call and the exchange of the sink, so once SetDebugOutputSink has returned, the previous sink is
 * no longer running.
 */
#include "platform/system/DebugOutput.h"

#include "platform/system/TextConversion.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace {
std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}
DebugOutputSink& CurrentSink() {
    // A static inside the function is built on first use, so output written during static
    // initialisation finds a constructed sink.
    static DebugOutputSink sink;
    return sink;
}
} // namespace

void OutputDebugString(LPCOLESTR text) {
    const std::wstring_view view = text ? std::wstring_view(text) : std::wstring_view();
    std::lock_guard lock(SinkMutex());
    if (CurrentSink()) {
        CurrentSink()(view);
        return;
    }
    const std::string bytes = WideToUtf8(view);
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) {
    std::lock_guard lock(SinkMutex());
    return std::exchange(CurrentSink(), std::move(sink));
}

struct ScopedDebugOutputCapture::Buffer {
    mutable std::mutex mutex;
    std::wstring text;
};

ScopedDebugOutputCapture::ScopedDebugOutputCapture() : m_buffer(std::make_shared<Buffer>()) {
    // The sink owns a share of the buffer and does not refer to the capture object.
    m_previous = SetDebugOutputSink([buffer = m_buffer](std::wstring_view text) {
        std::lock_guard lock(buffer->mutex);
        buffer->text += text;
    });
}

ScopedDebugOutputCapture::~ScopedDebugOutputCapture() {
    SetDebugOutputSink(std::move(m_previous));
}

std::wstring ScopedDebugOutputCapture::Text() const {
    std::lock_guard lock(m_buffer->mutex);
    return m_buffer->text;
}
