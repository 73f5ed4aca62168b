/*
 * Puts the bytes of a HART reply and its unit codes into words. The tables share one entry type
 * but are read in two ways: Find compares a code as a whole number, and BitsText tests it as a
 * mask. ReplyStatusText picks the way for the first byte by the status kind and then adds the
 * device status, which is read as bits in both cases.
 */
#include "demo/HartTexts.h"

#include <cstdio>

namespace {

struct CodeText {
    std::uint8_t code;
    const char* text;
};

constexpr CodeText kResponseCodes[] = {
    {0, "success"},
    {2, "invalid selection"},
    {3, "passed parameter too large"},
    {4, "passed parameter too small"},
    {5, "too few data bytes received"},
    {6, "device-specific command error"},
    {7, "in write-protect mode"},
    {16, "access restricted"},
    {32, "device busy"},
    {64, "command not implemented"},
};

// Bits of the device status byte, most significant first.
constexpr CodeText kDeviceStatusBits[] = {
    {0x80, "device malfunction"},
    {0x40, "configuration changed"},
    {0x20, "cold start"},
    {0x10, "more status available"},
    {0x08, "loop current fixed"},
    {0x04, "loop current saturated"},
    {0x02, "non-primary variable out of limits"},
    {0x01, "primary variable out of limits"},
};

// Bits of the first status byte when it reports a communication error.
constexpr CodeText kCommunicationErrorBits[] = {
    {0x40, "vertical parity error"},     {0x20, "overrun error"},   {0x10, "framing error"},
    {0x08, "longitudinal parity error"}, {0x02, "buffer overflow"},
};

constexpr CodeText kPressureUnits[] = {
    {1, "inH2O (68 degF)"},
    {2, "inHg (0 degC)"},
    {3, "ftH2O (68 degF)"},
    {4, "mmH2O (68 degF)"},
    {5, "mmHg (0 degC)"},
    {6, "psi"},
    {7, "bar"},
    {8, "mbar"},
    {9, "g/cm2"},
    {10, "kg/cm2"},
    {11, "Pa"},
    {12, "kPa"},
    {13, "torr"},
    {14, "atm"},
    {237, "MPa"},
    {238, "inH2O (4 degC)"},
    {239, "mmH2O (4 degC)"},
};

// The text is a literal and stays valid for the whole run. A code without an entry gives null, so
// callers must test the result before they build a string from it.
template <std::size_t N> const char* Find(const CodeText (&table)[N], std::uint8_t code) {
    for (const CodeText& entry : table)
        if (entry.code == code)
            return entry.text;
    return nullptr;
}

// Names the set bits in table order: 0x48 against the device status table gives "configuration
// changed, loop current fixed". Bits without an entry add nothing, and when no listed bit is set
// the text is the one passed as none, which must not be null.
template <std::size_t N>
std::string BitsText(const CodeText (&table)[N], std::uint8_t bits, const char* none) {
    std::string text;
    for (const CodeText& entry : table) {
        if ((bits & entry.code) == 0)
            continue;
        text += text.empty() ? "" : ", ";
        text += entry.text;
    }
    return text.empty() ? none : text;
}

// The text has four characters, such as 0x08, and fits the buffer with its terminator.
std::string Hex(std::uint8_t value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02X", value);
    return buffer;
}

} // namespace

std::string ReplyStatusText(const HARTResponseStatus& status) {
    std::string text;
    if (status.kind == HARTResponseStatus::kCommunicationStatus) {
        text = "communication error " + Hex(status.value) + " (" +
               BitsText(kCommunicationErrorBits, status.value, "no flag set") + ")";
    } else {
        const char* meaning = Find(kResponseCodes, status.value);
        // The byte is promoted to int, so to_string gives digits and not a character.
        text = "response code " + std::to_string(status.value) + " (" +
               (meaning ? meaning : "command-specific") + ")";
    }
    return text + "; device status " + Hex(status.deviceStatus) + " (" +
           BitsText(kDeviceStatusBits, status.deviceStatus, "OK") + ")";
}

std::string UnitText(std::uint8_t unitCode) {
    const char* unit = Find(kPressureUnits, unitCode);
    return unit ? unit : "unit code " + std::to_string(unitCode);
}
