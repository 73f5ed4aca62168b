#include "platform/system/RegularFile.h"

#include "platform/system/TextConversion.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {
class Descriptor {
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    int Get() const { return m_descriptor; }

private:
    int m_descriptor;
};

RegularFileContent Failure(std::wstring reason) {
    return RegularFileContent{false, {}, std::move(reason)};
}

std::wstring SystemReason(int error) {
    return Utf8ToWide(std::generic_category().message(error));
}
} // namespace

RegularFileContent ReadRegularFile(std::wstring_view path, std::size_t maxBytes) {
    if (path.empty() || path.find(L'\0') != std::wstring_view::npos)
        return Failure(L"The path is not valid.");
    // Non-blocking, so that opening a FIFO without writer returns at once.
    Descriptor file(::open(WideToUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0) {
        const int error = errno;
        if (error == ENOENT)
            return Failure(L"The file does not exist.");
        return Failure(L"The file cannot be opened: " + SystemReason(error) + L".");
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        return Failure(L"The file cannot be examined: " + SystemReason(errno) + L".");
    if (!S_ISREG(info.st_mode))
        return Failure(L"The path does not name a regular file.");
    if (static_cast<unsigned long long>(info.st_size) > maxBytes)
        return Failure(L"The file is larger than " + std::to_wstring(maxBytes) + L" bytes.");
    RegularFileContent content;
    // One byte over the size, for the read that finds the end: a file that
    // did not grow is then held once, never copied into a grown buffer.
    content.bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t length = 0;
    // The file may grow while it is read: read on to its end, within the bound.
    while (true) {
        if (length == content.bytes.size()) {
            if (length > maxBytes)
                return Failure(L"The file is larger than " + std::to_wstring(maxBytes) + L" bytes.");
            content.bytes.resize(length + 4096);
        }
        const ssize_t got = ::read(file.Get(), content.bytes.data() + length, content.bytes.size() - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Failure(L"The file cannot be read: " + SystemReason(errno) + L".");
        if (got == 0)
            break;
        length += static_cast<std::size_t>(got);
    }
    if (length > maxBytes)
        return Failure(L"The file is larger than " + std::to_wstring(maxBytes) + L" bytes.");
    content.bytes.resize(length);
    content.read = true;
    return content;
}
