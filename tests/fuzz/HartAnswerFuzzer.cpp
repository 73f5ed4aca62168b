// Hands arbitrary text to the HART answer reading as the frame's answer to a
// transaction and holds the one-pass scan to the document reading: an answer
// the scan takes must parse, must give the fields the queries select, and
// must read exactly as the same answer does through the document (forced by
// a trailing comment, which the scan declines and the document drops). The
// first byte picks the text's form: UTF-8, or raw 32-bit units (surrogates,
// NULs, values past Unicode). A mismatch aborts; a crash or a hang is a
// finding. The text also goes out as a request's value, which must come
// back as written.
#include "HART/HartAnswerScanner.h"
#include "HART/HartXMLBuilder.h"
#include "HART/HartXMLExtractor.h"
#include "framework/foundation/BaseException.h"
#include "platform/com/ComError.h"
#include "platform/system/TextConversion.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlEscape.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

std::wstring Text(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return {};
    if ((data[0] & 1) == 0)
        return Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    std::wstring text((size - 1) / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data + 1, text.size() * sizeof(wchar_t));
    return text;
}

// What each read of the extractor gives, failures by their code.
std::wstring Outcome(const std::wstring& answer) {
    CHartXMLExtractor extractor;
    std::wstring outcome;
    const auto read = [&](auto step) {
        try {
            outcome += step();
        } catch (const CBaseException& error) {
            outcome += L"error " + std::to_wstring(error.GetCode()) + L" " + error.GetDetails();
        } catch (const ComError&) {
            outcome += L"COM error";
        }
        outcome += L'|';
    };
    read([&] {
        extractor.LoadXML(answer);
        return std::wstring(L"loaded");
    });
    read([&] { return std::wstring(extractor.IsCommunicationError() ? L"communication error" : L"answer"); });
    read([&] {
        const HARTResponseStatus status = extractor.GetResponseStatus();
        return std::to_wstring(status.deviceStatus) + L' ' + std::to_wstring(status.kind) + L' ' +
               std::to_wstring(status.value);
    });
    read([&] {
        std::wstring bytes;
        for (const std::uint8_t byte : extractor.GetResponseData())
            bytes += std::to_wstring(byte) + L' ';
        return bytes;
    });
    return outcome;
}

std::optional<std::wstring> Selected(const XmlDocument& document, const wchar_t* query) {
    const XmlNode node = document.SelectSingleNode(query);
    return node ? std::optional(node.Text()) : std::nullopt;
}

[[noreturn]] void Mismatch(const char* what, const std::wstring& answer) {
    std::fprintf(stderr, "scan and document differ (%s) on: %ls\n", what, answer.c_str());
    std::abort();
}

void CompareFields(const HartAnswerFields& fields, const std::wstring& answer) {
    XmlDocument document;
    document.SetValidateOnParse(false);
    if (!document.LoadXml(answer))
        Mismatch("taken but not well-formed", answer);
    if (fields.byteArray != Selected(document, L"//@byteArray") ||
        fields.deviceStatus != Selected(document, L"//Status/@deviceStatus") ||
        fields.value != Selected(document, L"//Status/*/@value") ||
        fields.communicationStatus !=
            static_cast<bool>(document.SelectSingleNode(L"//Status/CommunicationStatus")) ||
        fields.commandResponse != static_cast<bool>(document.SelectSingleNode(L"//Status/CommandResponse")))
        Mismatch("fields", answer);
}

// The same text as a request's value: the request stays well-formed and
// carries it, a character XML cannot hold read back as U+FFFD.
void CheckRequest(std::uint8_t commandNumber, const std::wstring& value) {
    XmlDocument request;
    if (!request.LoadXml(CHartXMLBuilder().BuildDataExchangeRequest(commandNumber, value, L"00")))
        Mismatch("request not well-formed", value);
    std::wstring expected = value;
    for (wchar_t& c : expected)
        if (!IsXmlCharacter(static_cast<char32_t>(c)))
            c = L'\uFFFD';
    if (Selected(request, L"/*/*/@communicationReference") != expected ||
        Selected(request, L"/*/*/@commandNumber") != std::to_wstring(commandNumber))
        Mismatch("request", value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring answer = Text(data, size);
    CheckRequest(size == 0 ? 0 : data[size - 1], answer);
    const std::wstring outcome = Outcome(answer);
    if (const auto fields = CHartAnswerScanner::Scan(answer)) {
        CompareFields(*fields, answer);
        if (outcome != Outcome(answer + L"<!---->"))
            Mismatch("reads", answer);
    }
    return 0;
}
