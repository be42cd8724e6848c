// The player's state record and the records it is built from: packet queues,
// frame rings, stream decoders, clocks and audio device parameters. One
// VideoState per opened file; every player thread works on it.
#ifndef ZELVO_VIDEO_PLAYERSTATE_H
#define ZELVO_VIDEO_PLAYERSTATE_H

#include "video/playerengine.h"

#include <stdint.h>

#include <atomic>

#include <SDL/SDL.h>
#include <SDL/SDL_thread.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/avfft.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// ---------------------------------------------------------------- packets

// One queued packet. The link owns the packet and its data.
struct _PacketLink
{
    AVPacket *Packet;
    _PacketLink *Next;   // null at the tail
    int Serial;          // the queue's serial when the packet was appended
};

// Fields read by other threads without a lock are atomics (relaxed use is
// enough: each reader tolerates a momentarily stale value).
typedef std::atomic<int> AtomicInt;
typedef std::atomic<double> AtomicDouble;

// Compressed packets from the reader thread to one decoder thread.
struct _PacketFifo
{
    _PacketLink *First, *Last;  // both null when empty
    int PacketCount;
    int ByteCount;              // data sizes plus one link size per packet
    AtomicInt AbortRequest;           // 1: puts refused, gets return -1
    AtomicInt Serial;           // +1 each time FlushPacket is appended; clocks read it
    SDL_mutex *Mutex;
    SDL_cond *Cond;             // wakes a waiting get
};

// ---------------------------------------------------------------- frames

enum { FrameRingMaxSlots = 16 };

// One decoded picture, subtitle or audio frame.
struct _FrameSlot
{
    AVFrame *Frame;          // allocated once with the ring
    AVSubtitle Subtitle;     // subtitle ring only
    int Serial;
    double Pts;              // seconds; NaN without timestamp
    double Duration;         // seconds
    int64_t Pos;             // byte offset of the source packet, -1 unknown
    SDL_Overlay *Overlay;    // picture ring only: the picture for display
    // The overlay holds this slot's picture. Where the prepared picture below
    // is shown instead, the overlay is left unfilled and Frame keeps the
    // decoded picture, so the play thread can fill the overlay should the
    // picture go the overlay's way after all (a surface of another size).
    int OverlayFilled;
    int Allocated;           // the overlay matches the picture size
    int Reallocate;          // the overlay must be created again
    int Width, Height;
    AVRational Sar;          // sample (pixel) aspect
    // Without a hardware overlay: the picture already scaled and converted
    // into the surface's own pixel format by the decoder thread, for a
    // surface of RgbForW x RgbForH (the play thread then only copies it).
    // Null when the overlay is shown instead. Owned by the slot.
    uint8_t *Rgb;
    int RgbPitch, RgbW, RgbH;
    int RgbForW, RgbForH;
};

// Decoded items from a decoder thread to their consumer.
struct _FrameRing
{
    _FrameSlot Slots[FrameRingMaxSlots];
    int ReadIndex;
    int WriteIndex;
    int Count;               // items in the ring, a kept shown item included
    int MaxSize;             // at most FrameRingMaxSlots
    int KeepLast;            // the item last shown stays until the next is shown
    int Shown;               // the item at the read index was shown and is only kept
    SDL_mutex *Mutex;
    SDL_cond *Cond;
    _PacketFifo *Queue;      // whose abort flag and serial the ring follows
};

// ---------------------------------------------------------------- decoders

// Decoding state of one stream that lives between packets.
struct _StreamDecoder
{
    AVPacket *Packet;             // the packet being decoded
    _PacketFifo *Queue;
    AVCodecContext *CodecContext;
    int PacketSerial;             // serial of the packet last taken
    AtomicInt Finished;           // 0, or the serial at which the stream was drained
    int PacketPending;            // Packet still has to be handed to the codec
    SDL_cond *EmptyQueueCond;     // ContinueReadCondition of the state
    int64_t StartPts;             // audio: first timestamp assumed after a flush
    AVRational StartPtsTb;
    int64_t NextPts;              // audio: timestamp expected for the next frame
    AVRational NextPtsTb;
    SDL_Thread *Thread;           // null when not running
};

// ---------------------------------------------------------------- clocks

struct _PlayClock
{
    AtomicDouble Pts;           // clock value at the last update (s)
    AtomicDouble PtsDrift;      // Pts minus the time of the last update
    AtomicDouble LastUpdated;   // s, monotonic clock
    AtomicDouble Speed;         // 1.0; only the external clock changes it
    AtomicInt Serial;           // serial of the data that set the clock
    AtomicInt Paused;
    AtomicInt *QueueSerial;     // the serial the clock follows
};

// ---------------------------------------------------------------- audio

struct AudioDeviceParams
{
    int SampleRate;
    int Channels;
    AVChannelLayout ChannelLayout;
    enum AVSampleFormat SampleFormat;  // the device is always signed 16-bit
    int FrameSize;                     // bytes of one sample of all channels
    int BytesPerSec;
};

// ---------------------------------------------------------------- constants

enum
{
    AvSyncAudioMaster = 0,
    AvSyncVideoMaster = 1,
    AvSyncExternalClock = 2
};

enum
{
    ShowModeNone = -1,
    ShowModeVideo = 0,
    ShowModeWaves = 1,
    ShowModeRdft = 2
};

enum
{
    PictureRingSize = 3,
    SubtitleRingSize = 16,
    SampleRingSize = 9,
    SampleDisplaySize = 524288,   // int16 samples of the audio display ring
    SilenceBufferSize = 512
};

// Seek flags of the media library kept in SeekFlags.
enum
{
    PlayerSeekByte = 2,   // AVSEEK_FLAG_BYTE
    PlayerSeekAny = 4     // AVSEEK_FLAG_ANY
};

// ---------------------------------------------------------------- the state

struct VideoState
{
    SDL_Thread *ReadThread;
    const AVInputFormat *InputFormat;   // always null: detect
    AtomicInt AbortRequest;
    AtomicInt ForceRefresh;
    AtomicInt Paused;
    int LastPaused;
    AtomicInt QueueAttachmentsRequest;
    AtomicInt SeekRequest;
    std::atomic<int> SeekFlags;          // written before SeekRequest is set
    std::atomic<int64_t> SeekTarget;
    std::atomic<int64_t> SeekRelative;
    AtomicInt ReadPauseResult;      // read by the pause toggle on the play thread
    std::atomic<AVFormatContext *> FormatContext;
    AtomicInt Realtime;

    _PlayClock AudioClock;
    _PlayClock VideoClock;
    _PlayClock ExternalClock;

    _FrameRing PictureRing;
    _FrameRing SubtitleRing;
    _FrameRing SampleRing;

    _StreamDecoder AudioDecoder;
    _StreamDecoder VideoDecoder;
    _StreamDecoder SubtitleDecoder;

    AtomicInt AudioStreamIndex;
    int SyncType;

    AtomicDouble AudioBufferEndPts;
    AtomicInt AudioBufferEndSerial;
    double AudioDiffCum;
    double AudioDiffAvgCoef;
    double AudioDiffThreshold;
    int AudioDiffAvgCount;
    std::atomic<AVStream *> AudioStream;
    _PacketFifo AudioQueue;
    int AudioHwBufSize;                       // bytes of the SDL device buffer
    uint8_t SilenceBuffer[SilenceBufferSize];
    uint8_t *AudioBuffer;                     // the chunk being played
    uint8_t *ResampleBuffer;
    unsigned int AudioBufferSize;             // bytes
    unsigned int ResampleBufferCapacity;      // bytes
    int AudioBufferIndex;                     // read index in bytes
    AtomicInt AudioUnplayedBytes;                   // left in the chunk after a callback
    AudioDeviceParams AudioSource;            // format of the decoded audio
    AudioDeviceParams AudioTarget;            // format of the device
    SwrContext *Resampler;

    AtomicInt EarlyDrops;
    AtomicInt LateDrops;

    AtomicInt ShowMode;
    int16_t SampleDisplayRing[SampleDisplaySize];
    AtomicInt SampleDisplayIndex;
    int LastStartIndex;
    RDFTContext *Rdft;
    int RdftBits;
    FFTSample *RdftData;
    int SpectrumColumn;
    double LastAudioDisplayTime;

    AtomicInt SubtitleStreamIndex;
    std::atomic<AVStream *> SubtitleStream;
    _PacketFifo SubtitleQueue;

    AtomicDouble FrameTimer;
    double FrameLastReturnedTime;   // stays 0
    double FrameLastFilterDelay;    // stays 0

    AtomicInt VideoStreamIndex;
    std::atomic<AVStream *> VideoStream;
    _PacketFifo VideoQueue;

    double MaxFrameDuration;        // 10 s with discontinuous timestamps, else 3600 s
    SwsContext *Scaler;
    SwsContext *RgbScaler;   // video decoder thread: pictures into the surface's format
    SwsContext *SizeScaler;  // video decoder thread: pictures to the size they are shown at
    uint8_t *ScaledPicture[4]; // SizeScaler's YUV 4:2:2 result, ScaledW x ScaledH (owned)
    int ScaledLinesize[4];
    int ScaledW, ScaledH;
    SwsContext *LateScaler;  // play thread: overlays filled from a kept picture
    SDL_Rect LastDisplayRect;

    AtomicInt EndOfFile;
    char *FileName;                 // the whole path given to PlayerRun (owned)
    int Width, Height, XLeft, YTop;  // the window area; XLeft, YTop stay 0
    AtomicInt Step;

    int LastVideoStream, LastAudioStream, LastSubtitleStream;

    // A seek lands on the key frame at or before its target; the decoders
    // then leave out what comes before the target (SeekPts, seconds of the
    // streams' time; NaN after a seek by bytes), for the serials the seek
    // began (each decoder's queue serial after its flush).
    AtomicDouble SeekPts;
    AtomicInt VideoSeekSerial;
    AtomicInt AudioSeekSerial;
    // After a seek the sound waits until the first picture of the new place
    // is shown (decoding from the key frame takes longer for the pictures
    // than for the sound), at most until SoundWaitUntil (monotonic seconds).
    AtomicInt SoundWaitsForPicture;
    AtomicDouble SoundWaitUntil;
    // The file opens paused at this position (seconds from the container's
    // start) and shows its picture there; NaN: it opens playing at the start.
    double StartPausedAt;

    SDL_cond *ContinueReadCondition;

    PlayEventCallback Callback;
    void *CallbackUser;
};

// ---------------------------------------------------------------- process-wide

extern std::atomic<VideoState *> g_pVideoState;     // the current player, or null
extern std::atomic<int> g_iMixVolume;     // 0..128, 64 at start
extern int g_iWindowWidth, g_iWindowHeight;
extern int g_iDefaultWidth, g_iDefaultHeight;
// Marker packet that starts a new serial; its data points to itself.
extern AVPacket FlushPacket;
// Seek by bytes: -1 until the first file decides it (then 0 or 1).
extern int g_iSeekByBytes;
// Infinite buffer: -1 automatic, 1 for realtime sources.
extern int g_iInfiniteBuffer;
// Start time (microseconds) of the current audio callback, 0 before the first.
extern std::atomic<int64_t> g_llAudioCallbackTime;
// Where the next state opens paused (seconds from the container's start), NaN:
// it plays from the start. Taken by OpenPlayerState.
extern std::atomic<double> g_dStartPausedAt;

// Makes FlushPacket a marker (data pointing to itself). Idempotent.
void PrepareFlushPacket(void);
int IsFlushPacket(const AVPacket *pPacket);

// Builds a state for the file with its event sink and starts its reader
// thread (the sink is in place before the reader can report; a null user
// pointer gives the sink the state itself); null on failure.
VideoState *OpenPlayerState(const char *pszFileName, PlayEventCallback pfnCallback, void *pUser);
// The reader thread's function (SDL thread, the state as argument).
int ReaderThreadMain(void *pArg);
// Asks the reader for a seek (target and relative amount in microseconds, or
// bytes); dropped while another seek is pending.
void RequestSeek(VideoState *is, int64_t llTarget, int64_t llRelative, int iByBytes);
// Stops every thread of the state and frees it.
void ClosePlayerState(VideoState *is);

// Container duration in seconds (a large negative number when unknown) and
// start time in seconds (0 when unknown); positions are reported relative to
// the start.
double PlayerContainerDuration(const VideoState *is);
double PlayerContainerStart(const VideoState *is);

#endif
