#pragma once
// IUnappliedEdits: the offline data set's edits that no apply took, as a
// transfer meets them when the frame asks for it. Values an apply took and
// has not stored yet are no such edits: they stay for their apply.
// Thread: the frame's thread. Owner: whoever hands it to a transfer's prepare.

class IUnappliedEdits {
public:
    virtual ~IUnappliedEdits() = default;
    virtual bool Any() = 0;
    // Drops them; true when something was dropped.
    virtual bool Drop() = 0;
};
