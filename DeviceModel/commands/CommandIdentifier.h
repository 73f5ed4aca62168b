#pragma once
// CCommandIdentifier: names one transaction of one command wherever a command
// is passed around, with the (parameter, value) pairs to put into parameters
// before a read or a write of it. A value.
// Thread: owned by the thread that uses it.
#include <cstdint>
#include <vector>

class CCommandIdentifier {
public:
    static constexpr std::int32_t kUndefined = -1;

    struct ValuePair {
        std::int32_t parameterId;
        std::int32_t value;
        friend bool operator==(const ValuePair&, const ValuePair&) = default;
    };

    CCommandIdentifier() = default;
    CCommandIdentifier(std::int32_t commandNumber, std::int32_t transactionNumber)
        : m_commandNumber(commandNumber), m_transactionNumber(transactionNumber) {}
    virtual ~CCommandIdentifier() = default;
    CCommandIdentifier(const CCommandIdentifier&) = default;
    CCommandIdentifier& operator=(const CCommandIdentifier&) = default;

    std::int32_t GetCommandNumber() const { return m_commandNumber; }
    std::int32_t GetTransactionNumber() const { return m_transactionNumber; }

    const std::vector<ValuePair>& GetReadValues() const { return m_readValues; }
    const std::vector<ValuePair>& GetWriteValues() const { return m_writeValues; }
    void AddReadValue(std::int32_t parameterId, std::int32_t value) {
        m_readValues.push_back({parameterId, value});
    }

private:
    std::int32_t m_commandNumber = kUndefined;
    std::int32_t m_transactionNumber = kUndefined;
    std::vector<ValuePair> m_readValues;
    std::vector<ValuePair> m_writeValues;
};
