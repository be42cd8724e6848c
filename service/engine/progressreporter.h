// Progress of one engine run as positions of a fixed total that never go
// down; each position is passed on once.
#pragma once

#include "engine.h"

namespace zelvo_engine {

class ProgressReporter
{
public:
    static constexpr int64_t kTotal = 1000;

    explicit ProgressReporter(const Progress &progress) : m_progress(progress) {}

    // Reports `fraction` (0..1) of the run; false when the caller cancels.
    bool at(double fraction);

private:
    const Progress &m_progress;
    int64_t m_last = -1;
};

} // namespace zelvo_engine
