/*
 * Reads, checks and writes the bus information element that holds a HART slave address and two
 * access flags as text. Reading tries a direct match against the exact text the writer produces
 * and falls back to an XML document; writing chooses between the same two forms. Both readings
 * pass the address through one check, whose upper limit depends on whether the text comes from
 * storage or from a parameter document. Members change only after that check has passed. A stored
 * address above the polling range can therefore be held and saved again, but is refused when asked
 * for as a number.
 */
#include "HART/SlaveAddressInfo.h"

#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "ui/text/NumberReader.h"

#include <optional>

namespace {

// The element as this class writes it. A data set's text is read and written
// on every save and load; when all values are plain (no character the writer
// would escape or a reader would normalise) the text is put together and
// taken apart directly, and matches what the document form gives.
constexpr std::wstring_view kPlainHead = L"<BusInformation xmlns=\"x-schema:DTMParameterSchema.xml\" "
                                         L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><SlaveAddress "
                                         L"slaveAddress=\"";
// The head, the access names and this tail serve both GetXML and ReadPlainForm; changing one
// changes what is written and what is recognised together.
constexpr std::wstring_view kPlainTail = L"/></BusInformation>";
constexpr std::wstring_view kReadAccess = L" fdt:readAccess=\"";
constexpr std::wstring_view kWriteAccess = L" fdt:writeAccess=\"";

// An empty text counts as plain. GetXML relies on this for absent access flags, and TakePlainValue
// rules out empty values on its own.
bool IsPlain(std::wstring_view value) {
    for (const wchar_t c : value)
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')))
            return false;
    return true;
}

struct PlainForm {
    std::wstring address;
    std::wstring readAccess;
    std::wstring writeAccess;
};

// The quoted plain value after the name at the front of rest; false when the
// text goes on otherwise.
bool TakePlainValue(std::wstring_view& rest, std::wstring_view name, std::wstring& value) {
    if (rest.substr(0, name.size()) != name)
        return false;
    // The name is consumed before the value is checked, so after a false result rest may already
    // have moved on and the caller has to give up the plain form.
    rest.remove_prefix(name.size());
    const std::size_t end = rest.find(L'"');
    // No closing quote, an empty value or any character besides ASCII letters and digits leaves
    // the text to the document reading.
    if (end == std::wstring_view::npos || end == 0 || !IsPlain(rest.substr(0, end)))
        return false;
    value.assign(rest.substr(0, end));
    rest.remove_prefix(end + 1);
    return true;
}

// Matches the text piece by piece in the writer's order. After the head, 12"
// fdt:readAccess="1"/></BusInformation> gives address "12" and read access "1", and what remains
// equals the tail. Attributes in another order, or extra white space, leave a different rest and
// yield nothing.
std::optional<PlainForm> ReadPlainForm(std::wstring_view text) {
    if (text.substr(0, kPlainHead.size()) != kPlainHead)
        return std::nullopt;
    std::wstring_view rest = text.substr(kPlainHead.size());
    PlainForm form;
    // The name is empty because the head already ends with the attribute's opening quote.
    if (!TakePlainValue(rest, L"", form.address))
        return std::nullopt;
    // An absent attribute is fine and leaves the field empty; one that is present with a value
    // that is not plain rejects the whole form.
    if (rest.substr(0, kReadAccess.size()) == kReadAccess &&
        !TakePlainValue(rest, kReadAccess, form.readAccess))
        return std::nullopt;
    if (rest.substr(0, kWriteAccess.size()) == kWriteAccess &&
        !TakePlainValue(rest, kWriteAccess, form.writeAccess))
        return std::nullopt;
    if (rest != kPlainTail)
        return std::nullopt;
    return form;
}

// An empty value is left out entirely, which the reader takes back as empty. The name brings its
// leading blank and opening quote along.
void AppendPlainValue(std::wstring& text, std::wstring_view name, const std::wstring& value) {
    if (value.empty())
        return;
    text += name;
    text += value;
    text += L'"';
}

// The value as a message shows it: a hostile document's text is cut short.
std::wstring Shown(const std::wstring& text) {
    constexpr std::size_t kLongest = 20;
    return text.size() <= kLongest ? text : text.substr(0, kLongest) + L"...";
}

// The address's value; a text that is no number, no polling address or
// (when stored) no byte throws 550 with the conversion's text and the reason.
// A stored address beyond a polling address loads (earlier versions kept up
// to 255); one beyond a byte no version wrote, and the frame's documents
// could not carry it.
std::uint32_t CheckAddress(const std::wstring& text, const wchar_t* location, bool stored) {
    const NumberReading reading = CNumberReader::ReadInDocument(text, NumberType::UInt32);
    const std::uint32_t highest =
        stored ? CSlaveAddressInfo::kMaxStoredAddress : CSlaveAddressInfo::kMaxPollingAddress;
    // An address of 100 passes when stored, since the limit is then 255, and is refused otherwise,
    // since the limit is 63.
    if (reading.ok() && reading.natural <= highest)
        return static_cast<std::uint32_t>(reading.natural);
    // A number that was read but lies above the limit has no fault of its own, so it is reported
    // as a range fault.
    const std::wstring fault = CNumberReader::FaultText(reading.ok() ? NumberFault::Range : reading.fault);
    const std::wstring rule = stored ? L"a stored address is a whole number from 0 to " +
                                           std::to_wstring(CSlaveAddressInfo::kMaxStoredAddress)
                                     : CSlaveAddressInfo::PollingAddressRule();
    throw CBaseException(ZELMAR_LOCATION(location), ErrorCode::kStandardException,
                         fault + L": slaveAddress=\"" + Shown(text) + L"\"; " + rule);
}

} // namespace

std::wstring CSlaveAddressInfo::PollingAddressRule() {
    return L"a HART polling address is a whole number from 0 to " + std::to_wstring(kMaxPollingAddress);
}

void CSlaveAddressInfo::Parse(const std::wstring& text) {
    Read(text, false);
}

void CSlaveAddressInfo::Read(const std::wstring& text, bool stored) {
    constexpr const wchar_t* kLocation = L"CSlaveAddressInfo::Parse";
    std::wstring address, readAccess, writeAccess;
    try {
        // The check throws before the first move, so a refused address leaves the object as it
        // was.
        if (std::optional<PlainForm> plain = ReadPlainForm(text)) {
            CheckAddress(plain->address, kLocation, stored);
            m_slaveAddress = std::move(plain->address);
            m_readAccess = std::move(plain->readAccess);
            m_writeAccess = std::move(plain->writeAccess);
            m_modified = true;
            return;
        }
        const XmlDocument document = GetXMLLoader().LoadFromString(text, false, GetNullNamespaceManager());
        // Without a SlaveAddress element the three texts stay empty and the assignments below
        // clear the members. ReadFromXML turns that outcome into an error.
        if (document.SelectSingleNode(L"//BusInformation/SlaveAddress")) {
            address = CXMLUtilities::GetNodeValue(document.Node(),
                                                  L"//BusInformation/SlaveAddress/@slaveAddress", true);
            CheckAddress(address, kLocation, stored);
            readAccess = ReadOptional(document, L"//BusInformation/SlaveAddress/@fdt:readAccess");
            writeAccess = ReadOptional(document, L"//BusInformation/SlaveAddress/@fdt:writeAccess");
        }
    }
    ZELMAR_CATCH_AND_RETHROW(kLocation)
    m_slaveAddress = std::move(address);
    m_readAccess = std::move(readAccess);
    m_writeAccess = std::move(writeAccess);
    // Reading marks the object as modified on either path; ReadFromXML takes the mark back for its
    // own result.
    m_modified = true;
}

void CSlaveAddressInfo::ReadFromXML(const std::wstring& text) {
    constexpr const wchar_t* kLocation = L"CSlaveAddressInfo::ReadFromXML";
    // Read into a separate object, so that a failure, or a text without an address, leaves this
    // one untouched.
    CSlaveAddressInfo stored;
    try {
        stored.Read(text, true);
    }
    ZELMAR_CATCH_AND_RETHROW(L"CBusInformation::ReadFromXML")
    if (stored.m_slaveAddress.empty())
        throw CBaseException(ZELMAR_LOCATION(kLocation), ErrorCode::kXmlElementNotFound, L"SlaveAddress");
    // What was just loaded equals what is stored, so there is nothing to save yet.
    stored.m_modified = false;
    *this = stored;
}

std::wstring CSlaveAddressInfo::GetXML() const {
    // An empty address goes to the document writer as well, because the plain reader would not
    // accept one.
    if (!m_slaveAddress.empty() && IsPlain(m_slaveAddress) && IsPlain(m_readAccess) &&
        IsPlain(m_writeAccess)) {
        std::wstring text(kPlainHead);
        text += m_slaveAddress;
        text += L'"';
        AppendPlainValue(text, kReadAccess, m_readAccess);
        AppendPlainValue(text, kWriteAccess, m_writeAccess);
        text += kPlainTail;
        return text;
    }
    // Reached when a value holds a character outside ASCII letters and digits, which the plain
    // form does not cover.
    return WriteElement(L"SlaveAddress", {{L"slaveAddress", m_slaveAddress}}, m_readAccess, m_writeAccess);
}

bool CSlaveAddressInfo::IsEqual(const CBusInformation& other) const {
    try {
        const auto* slave = dynamic_cast<const CSlaveAddressInfo*>(&other);
        if (!slave)
            throw CBaseException(ZELMAR_LOCATION(L""), ErrorCode::kTypeMismatch, L"CSlaveAddressInfo");
        // Compares the address as text and ignores the access flags: "07" and "7" are different
        // here.
        return slave->m_slaveAddress == m_slaveAddress;
    }
    ZELMAR_CATCH_AND_LOG(L"", {})
    return false;
}

// Copies the three texts but not the modified mark, so the copy starts with the mark of a new
// object.
std::unique_ptr<CBusInformation> CSlaveAddressInfo::Clone() const {
    auto copy = std::make_unique<CSlaveAddressInfo>();
    copy->m_slaveAddress = m_slaveAddress;
    copy->m_readAccess = m_readAccess;
    copy->m_writeAccess = m_writeAccess;
    return copy;
}

XmlNode CSlaveAddressInfo::GetClonedNode() const {
    // Built from the current fields through GetXML, so changes made since the last reading are
    // included.
    return CloneElement(GetXML(), L"CSlaveAddressInfo::GetClonedNode");
}

std::uint8_t CSlaveAddressInfo::GetSlaveAddress() const {
    constexpr const wchar_t* kLocation = L"CSlaveAddressInfo::GetSlaveAddress";
    try {
        // Applies the polling limit even to an address that was loaded from storage: a stored 100
        // throws here. The cast loses nothing, as an accepted value is at most 63.
        return static_cast<std::uint8_t>(CheckAddress(m_slaveAddress, kLocation, false));
    }
    ZELMAR_CATCH_AND_RETHROW(kLocation)
}

void CSlaveAddressInfo::SetSlaveAddress(std::uint8_t address) {
    std::wstring text = std::to_wstring(address);
    // Setting the same text again does not raise the modified mark. A stored "07" set to 7 does,
    // because the text becomes "7". The range is not checked here but when the address is read
    // back as a number.
    if (text == m_slaveAddress)
        return;
    m_slaveAddress = std::move(text);
    m_modified = true;
}
