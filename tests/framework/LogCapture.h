#pragma once
// Collects what the process logger writes during its lifetime. The capture
// holds the logger's configuration while it lives, by default to write
// warnings and errors to the debug output, which the capture collects; a
// DTM with log settings of its own made later takes over.
#include "framework/foundation/Logger.h"
#include "platform/system/DebugOutput.h"
#include "platform/system/TextConversion.h"

#include <ostream>

#include <memory>
#include <regex>
#include <string>
#include <vector>

class LogCapture {
public:
    // One record: its level and its message line.
    struct Record {
        LogLevel level;
        std::wstring message;
        friend bool operator==(const Record&, const Record&) = default;
        friend void PrintTo(const Record& record, std::ostream* out) {
            *out << static_cast<int>(record.level) << " " << WideToUtf8(record.message);
        }
    };

    explicit LogCapture(const wchar_t* level = L"2")
        : m_hold(GetLogger().Hold(CDefaultLogger::BuildConfiguration(L"", L"0", level))) {}

    std::wstring Text() const { return m_capture.Text(); }
    // Whether what the records say holds the text: the time and thread each
    // record is stamped with are left out (a thread id or a date may hold
    // any digits a test looks for).
    bool Contains(const std::wstring& text) const {
        static const std::wregex kStamp(LR"(\[[^\]\n]*\] \[TID=\d+\] )");
        return std::regex_replace(Text(), kStamp, L"").find(text) != std::wstring::npos;
    }

    // The records so far; each reads "Level: N[, context]", location, message, extra.
    std::vector<Record> Records() const {
        static const std::wstring kLevel = L"Level: ";
        const std::wstring text = Text();
        std::vector<Record> records;
        for (std::size_t at = text.find(kLevel); at != std::wstring::npos; at = text.find(kLevel, at + 1)) {
            const std::size_t header = text.find(L'\n', at);
            const std::size_t location = header == std::wstring::npos ? header : text.find(L'\n', header + 1);
            if (location == std::wstring::npos)
                break;
            const std::size_t message = text.find(L'\n', location + 1);
            records.push_back({static_cast<LogLevel>(std::stoi(text.substr(at + kLevel.size(), 1))),
                               text.substr(location + 1, message - location - 1)});
        }
        return records;
    }

private:
    ScopedDebugOutputCapture m_capture;
    // Ends before the capture does.
    std::unique_ptr<CLoggerHold> m_hold;
};
