#pragma once

#include <cstdint>

// What moves an auto calibration on by one step, in both setup programs: an answer of the module
// (by its report code), a complete capture, or a measured test touch. Each step advances only on
// the one event it waits for, so that a repeated or late answer of an earlier step is not taken
// for the answer of the current one.
struct AutoStepEvent {
    enum Kind { ModuleAnswer, CaptureComplete, TestTouch };

    static AutoStepEvent answer(std::uint32_t code) { return {ModuleAnswer, code}; }
    static AutoStepEvent captureComplete() { return {CaptureComplete, 0}; }
    static AutoStepEvent testTouch() { return {TestTouch, 0}; }

    friend bool operator==(const AutoStepEvent& a, const AutoStepEvent& b)
    {
        return a.kind == b.kind && a.code == b.code;
    }
    friend bool operator!=(const AutoStepEvent& a, const AutoStepEvent& b) { return !(a == b); }

    Kind kind;
    std::uint32_t code;  // the report code of a module answer, else 0
};
