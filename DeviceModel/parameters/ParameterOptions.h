#pragma once
// CParameterOptions: empty polymorphic base of the options objects of the
// typed parameters. Owner: the parameter.
class CParameterOptions {
public:
    virtual ~CParameterOptions() = default;
};
