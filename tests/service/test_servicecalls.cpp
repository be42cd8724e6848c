// The core's service calls: the hosts, OpenServiceSession and LoginAccount,
// and the subtitle job GenerateSubtitles with its progress callback. The
// test stands in front of two library calls (subtitle_login, subtitle_audio)
// to see what reaches the library and to make it fail in ways the local
// service never does; by default they go on to the library.
#include "core/globals.h"
#include "core/servicehosts.h"
#include "core/serviceaccount.h"
#include "core/subtitlejob.h"
#include "core/textcodec.h"
#include "core/workfolder.h"
#include "audio/wavfile.h"
#include "service/enginehook.h"
#include "service/zelvoclient.h"
#include "tests/service/servicefixture.h"

#include <QRegularExpression>
#include <dlfcn.h>

using namespace ServiceFixture;
using zelvo_engine::Cue;
using zelvo_engine::Line;
using zelvo_engine::Status;

namespace {

enum Mode { Forward, FailWithoutNumber, LoginWithoutText };
Mode g_mode = Forward;

// What the last subtitle_audio call was given. A test that expects no call resets it first and
// then looks for the -1 in duration, which a call overwrites.
struct Upload {
    QByteArray user, signin, wav, transcript, filename, fingerprint;
    bool noTranscript = false;
    long long filesize = -1;
    int duration = -1;
} g_upload;
QByteArray g_loginUser;

// The transcript lines the fake engine last received. The flag is kept apart because no list and
// an empty list would look the same in g_lines.
std::vector<Line> g_lines;
bool g_sawLines = false;

// Replaces speech recognition with fixed arithmetic, so that tests can predict each cue. Samples
// come at 16 per millisecond: 2.5 s are 40000 samples, or 2500 ms. Without lines there is one cue
// from 100 ms to half the length, here 1250 ms.
Status fakeEngine(const int16_t *, size_t count, const std::vector<Line> *lines,
                  std::vector<Cue> &out, const zelvo_engine::Progress &progress)
{
    g_sawLines = lines != nullptr;
    g_lines = lines ? *lines : std::vector<Line>();
    // One report from the middle of the work, so that tests see the progress path in use before
    // the closing report.
    progress(1, 2);
    const int64_t ms = int64_t(count) / 16;
    if (!lines) {
        out.push_back({100, ms / 2, 0, "recognised"});
        return Status::Ok;
    }
    // Each line gets an equal share: two lines over 2500 ms give 0 to 1250 and 1250 to 2500. The
    // cue keeps the line's number, which later shows up as iSecondIndex.
    const int64_t step = ms / int64_t(lines->size());
    for (size_t i = 0; i < lines->size(); ++i)
        out.push_back({int64_t(i) * step, int64_t(i + 1) * step, (*lines)[i].number, (*lines)[i].text});
    return Status::Ok;
}

// Collects the progress reports of one job. `user` keeps the pointer that came with the last
// report, so that a test can check it is the one it handed in.
struct Reports {
    QList<QVector<int>> list; // stage, total, position
    void *user = nullptr;
};

// The user pointer must be a Reports object, as the cast cannot check it. job() and progressText()
// both pass one.
int recordProgress(_JobProgress *p)
{
    Reports *r = static_cast<Reports *>(p->user);
    r->list << QVector<int>{p->stage, p->total, p->position};
    r->user = p->user;
    return 0;
}

// Gives an empty array for a file that cannot be opened too, so compare the result with expected
// content and do not use it to test whether a file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// The test program's own definition is found before the one in the shared library, so the core's
// call lands here. The C linkage and the signature must match the library's for that to work.
extern "C" int subtitle_login(int handle, const char *user, const char *password, char **out_signin)
{
    // Recorded before the mode is looked at, so tests see the name as sent whatever happens to the
    // call afterwards.
    g_loginUser = user;
    if (g_mode == LoginWithoutText) {
        // Success with no text: the error number is cleared and the result is 0, but there is no
        // sign-in to hand over.
        errnum = 0;
        *out_signin = nullptr;
        return 0;
    }
    // RTLD_NEXT looks for the symbol in the objects loaded after this one, which finds the
    // library's function. A direct call by name would come back here without end.
    auto real = reinterpret_cast<decltype(&subtitle_login)>(dlsym(RTLD_NEXT, "subtitle_login"));
    return real(handle, user, password, out_signin);
}

extern "C" int subtitle_audio(int handle, const char *user, const char *signin, const char *wav_path,
                              const char *transcript_path, _UploadInfo *info, char **out_result)
{
    // Starts from the defaults so that nothing from an earlier upload can pass for part of this
    // one.
    g_upload = Upload();
    g_upload.user = user;
    g_upload.signin = signin;
    g_upload.wav = wav_path;
    // Kept as a flag because a null path and an empty path give equal byte arrays in a comparison.
    g_upload.noTranscript = transcript_path == nullptr;
    g_upload.transcript = transcript_path;
    // The byte arrays take copies, so the record can still be read after the job has ended and its
    // strings are gone.
    g_upload.filename = info->filename;
    g_upload.fingerprint = info->fingerprint;
    g_upload.filesize = info->filesize;
    g_upload.duration = info->duration;
    if (g_mode == FailWithoutNumber) {
        // A failure that leaves no error number behind; libraryFailures() expects the job to turn
        // it into -2.
        errnum = 0;
        return -1;
    }
    auto real = reinterpret_cast<decltype(&subtitle_audio)>(dlsym(RTLD_NEXT, "subtitle_audio"));
    return real(handle, user, signin, wav_path, transcript_path, info, out_result);
}

// One store, one account and one sign-in serve the whole class, while init() puts the globals and
// the work folder back before each test and row. Tests may therefore run alone or in another
// order.
class TestServiceCalls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void hosts_data();
    void hosts();
    void loginAccount_data();
    void loginAccount();
    void loginWithoutText();
    void serviceWavUsedInPlace();
    void mediaConvertedIntoWorkFolder();
    void recognitionModeSendsNoTranscript();
    void fixedModeIgnoresFlag_data();
    void fixedModeIgnoresFlag();
    void utf8TranscriptUploadedFromWorkCopy();
    void localTranscriptUploadedInPlace();
    void libraryFailures();
    void missingMediaStopsWithError8();
    void batchKeepsItsOwnWav();
    void progressText_data();
    void progressText();
    void realEngineTimesSpeech();

private:
    int job(const QString &media, const QString &transcript, SrtList &list, Reports *reports = nullptr,
            QString *wav = nullptr);

    QTemporaryDir m_dir;
    QString m_session;
    QString m_media; // 2.5 s, 16 kHz mono
    QString m_userDir;
};

// The order matters: the store must be chosen before the account is made, and the account must
// exist before the login. The sign-in text from that login is used by nearly all jobs below.
void TestServiceCalls::initTestCase()
{
    QVERIFY(m_dir.isValid());
    useFreshStore(m_dir.path());
    QVERIFY(addUser("lee", "pw_lee", 100000));
    g_strWorkDir = m_dir.path() + "/work";
    QVERIFY(QDir().mkpath(g_strWorkDir));
    // A folder name with Chinese characters and a space, so that each job on a user file also
    // tries out the encoding and quoting of paths.
    m_userDir = m_dir.path() + QString::fromUtf8("/用户 文件");
    QVERIFY(QDir().mkpath(m_userDir));
    m_media = m_userDir + "/speech.wav";
    QVERIFY(writeWav(m_media, 2.5));
    QString message;
    // On success LoginAccount puts the sign-in text into the message parameter; on failure the
    // same parameter holds the text for the user.
    QCOMPARE(LoginAccount("lee", "pw_lee", message), 0);
    m_session = message;
}

void TestServiceCalls::init()
{
    g_mode = Forward;
    g_bVoiceRecognition = false;
    g_strWavFile.clear();
    // Set again each time because realEngineTimesSpeech() takes the fake engine out.
    zelvo_service::SetEngineForTesting(fakeEngine);
    // Files and folders left by an earlier job would spoil the checks that a job wrote nothing
    // here. Converted WAVs lie in folders of their own, so those are removed as well.
    for (const QString &f : QDir(g_strWorkDir).entryList(QDir::Files))
        QFile::remove(g_strWorkDir + "/" + f);
    for (const QString &f : QDir(g_strWorkDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(g_strWorkDir + "/" + f).removeRecursively();
}

// The variable is cleared here and not at the end of loginAccount(), because a failed check leaves
// the test function at once and the remote host would stay set for later tests.
void TestServiceCalls::cleanup()
{
    qunsetenv("ZELVO_SERVICE_HOST");
}

// Runs a job with the shared sign-in and user in the default mode, which follows
// g_bVoiceRecognition. The callback is passed only together with a Reports object, as
// recordProgress() needs one.
int TestServiceCalls::job(const QString &media, const QString &transcript, SrtList &list, Reports *reports,
                          QString *wav)
{
    return GenerateSubtitles(media, transcript, m_session, "lee", list, reports ? recordProgress : nullptr,
                             reports, wav);
}

// "-" stands for an unset variable, because an empty value is a case of its own: for the product
// host it gives an empty host and not the default.
void TestServiceCalls::hosts_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value"); // "-": unset
    QTest::addColumn<QString>("host");
    QTest::newRow("service default") << QByteArray("ZELVO_SERVICE_HOST") << QByteArray("-") << QString(ZELVO_DEFAULT_SERVICE_HOST);
    QTest::newRow("service set") << QByteArray("ZELVO_SERVICE_HOST") << QByteArray("svc.example") << QString("svc.example");
    QTest::newRow("product default") << QByteArray("ZELVO_PRODUCT_HOST") << QByteArray("-") << QString(ZELVO_DEFAULT_PRODUCT_HOST);
    QTest::newRow("product empty") << QByteArray("ZELVO_PRODUCT_HOST") << QByteArray("") << QString();
    // The spaces around the value must be gone in the result.
    QTest::newRow("exchange set") << QByteArray("ZELVO_EXCHANGE_HOST") << QByteArray(" ex.example ") << QString("ex.example");
}

void TestServiceCalls::hosts()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QString, host);
    if (value == "-")
        qunsetenv(variable.constData());
    else
        qputenv(variable.constData(), value);
    const QString got = variable == "ZELVO_SERVICE_HOST" ? ServiceHost()
                        : variable == "ZELVO_PRODUCT_HOST" ? ProductHost() : ExchangeHost();
    // Unset before the comparison, since a failing QCOMPARE returns at once and would leave the
    // value for the next row.
    qunsetenv(variable.constData());
    QCOMPARE(got, host);
}

void TestServiceCalls::loginAccount_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("host"); // empty: the default
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("message"); // empty: a sign-in text
    const QString refused = QString::fromUtf8("登录失败：用户名或密码错误");
    QTest::newRow("right") << "lee" << "pw_lee" << QByteArray() << QByteArray("lee") << QString();
    QTest::newRow("wrong password") << "lee" << "pw_LEE" << QByteArray() << QByteArray("lee") << refused;
    QTest::newRow("unknown user") << "nobody" << "pw_lee" << QByteArray() << QByteArray("nobody") << refused;
    QTest::newRow("chinese name") << QString::fromUtf8("李四") << "pw_lee" << QByteArray() << QByteArray("??") << refused;
    // The password is right, so the message comes from the host alone: it is not the local
    // service, and the login reports that it cannot connect.
    QTest::newRow("remote host") << "lee" << "pw_lee" << QByteArray("service.example.org") << QByteArray("lee")
                                 << QString::fromUtf8("登录失败：无法连接服务");
}

void TestServiceCalls::loginAccount()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, sent);
    QFETCH(QString, message);
    if (!host.isEmpty())
        qputenv("ZELVO_SERVICE_HOST", host);
    // A starting value that no result equals, so a call that leaves the text alone is noticed.
    QString text = "untouched";
    const int r = LoginAccount(user, password, text);
    QCOMPARE(g_loginUser, sent);
    if (message.isEmpty()) {
        QCOMPARE(r, 0);
        // The sign-in text is 64 lowercase hex digits.
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(text).hasMatch());
    } else {
        QVERIFY(r < 0);
        QCOMPARE(text, message);
    }
}

// When the library reports success without a text, the login still returns 0 and clears the
// caller's string instead of leaving the old content.
void TestServiceCalls::loginWithoutText()
{
    g_mode = LoginWithoutText;
    QString text = "untouched";
    QCOMPARE(LoginAccount("lee", "pw_lee", text), 0);
    QCOMPARE(text, QString());
}

void TestServiceCalls::serviceWavUsedInPlace()
{
    // Three old entries go in, so the count of 1 below shows that the job empties the list first.
    SrtList list(3);
    Reports reports;
    QCOMPARE(job(m_media, QString(), list, &reports), 0);
    QCOMPARE(g_strWavFile, m_media);
    QCOMPARE(g_upload.wav, QFile::encodeName(m_media));
    QVERIFY(QDir(g_strWorkDir).entryList(QDir::Files).isEmpty()); // no conversion ran
    // The upload record: the file name (no folders), size, whole seconds, fingerprint.
    QCOMPARE(g_upload.filename, QByteArray("speech.wav"));
    QCOMPARE(g_upload.filesize, QFileInfo(m_media).size());
    // Parts of a second are dropped: 2.5 s are uploaded as 2.
    QCOMPARE(g_upload.duration, 2);
    QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(QString::fromLatin1(g_upload.fingerprint)).hasMatch());
    QCOMPARE(g_upload.user, QByteArray("lee"));
    QCOMPARE(g_upload.signin, m_session.toLatin1());
    // The list was cleared and holds the result.
    QCOMPARE(int(list.size()), 1);
    QCOMPARE(list[0].strText, QByteArray("recognised"));
    // iIndex counts from 1. The times are those of the fake engine for 2500 ms: start at 100 ms,
    // end at 1250 ms, which is second 1 and millisecond 250.
    QCOMPARE(list[0].iIndex, 1);
    QCOMPARE(list[0].stStart.millisecond, int16_t(100));
    QCOMPARE(list[0].stEnd.second, int16_t(1));
    QCOMPARE(list[0].stEnd.millisecond, int16_t(250));
    // Reports reach the callback with its user; first stage 1, last 1 of 1.
    QVERIFY(reports.list.size() >= 3);
    QCOMPARE(reports.user, static_cast<void *>(&reports));
    QCOMPARE(reports.list.first()[0], 1);
    QCOMPARE(reports.list.last(), QVector<int>({3, 1, 1}));
}

// Media that is not already a WAV the service takes is converted first. The upload then names the
// converted file as its WAV, but its file name and size are those of the user's media.
void TestServiceCalls::mediaConvertedIntoWorkFolder()
{
    const QString media = m_userDir + "/a.mp4";
    QProcess ff;
    // Makes a 3-second MP4 with a tone and a plain blue picture, so the test needs no media file
    // of its own.
    ff.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=300:duration=3",
                        "-f", "lavfi", "-i", "color=c=blue:s=64x48:d=3", "-shortest", "-pix_fmt", "yuv420p", media});
    QVERIFY(ff.waitForFinished(60000) && ff.exitCode() == 0);
    SrtList list;
    QCOMPARE(job(media, QString(), list), 0);
    const QString wav = WorkWavFilePath(media);
    // The WAV lies in a folder of its own, and its name is the full media name plus ".wav", with
    // the old extension kept.
    QVERIFY(wav.startsWith(g_strWorkDir + "/wav-"));
    QVERIFY(wav.endsWith("/a.mp4.wav"));
    QCOMPARE(g_strWavFile, wav);
    QVERIFY(IsServiceWav(wav));
    QCOMPARE(g_upload.wav, QFile::encodeName(wav));
    QCOMPARE(g_upload.filename, QByteArray("a.mp4"));
    QCOMPARE(g_upload.filesize, QFileInfo(media).size());
    QCOMPARE(g_upload.duration, 3);
    QCOMPARE(int(list.size()), 1);
}

// With the flag on, a transcript that is passed in is ignored: the library gets no path, the
// engine no lines, and no work copy is made.
void TestServiceCalls::recognitionModeSendsNoTranscript()
{
    const QString text = m_userDir + "/r.txt";
    QVERIFY(writeFile(text, "one\ntwo\n"));
    g_bVoiceRecognition = true;
    SrtList list;
    QCOMPARE(job(m_media, text, list), 0);
    QVERIFY(g_upload.noTranscript);
    QVERIFY(!g_sawLines);
    QVERIFY(!QFile::exists(g_strWorkDir + "/r.txt.txt"));
    // Without recognition the same call aligns the two lines.
    g_bVoiceRecognition = false;
    QCOMPARE(job(m_media, text, list), 0);
    QVERIFY(!g_upload.noTranscript);
    QCOMPARE(int(list.size()), 2);
    // iSecondIndex is the number of the transcript line that the cue belongs to, here the second.
    QCOMPARE(list[1].iSecondIndex, 2);
}

// Only JobModeByFlag looks at the flag. The other two modes decide by themselves, though aligning
// without a transcript falls back to recognition.
void TestServiceCalls::fixedModeIgnoresFlag_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("withText");
    QTest::addColumn<bool>("aligned");
    QTest::newRow("by flag, flag off") << int(JobModeByFlag) << false << true << true;
    QTest::newRow("by flag, flag on") << int(JobModeByFlag) << true << true << false;
    QTest::newRow("align, flag on") << int(JobModeAlign) << true << true << true;
    QTest::newRow("align without text") << int(JobModeAlign) << false << false << false;
    QTest::newRow("recognise, flag off") << int(JobModeRecognise) << false << true << false;
}

// A caller that fixes the mode (the batch) is not steered by the flag that
// the editor's last job left behind.
void TestServiceCalls::fixedModeIgnoresFlag()
{
    QFETCH(int, mode);
    QFETCH(bool, flag);
    QFETCH(bool, withText);
    QFETCH(bool, aligned);
    const QString text = m_userDir + "/m.txt";
    QVERIFY(writeFile(text, "one\ntwo\n"));
    g_bVoiceRecognition = flag;
    SrtList list;
    QString wav;
    QCOMPARE(GenerateSubtitles(m_media, withText ? text : QString(), m_session, "lee", list, nullptr, nullptr,
                               &wav, SubtitleJobMode(mode)),
             0);
    g_bVoiceRecognition = false;
    QCOMPARE(g_upload.noTranscript, !aligned);
    QCOMPARE(g_sawLines, aligned);
    // Aligned, the fake engine gives one cue for each of the two lines; otherwise it gives its
    // single recognised cue.
    QCOMPARE(int(list.size()), aligned ? 2 : 1);
}

void TestServiceCalls::utf8TranscriptUploadedFromWorkCopy()
{
    const QString text = m_userDir + "/t.txt";
    const QString lines = QString::fromUtf8("今天我们讲字幕\n第二行\n");
    // The file starts with a UTF-8 byte order mark, which must not end up in the first subtitle.
    QVERIFY(writeFile(text, "\xef\xbb\xbf" + lines.toUtf8()));
    const QByteArray original = readAll(text);
    SrtList list;
    QCOMPARE(job(m_media, text, list), 0);
    // The copy's name is the full file name plus ".txt", and it lies in the work folder, not
    // beside the user's file.
    const QString copy = g_strWorkDir + "/t.txt.txt";
    QCOMPARE(g_upload.transcript, QFile::encodeName(copy));
    // The copy holds the text in GB18030 and without the mark; the byte-for-byte comparison would
    // show either slip.
    QCOMPARE(readAll(copy), toLocal(lines));
    // Nothing was written beside the user's file.
    QVERIFY(!QFile::exists(text + ".txt"));
    QCOMPARE(readAll(text), original);
    // The library read the copy as the local code page.
    QCOMPARE(int(g_lines.size()), 2);
    QCOMPARE(QString::fromStdString(g_lines[0].text), QString::fromUtf8("今天我们讲字幕"));
    QCOMPARE(int(list.size()), 2);
    QCOMPARE(AnsiToUnicode(list[0].strText), QString::fromUtf8("今天我们讲字幕"));
    QCOMPARE(list[0].iSecondIndex, 1);
}

// A transcript that is already in GB18030 needs no conversion, so its own path goes to the library
// and no work copy appears.
void TestServiceCalls::localTranscriptUploadedInPlace()
{
    const QString text = m_userDir + "/g.txt";
    QVERIFY(writeFile(text, toLocal(QString::fromUtf8("你好世界\n"))));
    SrtList list;
    QCOMPARE(job(m_media, text, list), 0);
    QCOMPARE(g_upload.transcript, QFile::encodeName(text));
    QVERIFY(!QFile::exists(g_strWorkDir + "/g.txt.txt"));
    QCOMPARE(AnsiToUnicode(list.at(0).strText), QString::fromUtf8("你好世界"));
}

void TestServiceCalls::libraryFailures()
{
    SrtList list(2);
    g_mode = FailWithoutNumber;
    // The library failed without an error number, so the job returns -2. The two old entries are
    // gone all the same: a failed job leaves an empty list.
    QCOMPARE(job(m_media, QString(), list), -2);
    QVERIFY(list.empty());
    // A failure with a number returns it: here a sign-in that is not valid.
    g_mode = Forward;
    list.resize(2);
    // The sign-in is made up, and the job returns the library's own number, 3, unchanged.
    QCOMPARE(GenerateSubtitles(m_media, QString(), "feedbeef", "lee", list, nullptr, nullptr), 3);
    QVERIFY(list.empty());
    // A WAV that cannot be made: duration 0 and the library's error.
    const QString silent = m_userDir + "/noaudio.mp4";
    QVERIFY(writeFile(silent, "not a media file"));
    // The media exists but holds no sound, so no WAV comes out of it. The library is called even
    // so, with duration 0 and the path where the WAV would have been, and its error 6 is returned.
    QCOMPARE(job(silent, QString(), list), 6);
    QCOMPARE(g_upload.duration, 0);
    QCOMPARE(g_strWavFile, WorkWavFilePath(silent));
    QVERIFY(!QFileInfo::exists(g_strWavFile));
    QVERIFY(!QFileInfo::exists(QFileInfo(g_strWavFile).absolutePath())); // nor its folder
}

void TestServiceCalls::missingMediaStopsWithError8()
{
    SrtList list(2);
    g_strWavFile = "before";
    // Reset so that the duration of -1 below can only mean that no upload took place.
    g_upload = Upload();
    QCOMPARE(job(m_userDir + "/gone.mp4", QString(), list), 8);
    QVERIFY(list.empty());
    QCOMPARE(g_upload.duration, -1); // the library was not called
    QVERIFY(QDir(g_strWorkDir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    // The job stops before it sets the global, so the path of the editor's last WAV stays valid.
    QCOMPARE(g_strWavFile, QString("before"));
    QCOMPARE(AnsiToUnicode(QByteArray(subtitle_strerror(8))), QString::fromUtf8("媒体文件无法打开"));
}

// A caller that passes its own string gets the WAV path there, and g_strWavFile keeps its value.
// This lets a batch run without changing what the editor holds.
void TestServiceCalls::batchKeepsItsOwnWav()
{
    g_strWavFile = "the editor's";
    QString wav;
    SrtList list;
    QCOMPARE(job(m_media, QString(), list, nullptr, &wav), 0);
    QCOMPARE(wav, m_media);
    QCOMPARE(g_strWavFile, QString("the editor's"));
}

// The text has the order total, position, stage, while the report puts the stage first: "120,37,1"
// becomes stage 1, 37 of 120. Numbers that are missing from the text read as 0.
void TestServiceCalls::progressText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVector<int>>("report"); // stage, total, position
    QTest::newRow("120,37,1") << QByteArray("120,37,1") << QVector<int>{1, 120, 37};
    QTest::newRow("last") << QByteArray("1,1,3") << QVector<int>{3, 1, 1};
    QTest::newRow("no stage") << QByteArray("5,2") << QVector<int>{0, 5, 2};
    QTest::newRow("empty") << QByteArray("") << QVector<int>{0, 0, 0};
    QTest::newRow("no text") << QByteArray() << QVector<int>{0, 0, 0};
}

void TestServiceCalls::progressText()
{
    QFETCH(QByteArray, text);
    QFETCH(QVector<int>, report);
    Reports reports;
    // The record carries one pointer to this pair: first the function to call, then the user
    // pointer to hand to it. UploadProgressCallback() relies on that order.
    void *pair[2] = {reinterpret_cast<void *>(&recordProgress), &reports};
    // QByteArray("") and QByteArray() differ only in isNull(), so the last two rows test an empty
    // text and a null pointer separately.
    _ProgressRecord record = {text.isNull() ? nullptr : text.data(), pair};
    QCOMPARE(UploadProgressCallback(&record), 0);
    QCOMPARE(reports.list.size(), 1);
    QCOMPARE(reports.list[0], report);
    QCOMPARE(reports.user, static_cast<void *>(&reports));
}

void TestServiceCalls::realEngineTimesSpeech()
{
    // Two English sentences with a second of silence between them, through
    // the real engine: each line becomes one cue on its own speech.
    zelvo_service::SetEngineForTesting({});
    const QString a = m_dir.path() + "/s1.wav", b = m_dir.path() + "/s2.wav";
    const QString media = m_userDir + "/talk.wav";
    QProcess p;
    p.start("espeak-ng", {"-v", "en", "-w", a, "The weather is lovely today."});
    QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
    p.start("espeak-ng", {"-v", "en", "-w", b, "We will walk along the river."});
    QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
    const QString padded = m_dir.path() + "/s1pad.wav";
    // Adds one second of silence after the first sentence. Joining then gives 0.5 s of silence,
    // sentence one, the pause, sentence two and 0.5 s of silence.
    p.start("sox", {a, padded, "pad", "0", "1.0"});
    QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
    p.start("sox", {padded, b, media, "pad", "0.5", "0.5"});
    QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
    const QString text = m_userDir + "/talk.txt";
    QVERIFY(writeFile(text, "The weather is lovely today.\nWe will walk along the river.\n"));
    SrtList list;
    Reports reports;
    QCOMPARE(job(media, text, list, &reports), 0);
    QCOMPARE(g_strWavFile, WorkWavFilePath(media));
    // The engine's own progress comes through as stage 3, ending in 1 of 1.
    int engineReports = 0;
    // Counts only reports from the middle of the engine's work, such as 1 of 4. The closing 1 of 1
    // has a total below 2 and is left out, so the check cannot pass on that report alone.
    for (const QVector<int> &r : reports.list)
        engineReports += r[0] == 3 && r[1] >= 2 && r[2] > 0 && r[2] < r[1];
    QVERIFY(engineReports >= 1);
    QCOMPARE(reports.list.last(), QVector<int>({3, 1, 1}));
    QCOMPARE(reports.list.count(QVector<int>({3, 1, 1})), 1); // espeak-ng speaks at 22050 Hz
    QCOMPARE(int(list.size()), 2);
    QCOMPARE(list[0].strText, QByteArray("The weather is lovely today."));
    QCOMPARE(list[1].strText, QByteArray("We will walk along the river."));
    // Turns a subtitle time into milliseconds so that times can be compared: second 1 and
    // millisecond 250 give 1250.
    auto ms = [](const _SrtTime &t) { return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond; };
    QVERIFY(ms(list[0].stEnd) > ms(list[0].stStart));
    QVERIFY(ms(list[1].stStart) >= ms(list[0].stEnd));
    // The first line's speech runs from 0.5 s to 0.5 s + its length, the
    // pause follows; the cues sit on either side of the pause.
    const int firstEnd = 500 + int(QFileInfo(a).size() - 44) * 1000 / 44100;
    QVERIFY2(qAbs(ms(list[0].stStart) - 500) <= 300, qPrintable(QString::number(ms(list[0].stStart))));
    // firstEnd comes from the file size: less the 44-byte header, at 22050 samples of 2 bytes,
    // 44100 bytes make a second. A file of 88244 bytes would be 2000 ms of speech, ending at 2500.
    // The 300 ms of tolerance allow for quiet edges of the speech.
    QVERIFY2(qAbs(ms(list[0].stEnd) - firstEnd) <= 300, qPrintable(QString::number(ms(list[0].stEnd))));
    QVERIFY2(qAbs(ms(list[1].stStart) - (firstEnd + 1000)) <= 300, qPrintable(QString::number(ms(list[1].stStart))));
    QVERIFY(ms(list[1].stEnd) > ms(list[1].stStart));
}

ZELVO_TEST_MAIN(TestServiceCalls)
#include "test_servicecalls.moc"
