// Audio output: the SDL device, its callback, and the conversion of decoded
// audio frames into the device format. The audio clock set here is the
// player's master clock while audio plays.
#ifndef ZELVO_VIDEO_PLAYERAUDIO_H
#define ZELVO_VIDEO_PLAYERAUDIO_H

#include "video/playerstate.h"

// Opens the SDL device, falling back to other channel counts and rates.
// Returns the device buffer size in bytes, or -1.
int OpenAudioDevice(VideoState *is, const AVChannelLayout *pWantedLayout, int iWantedChannels,
                    int iWantedRate, AudioDeviceParams *pDevice);
void AudioDeviceCallback(void *pOpaque, Uint8 *pStream, int iLength);
int DecodeAudioChunk(VideoState *is);
int SynchronizeAudio(VideoState *is, int iSamples);
void UpdateSampleDisplay(VideoState *is, const int16_t *pSamples, int iBytes);

// The channel count asked for by "SDL_AUDIO_CHANNELS", or 0 when unset or
// below 1; values above 8 count as 8.
int AudioChannelsFromEnvironment(void);
// Device buffer in samples for a rate: about 30 callbacks per second at most.
int AudioDeviceBufferSamples(int iRate);

#endif
