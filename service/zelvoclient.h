/* The service-client library: accounts, sign-in, remaining service time,
 * consumption record and the subtitle job. The host "local" runs the service
 * inside the calling process against a local store; other hosts are remote
 * services, which this library does not speak (every call fails with error 1).
 *
 * Texts are zero-terminated, in the local code page (GB18030). A negative
 * result is a failure: errnum then holds a positive error number and
 * subtitle_strerror its text. Every call except subtitle_strerror (which
 * callers hand errnum itself) sets errnum to 0 first. */
#ifndef ZELVOCLIENT_H
#define ZELVOCLIENT_H

#if defined(__GNUC__)
#define ZELVOCLIENT_API __attribute__((visibility("default")))
#else
#define ZELVOCLIENT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _ProgressRecord {
    char *text;    /* "TOTAL,POSITION,STAGE", set by the library before each call */
    void *context; /* the caller's, left alone by the library */
} _ProgressRecord;

typedef int (*UploadProgressFunc)(_ProgressRecord *record);

typedef struct _UploadInfo {
    int duration;                 /* whole seconds of the WAV */
    const char *filename;         /* the media file's name */
    long long filesize;           /* bytes of the media file */
    const char *fingerprint;      /* file_finger of the media */
    _ProgressRecord *progress;    /* filled by the library before each progress call */
    UploadProgressFunc progress_func;
    void *job_callback;           /* the caller's JobProgressCallback */
    void *job_user;
} _UploadInfo;

/* Error numbers held by errnum after a failure. */
enum {
    ZELVO_ERR_CONNECT = 1,      /* 无法连接服务 */
    ZELVO_ERR_LOGIN = 2,        /* 用户名或密码错误 */
    ZELVO_ERR_SIGNIN = 3,       /* 登录已失效，请重新登录 */
    ZELVO_ERR_OLD_PASSWORD = 4, /* 原密码错误 */
    ZELVO_ERR_BALANCE = 5,      /* 剩余时长不足 */
    ZELVO_ERR_AUDIO = 6,        /* 音频文件无法读取 */
    ZELVO_ERR_TEXT = 7,         /* 文本文件无法读取 */
    ZELVO_ERR_MEDIA = 8,        /* 媒体文件无法打开 */
    ZELVO_ERR_FAILED = 9,       /* 处理失败 */
    ZELVO_ERR_CANCELLED = 10,   /* 任务已取消 */
    ZELVO_ERR_NO_MODEL = 11     /* 未安装语音识别模型 */
};

ZELVOCLIENT_API int subtitle_start(const char *host, int port);
ZELVOCLIENT_API int subtitle_end(int handle);
ZELVOCLIENT_API int subtitle_login(int handle, const char *user, const char *password,
                                   char **out_signin);
ZELVOCLIENT_API int subtitle_logout(int handle, const char *signin);
ZELVOCLIENT_API int subtitle_update(int handle, const char *user, const char *old_password,
                                    const char *new_password);
ZELVOCLIENT_API int subtitle_balance(int handle, const char *signin, char **out_seconds);
ZELVOCLIENT_API int subtitle_costlog(int handle, const char *signin, int first, int count,
                                     char **out_lines);
ZELVOCLIENT_API int subtitle_alipay(const char *signin, const char *user,
                                    char *buffer /* 4096 bytes, zeroed */);
ZELVOCLIENT_API char *file_finger(const char *media_path);
ZELVOCLIENT_API int subtitle_audio(int handle, const char *user, const char *signin,
                                   const char *wav_path,
                                   const char *transcript_path /* NULL: recognise */,
                                   _UploadInfo *info, char **out_result);
ZELVOCLIENT_API const char *subtitle_strerror(int error);

/* Per thread: the GUI, job and batch threads call at once. */
ZELVOCLIENT_API extern __thread int errnum;

#ifdef __cplusplus
}
#endif

#endif /* ZELVOCLIENT_H */
