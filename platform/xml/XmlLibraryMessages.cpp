/*
 * Collects what libxml2 prints on a thread and hands it, as lines of wide text, to the newest
 * living sink. A route adds its sink to a process-wide list and takes it out when it ends; a
 * message scope swaps the thread's two libxml2 handlers and later puts the former ones back.
 * Generic output gathers in a per-thread buffer until a line is complete, while a structured error
 * is put together in one go. Both end in Deliver, which holds the list's lock while the sink runs.
 */
#include "platform/xml/XmlLibraryMessages.h"

#include "platform/system/TextConversion.h"
#include "platform/xml/XmlLibrary.h"

#include <libxml/globals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Routes {
    std::mutex lock;
    std::uint64_t next = 0;
    std::vector<std::pair<std::uint64_t, XmlMessageSink>> sinks; // the newest last
};

Routes& TheRoutes() {
    static Routes routes;
    return routes;
}

// Set while this thread runs a sink. Deliver tests it before taking the lock, since one thread
// must not lock a std::mutex twice.
thread_local bool t_delivering = false;

void Deliver(std::string_view utf8) {
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' '))
        utf8.remove_suffix(1);
    if (utf8.empty() || t_delivering)
        return;
    Routes& routes = TheRoutes();
    std::lock_guard guard(routes.lock);
    // Only the newest route counts: when its sink is empty the message is dropped, not passed to
    // an older route.
    if (routes.sinks.empty() || !routes.sinks.back().second)
        return;
    t_delivering = true;
    try {
        routes.sinks.back().second(Utf8ToWide(utf8));
    } catch (...) {
        // A sink that fails loses the message; the parse goes on.
    }
    t_delivering = false;
}

// libxml2 writes a message in pieces (place, level, text, the line's
// context): they are joined up to each line's end. A text that never ends
// its line is handed on once it grows beyond any message.
constexpr std::size_t kLongestPending = 4096;
thread_local std::string t_pending;

void OnGenericMessage(void*, const char* format, ...) {
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length <= 0)
        return;
    // vsnprintf returns the full length even when it cuts: for 3000 characters the buffer holds
    // 1023 and the ending zero, so 1023 are appended.
    t_pending.append(buffer, std::min(static_cast<std::size_t>(length), sizeof buffer - 1));
    for (std::size_t end = t_pending.find('\n'); end != std::string::npos; end = t_pending.find('\n')) {
        const std::string line = t_pending.substr(0, end);
        t_pending.erase(0, end + 1);
        Deliver(line);
    }
    if (t_pending.size() > kLongestPending) {
        const std::string line = std::move(t_pending);
        // A moved-from string has unspecified content, so it is cleared before the next piece
        // arrives.
        t_pending.clear();
        Deliver(line);
    }
}

void OnStructuredError(void*, xmlErrorPtr error) {
    if (!error)
        return;
    std::string text = "libxml2 error " + std::to_string(error->code);
    if (error->line > 0)
        text += " at line " + std::to_string(error->line);
    text += ": ";
    text += error->message ? error->message : "";
    Deliver(text);
}

} // namespace

XmlMessageRoute::XmlMessageRoute(XmlMessageSink sink) {
    Routes& routes = TheRoutes();
    std::lock_guard guard(routes.lock);
    m_id = routes.next++;
    routes.sinks.emplace_back(m_id, std::move(sink));
}

XmlMessageRoute::~XmlMessageRoute() {
    Routes& routes = TheRoutes();
    std::lock_guard guard(routes.lock);
    // Found by id and not by position, because routes may end in any order.
    std::erase_if(routes.sinks, [&](const auto& route) { return route.first == m_id; });
}

XmlLibraryMessageScope::XmlLibraryMessageScope()
    : m_generic(xmlGenericError), m_genericContext(xmlGenericErrorContext), m_structured(xmlStructuredError),
      m_structuredContext(xmlStructuredErrorContext) {
    xmlSetGenericErrorFunc(nullptr, OnGenericMessage);
    xmlSetStructuredErrorFunc(nullptr, OnStructuredError);
}

XmlLibraryMessageScope::~XmlLibraryMessageScope() {
    xmlSetGenericErrorFunc(m_genericContext, m_generic);
    xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
    // A message the library left without its line's end is said as it is.
    if (!t_pending.empty()) {
        const std::string line = std::move(t_pending);
        t_pending.clear();
        Deliver(line);
    }
}
