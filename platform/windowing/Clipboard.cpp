/*
 * Holds one optional text behind a mutex; a set replaces the whole text.
 */
#include "platform/windowing/Clipboard.h"

#include <mutex>

namespace {

struct ClipboardStore {
    std::mutex lock;
    std::optional<std::wstring> text; // lock
};

ClipboardStore& Store() {
    static ClipboardStore* store = new ClipboardStore; // threads may outlive static destruction
    return *store;
}

} // namespace

void SetClipboardText(const std::wstring& text) {
    std::lock_guard lock(Store().lock);
    Store().text = text;
}

std::optional<std::wstring> GetClipboardText() {
    std::lock_guard lock(Store().lock);
    // The copy is made before the lock is released, so a later set cannot change what the caller
    // holds.
    return Store().text;
}
