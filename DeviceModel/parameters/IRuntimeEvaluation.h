#pragma once
// IRuntimeEvaluation: hands out a parameter's value wrapper.
class CValueWrapper;

class IRuntimeEvaluation {
public:
    virtual ~IRuntimeEvaluation() = default;
    virtual CValueWrapper* GetValueWrapper() = 0;
};
