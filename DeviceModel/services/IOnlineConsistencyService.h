#pragma once
// IOnlineConsistencyService: reads the online data set's related parameters
// from the device, so that evaluating the online data set matches the
// device, and remembers whether it does.
// Thread: the read on the DTM core's worker thread; the flags and Cancel
// from the frame's thread too. Owner: the device model.
#include <cstdint>

class IOnlineConsistencyService {
public:
    virtual ~IOnlineConsistencyService() = default;
    // Blocks until the read ends; true when it succeeded. Never throws.
    virtual bool CreateConsistentOnlineDataSet() = 0;
    virtual bool IsConsistent() = 0;
    virtual void ResetConsistency() = 0;
    virtual void SetConsistent() = 0;
    // Stops the running read before its next parameter; the data set counts
    // as not consistent from now on.
    virtual void Cancel() = 0;
    virtual std::int32_t GetParameterSelection() = 0;
    virtual void SetParameterSelection(std::int32_t selection) = 0;
};
