#pragma once
// CHartAnswerScanner: reads the fields of a data-exchange answer in one pass
// over its text, without building a document, for the answers frames send:
// an optional version declaration, elements with ASCII names, attribute
// values the parser keeps as written (no entity, no character it would
// normalise), white space between tags, every prefix declared with a plain
// namespace name. It declines anything else, and any CommunicationError
// element, so that the document reading handles them with its own errors;
// whatever it takes is a well-formed document that yields the same fields.
// Thread: any; no state.
#include <optional>
#include <string>
#include <string_view>

// The texts of an answer the reads need, as "//@byteArray",
// "//Status/@deviceStatus", "//Status/CommunicationStatus",
// "//Status/CommandResponse" and "//Status/*/@value" select them: the first
// match in document order, names compared as written, prefix included.
struct HartAnswerFields {
    std::optional<std::wstring> byteArray;
    std::optional<std::wstring> deviceStatus;
    bool communicationStatus = false;
    bool commandResponse = false;
    std::optional<std::wstring> value;
};

class CHartAnswerScanner {
public:
    // None when the answer is not in the plain form.
    static std::optional<HartAnswerFields> Scan(std::wstring_view answer);
};
