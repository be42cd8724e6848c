// A process that dies in the middle of a subtitle job, as one killed during a
// batch does: jobvictim WAV SIGNIN USER runs the job with an engine that
// prints "working" once the job is charged and then waits to be killed.
#include "service/enginehook.h"
#include "service/zelvoclient.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

int quiet(_ProgressRecord *)
{
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4)
        return 2;
    zelvo_service::SetEngineForTesting([](const int16_t *, size_t, const std::vector<zelvo_engine::Line> *,
                                          std::vector<zelvo_engine::Cue> &, const zelvo_engine::Progress &) {
        std::printf("working\n");
        std::fflush(stdout);
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
        return zelvo_engine::Status::Failed;
    });
    _ProgressRecord record = {nullptr, nullptr};
    _UploadInfo info = {};
    info.progress = &record;
    info.progress_func = quiet;
    char *out = nullptr;
    const int rc = subtitle_audio(subtitle_start("local", 30000), argv[3], argv[2], argv[1], nullptr, &info, &out);
    std::printf("ended %d %d\n", rc, errnum);
    return 1;
}
