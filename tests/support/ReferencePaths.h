#pragma once

// Runs the effects' plain per-sample reference paths while it lives (see
// useReferencePaths in dsp/VectorWidth.h), restoring the previous choice:
//   { zib::test::ScopedReferencePaths reference; effect.process (...); }
// A test renders once inside such a scope and once outside it and compares
// the outputs and states bit for bit.

#include "dsp/VectorWidth.h"

namespace zib::test
{
class ScopedReferencePaths
{
public:
    explicit ScopedReferencePaths (bool on = true) : previous (zib::dsp::referencePaths())
    {
        zib::dsp::useReferencePaths (on);
    }
    ~ScopedReferencePaths() { zib::dsp::useReferencePaths (previous); }

    ScopedReferencePaths (const ScopedReferencePaths&) = delete;
    ScopedReferencePaths& operator= (const ScopedReferencePaths&) = delete;

private:
    bool previous;
};
} // namespace zib::test
