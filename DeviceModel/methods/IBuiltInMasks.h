#pragma once
// IBuiltInMasks: the abort and retry masks a method's send built-ins apply;
// Reset brings back the defaults.
// Thread: the DTM core's worker thread. Owner: the method.
class IBuiltInMasks {
public:
    virtual ~IBuiltInMasks() = default;
    virtual void Reset() = 0;
};
