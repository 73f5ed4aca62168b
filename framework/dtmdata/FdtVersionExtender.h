#pragma once
// The FDT version adapter of one DTM: answers which calls to the frame the
// DTM may make in its current state, and which document filter brings its
// documents into the form of the frame's FDT version.
//   CFdtVersionExtender_1_2     FDT 1.2 frames (index 0): every call allowed;
//                               the FDT 1.2 down-filter.
//   CFdtVersionExtender_1_2_1   FDT 1.2.1 frames (index 1): the feature-by-state
//                               table decides; a filter that changes nothing.
// A feature outside 0-29 or a state outside 0-11 is never allowed.
// Thread: the thread of the FDT call; the table is constant. Owner: the
// framework implementation object, through std::unique_ptr; the status is not
// owned. A filter from GetTagFilter lives as long as its adapter.
#include "framework/dtmdata/XMLTagFilter.h"
#include "framework/foundation/DTMStateTypes.h"

#include <cstdint>
#include <string>

class IDTMStatus;

class CFdtVersionExtenderBase {
public:
    virtual ~CFdtVersionExtenderBase() = default;
    virtual std::int32_t GetVersionIndex() const { return 0; }
    virtual CXMLTagFilterBase& GetTagFilter() = 0;
    virtual bool IsFrameFeatureSupported(EFrameFeature) const { return true; }
    // "? Unknown Condition ?" for a number outside the features.
    virtual std::wstring GetFeatureName(EFrameFeature feature) const;
};

class CFdtVersionExtender_1_2 : public CFdtVersionExtenderBase {
public:
    explicit CFdtVersionExtender_1_2(IDTMStatus* status) : m_status(status), m_filter(status) {}
    CXMLTagFilterBase& GetTagFilter() override { return m_filter; }

protected:
    IDTMStatus* m_status; // not owned

private:
    CXMLTagFilter_1_2 m_filter;
};

class CFdtVersionExtender_1_2_1 : public CFdtVersionExtender_1_2 {
public:
    explicit CFdtVersionExtender_1_2_1(IDTMStatus* status)
        : CFdtVersionExtender_1_2(status), m_filter121(status) {}
    std::int32_t GetVersionIndex() const override { return 1; }
    CXMLTagFilterBase& GetTagFilter() override { return m_filter121; }
    // Without a status the state is unknown, so nothing is allowed.
    bool IsFrameFeatureSupported(EFrameFeature feature) const override;

private:
    CXMLTagFilter_1_2_1 m_filter121;
};
