// Lets a test put another engine in place of the speech engine, to show how
// the job handles an engine that fails or reports progress in a given way.
#pragma once

#include "service/engine/engine.h"
#include "service/zelvoclient.h"

#include <functional>
#include <vector>

namespace zelvo_service {

// lines is null for recognition.
using EngineFunc = std::function<zelvo_engine::Status(
    const int16_t *samples, size_t count, const std::vector<zelvo_engine::Line> *lines,
    std::vector<zelvo_engine::Cue> &out, const zelvo_engine::Progress &progress)>;

// An empty function restores the real engine.
ZELVOCLIENT_API void SetEngineForTesting(EngineFunc engine);

// The engine in use (the test's, else the real one).
EngineFunc CurrentEngine();

} // namespace zelvo_service
