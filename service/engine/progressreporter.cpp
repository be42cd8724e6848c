/*
 * Scales a fraction to whole steps and calls the callback only when the step rises; a repeated or
 * lower fraction returns true.
 */
#include "progressreporter.h"

#include <algorithm>
#include <cmath>

namespace zelvo_engine {

bool ProgressReporter::at(double fraction)
{
    int64_t p = static_cast<int64_t>(std::floor(fraction * kTotal));
    p = std::max<int64_t>(m_last < 0 ? 0 : m_last, std::min<int64_t>(p, kTotal));
    if (p == m_last) {
        return true;
    }
    m_last = p;
    return !m_progress || m_progress(p, kTotal);
}

} // namespace zelvo_engine
