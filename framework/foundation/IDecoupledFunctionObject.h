#pragma once

// IDecoupledFunctionObject: a unit of work run on another thread; whoever runs
// it deletes it afterwards through the virtual destructor.
class IDecoupledFunctionObject {
public:
    virtual ~IDecoupledFunctionObject() = default;
    virtual void Execute() = 0;
};
