#pragma once
// CUnappliedEditBuffer: the unapplied edits of a data set that no apply
// waits to store: every change of its edit buffer is one.
// Thread: the frame's thread; the buffer is touched under the data sets' lock.
// Owner: the caller; the parameters are borrowed.
#include "DeviceModel/services/IUnappliedEdits.h"

#include <cstdint>

class IParameters;

class CUnappliedEditBuffer final : public IUnappliedEdits {
public:
    CUnappliedEditBuffer(IParameters& parameters, std::uint32_t dataSet)
        : m_parameters(parameters), m_dataSet(dataSet) {}

    bool Any() override;
    bool Drop() override;

private:
    IParameters& m_parameters;
    const std::uint32_t m_dataSet;
};
