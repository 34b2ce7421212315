#pragma once
// What the import drives while it runs: a progress bar, or anything with a
// maximum, a step and a position.

namespace tolvane::data {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void SetMaximum(int maximum) = 0;
    // Advances the position by the sink's step.
    virtual void StepIt() = 0;
    virtual void SetPosition(int position) = 0;
};

}  // namespace tolvane::data
