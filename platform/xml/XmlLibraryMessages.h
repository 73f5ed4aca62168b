#pragma once
// The messages libxml2 writes on its own, outside the errors that a parse or
// a query hands back as its result: its generic error output (stderr unless
// set) and the errors it raises without a parser to report them to. They go
// to the sink of the newest living XmlMessageRoute, a line at a time, never
// to the frame's stderr; without a route they are dropped.
// Thread: any. libxml2 keeps its handlers per thread: the layer sets them on
// the calling thread around each parse and restores them after. The routes are
// guarded by a lock of their own, held while a sink runs, so that a route
// never ends during its sink's call; a message raised inside a sink is dropped.
// Owner: a route belongs to whoever makes it. A component that the frame may
// unload keeps its route in its own static storage: the route goes before
// the component's code does.
#include <cstdint>
#include <functional>
#include <string_view>

using XmlMessageSink = std::function<void(std::wstring_view message)>;

class XmlMessageRoute {
public:
    explicit XmlMessageRoute(XmlMessageSink sink);
    ~XmlMessageRoute();
    XmlMessageRoute(const XmlMessageRoute&) = delete;
    XmlMessageRoute& operator=(const XmlMessageRoute&) = delete;

private:
    std::uint64_t m_id;
};
