// SPDX-License-Identifier: MIT
// The values of the derived channels of a record.
#pragma once

#include "core/decoder_state.h"
#include "derived/derived_file.h"

#include <memory>
#include <span>

namespace ardune {

// Evaluates the channels of one derived-channels file, record by record.
// Each expression is compiled once, its names bound to the evaluator's own
// copies of the values, never to the caller's records. One evaluator is used
// by one thread at a time; several evaluators may run at once.
class DerivedEvaluator {
public:
    // Compiles the channels of `file` (a channel that does not compile, which
    // ParseDerived never keeps, always has no value).
    explicit DerivedEvaluator(const DerivedFile& file);
    ~DerivedEvaluator();
    DerivedEvaluator(const DerivedEvaluator&) = delete;
    DerivedEvaluator& operator=(const DerivedEvaluator&) = delete;

    // The derived values of a record: `current` its 100 values, `previous`
    // the 100 values of the record before it in the pass (nullptr at a
    // pass's first record). out[K-1] becomes dK's value; NaN ("no value")
    // for an id the file does not define, a result that is not finite, and
    // a channel that reads a value without one (a pN at a pass's first
    // record, a NaN input, a dK without value). Allocates nothing.
    void Evaluate(std::span<const double, kChannelCount> current, const double* previous,
                  std::span<double, kMaxDerivedChannels> out);

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

} // namespace ardune
