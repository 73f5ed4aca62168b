#pragma once
// IOptimizable: an object that can keep an expensive resource alive across a
// run of calls between StartOptimization and EndOptimization.
// Thread: the implementation says. Owner: the implementation's owner.
class IOptimizable {
public:
    virtual ~IOptimizable() = default;
    virtual void StartOptimization() = 0;
    virtual void EndOptimization() = 0;
};
