// One run of the subtitle job of the local service: checks, charge, engine,
// result text, with the progress reports of the upload record.
#pragma once

#include "service/zelvoclient.h"

#include <cstdint>
#include <string>

namespace zelvo_service {

class Store;

class SubtitleJob
{
public:
    explicit SubtitleJob(_UploadInfo *info) : m_info(info) {}

    // 0 and the result text, or an error number. A transcript path of null
    // asks for recognition.
    int Run(Store &store, const char *user, const char *signin, const char *wavPath,
            const char *transcriptPath, std::string &result);

private:
    // One report "TOTAL,POSITION,STAGE"; false when the caller cancels.
    bool Report(int64_t total, int64_t position, int stage);

    _UploadInfo *m_info;
    bool m_cancelled = false;
};

} // namespace zelvo_service
