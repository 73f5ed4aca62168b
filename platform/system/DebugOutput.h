#pragma once
// The debugger output: text that the system writes for a developer. It goes
// to stderr unless a sink is installed; tests capture it with
// ScopedDebugOutputCapture.
// Thread: any; the sink is called under a lock, one text at a time.
#include "platform/system/Types.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

void OutputDebugString(LPCOLESTR text);

using DebugOutputSink = std::function<void(std::wstring_view text)>;
// Installs a sink (an empty one restores stderr) and returns the previous sink.
// The sink runs under the output lock and must not write debug output itself.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

// Collects the debugger output of its lifetime and restores the previous sink.
class ScopedDebugOutputCapture {
public:
    ScopedDebugOutputCapture();
    ~ScopedDebugOutputCapture();
    ScopedDebugOutputCapture(const ScopedDebugOutputCapture&) = delete;
    ScopedDebugOutputCapture& operator=(const ScopedDebugOutputCapture&) = delete;

    std::wstring Text() const;

private:
    struct Buffer;
    std::shared_ptr<Buffer> m_buffer;
    DebugOutputSink m_previous;
};
