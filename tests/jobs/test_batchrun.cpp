// A batch against the local service and the real speech engine, on speech
// made with espeak-ng: a Mandarin and an English alignment (the Mandarin one
// from an MP4 that is converted first) and an English recognition, each
// ending as a project beside its media and an entry in the project list.
#include "core/project.h"
#include "core/signalproxy.h"
#include "core/workfolder.h"
#include "core/xmloperate.h"
#include "jobs/batchautoalignwidget.h"
#include "jobs/batchthread.h"
#include "jobs/tablemodel.h"
#include "tests/engine/fixture.h"
#include "tests/engine/sentences.h"
#include "tests/jobs/batchtestutil.h"
#include "tests/support/wordrecall.h"

#include <QCheckBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>
#include <memory>

using namespace BatchTest;

namespace {

// One input of the batch and what its project must hold afterwards. make() fills it, and its
// position in m_media is also its row in the batch window and its place in the project list. An
// empty lines list makes threeJobs check the result by recall of the spoken words instead of line
// by line.
struct Media {
    QString path;
    QStringList lines;          // the transcript; empty for recognition
    QString said;               // every word spoken, for recognition
    std::vector<_LineTruth> truth;
    qint64 durationMs = 0;      // of the speech (an MP4's sound runs a little longer)
    QString wav;                // the WAV path its project names
};

// Writes one line of text per entry with a line feed at the end, so a list with no entries still
// gives a file of one byte. The file is closed when f goes out of scope, so the batch can read it
// as soon as this returns.
bool writeText(const QString &path, const QStringList &lines)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write((lines.join('\n') + '\n').toUtf8()) > 0;
}

} // namespace

// The test functions run in the order declared here and build on one another: threeJobs leaves
// three entries in the project list, and the two tests after it expect to find those same three.
// Moving failedJobSavesNothing to the front would break its count.
class TestBatchRun : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void threeJobs();
    void secondRunAddsNoEntry();
    void failedJobSavesNothing();

private:
    // Makes the sound, the media file and, if asked, the transcript of one job. It returns false
    // at the first step that fails, and initTestCase then stops.
    bool make(Media &m, const QString &name, const QString &voice, const QStringList &said, bool transcript,
              bool mp4, uint32_t seed);
    void runAll(const QStringList &paths);
    QStringList statuses() const;

    QTemporaryDir m_dir;
    QList<Media> m_media;
    std::unique_ptr<BatchAutoalignWidget> m_w;
};

bool TestBatchRun::make(Media &m, const QString &name, const QString &voice, const QStringList &said,
                        bool transcript, bool mp4, uint32_t seed)
{
    _FixtureSpec spec;
    spec.voice = voice;
    for (const QString &s : said)
        spec.lines.append(QStringList{s});
    spec.pauseMin = 0.6;
    spec.pauseMax = 1.2;
    spec.seed = seed;
    std::vector<int16_t> audio;
    SpeechFixture maker;
    if (!maker.build(spec, audio, m.truth)) {
        qWarning() << maker.error();
        return false;
    }
    // The samples are 16 kHz mono, so 16 of them make a millisecond: 160000 samples are 10000 ms.
    m.durationMs = qint64(audio.size() / 16);
    m.said = said.join(' ');
    const QString folder = m_dir.path() + "/media";
    QDir().mkpath(folder);
    // The source of an MP4 gets a name of its own, because it is removed again below; the batch
    // must make its own WAV from the MP4.
    const QString wav = folder + "/" + name + (mp4 ? ".source.wav" : ".wav");
    if (!ServiceFixture::writeSamplesWav(wav, audio))
        return false;
    m.path = wav;
    m.wav = wav;
    if (mp4) {
        m.path = folder + "/" + name + ".mp4";
        // The name BatchThread::WavPathOf gives: lesson.mp4 becomes lesson.mp4.wav beside the
        // media. The converted sound itself is looked for at WorkWavFilePath in threeJobs.
        m.wav = m.path + ".wav";
        // execute() waits for ffmpeg and gives its exit code, or a negative number when it cannot
        // be started, so a machine without ffmpeg fails here. -nostdin keeps it from waiting for
        // input and -y from asking before it overwrites.
        if (QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i", wav, "-c:a", "aac", m.path})
            != 0)
            return false;
        QFile::remove(wav);
    }
    if (transcript) {
        m.lines = said;
        if (!writeText(folder + "/" + name + ".txt", said))
            return false;
    }
    return true;
}

// Makes the media once for the whole class, since speech and conversion take time. When a check
// fails here Qt Test runs none of the test functions.
void TestBatchRun::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(setUpService(m_dir.path()));
    zelvo_service::SetEngineForTesting({}); // the real engine
    const QStringList mandarin = Sentences::mandarin().mid(0, 4);
    const QStringList english = Sentences::english().mid(0, 3);
    Media lesson, talk, interview;
    QVERIFY(make(lesson, "lesson", "cmn", mandarin, true, true, 3));
    QVERIFY(make(talk, "talk", "en-us", english, true, false, 5));
    QVERIFY(make(interview, "interview", "en-us",
                 {"after class we will go and have dinner",
                  "please call me tomorrow morning after ten o'clock"},
                 false, false, 7));
    // The order counts: threeJobs takes m_media[0] for the converted MP4 and compares the project
    // list with this list index by index.
    m_media = {lesson, talk, interview};
}

QStringList TestBatchRun::statuses() const
{
    QStringList out;
    for (int r = 0; r < m_w->Model()->rowCount(); ++r)
        out << m_w->Model()->index(r, 4).data().toString();
    return out;
}

// Runs one batch over the paths in a new window and returns when it has ended. A failed check
// leaves this function but not its caller, whose own checks still run.
void TestBatchRun::runAll(const QStringList &paths)
{
    m_w.reset(new BatchAutoalignWidget);
    // Ticked before the files are added, because the transcript of the same name is looked up
    // while a file is being added.
    m_w->findChild<QCheckBox *>("checkBox")->setChecked(true);
    m_w->AddMediaFiles(paths);
    QCOMPARE(m_w->Model()->rowCount(), paths.size());
    Answerer answers;
    // Both callers queue a job without a transcript (interview, broken.mp4), so the start asks
    // what to do with it; this answer has such jobs recognised.
    answers.clickBox("自动生成");
    m_w->slot_clickAllStartButton();
    QCOMPARE(g_iBatchState, 1);
    // State 2 alone is not enough, the thread must have ended too before statuses and files are
    // read. The real engine gets up to four minutes.
    QVERIFY(ZelvoTest::waitFor([this]() { return g_iBatchState == 2 && !m_w->Thread()->isRunning(); }, 240000));
    QCOMPARE(answers.unexpected(), 0);
}

void TestBatchRun::threeJobs()
{
    QSignalSpy update(g_pSignalProxy, SIGNAL(signal_UpdateList()));
    QStringList paths;
    for (const Media &m : m_media)
        paths << m.path;
    runAll(paths);
    QCOMPARE(statuses(), (QStringList{"字幕已生成", "字幕已生成", "字幕已生成"}));
    QCOMPARE(update.count(), 3);
    QVERIFY(g_strWavFile.isEmpty()); // the editor's WAV path is not the batch's
    QVERIFY(QFile::exists(WorkWavFilePath(m_media[0].path)));

    for (const Media &m : m_media) {
        _ProjectSetting project;
        QVERIFY2(XmlOperate().ReadProjectSetting(m.path + ".zvlx", project), qPrintable(m.path));
        QCOMPARE(project.MultimediaFile, m.path);
        QCOMPARE(project.WavFilePath, m.wav);
        QCOMPARE(project.TimeScaleValue, 1.0);
        QVERIFY(!project.SrtListData.empty());
        // Cues must start in order, but one may begin before the one ahead of it has ended: only
        // the beginnings are compared.
        qint64 previous = 0;
        for (const _ProjectSrtItem &item : project.SrtListData) {
            const qint64 begin = SrtTimeToMilliseconds(SrtTimeFromString(item.begintime));
            const qint64 end = SrtTimeToMilliseconds(SrtTimeFromString(item.endtime));
            QVERIFY(begin >= previous && end >= begin && end <= m.durationMs + 1000);
            QVERIFY(!item.text.isEmpty());
            previous = begin;
        }
        if (!m.lines.isEmpty()) {
            // One cue per line, on the line's own speech.
            QCOMPARE(int(project.SrtListData.size()), m.lines.size());
            for (int i = 0; i < m.lines.size(); ++i) {
                QCOMPARE(project.SrtListData[size_t(i)].text, m.lines[i]);
                const qint64 begin = SrtTimeToMilliseconds(SrtTimeFromString(project.SrtListData[size_t(i)].begintime));
                // The cue must start within 600 ms of the real speech: for a line spoken at 4200
                // ms a start at 4799 passes and one at 4800 fails.
                QVERIFY2(qAbs(begin - m.truth[size_t(i)].start_ms) < 600,
                         qPrintable(QString("%1 line %2: %3 against %4").arg(m.path).arg(i).arg(begin)
                                        .arg(m.truth[size_t(i)].start_ms)));
            }
        } else {
            // Recognition may cut the speech into cues as it likes, so the texts are joined before
            // they are compared. The space keeps the last word of one cue apart from the first of
            // the next.
            QString heard;
            for (const _ProjectSrtItem &item : project.SrtListData)
                heard += item.text + " ";
            // Most of the words spoken come back, not just any one of them.
            const double recall = ZelvoTest::wordRecall(m.said, heard);
            qInfo("heard: %s (%.0f%% of the words)", qPrintable(heard), recall * 100);
            QVERIFY2(recall >= 0.8, qPrintable(heard));
        }
    }

    ProjectList list;
    QVERIFY(XmlOperate().ReadProjectList(ProjectListFilePath(), list));
    QCOMPARE(int(list.size()), 3);
    QCOMPARE(int(g_vecProjectList.size()), 3);
    QStringList names;
    for (size_t i = 0; i < list.size(); ++i) {
        names << list[i].name;
        // Entries stand in the order the jobs ran, and the list read from disk must match the one
        // in memory in size.
        QCOMPARE(list[i].path, m_media[int(i)].path + ".zvlx");
        QVERIFY(list[i].state);
    }
    QCOMPARE(names, (QStringList{"lesson", "talk", "interview"}));
}

// The projects are removed first, so a project that exists afterwards was written by this run. The
// list keeps its three entries although three more updates are signalled.
void TestBatchRun::secondRunAddsNoEntry()
{
    QStringList paths;
    for (const Media &m : m_media) {
        paths << m.path;
        QFile::remove(m.path + ".zvlx");
    }
    QSignalSpy update(g_pSignalProxy, SIGNAL(signal_UpdateList()));
    runAll(paths);
    QCOMPARE(statuses(), (QStringList{"字幕已生成", "字幕已生成", "字幕已生成"}));
    QCOMPARE(update.count(), 3);
    for (const Media &m : m_media)
        QVERIFY(QFile::exists(m.path + ".zvlx"));
    ProjectList list;
    QVERIFY(XmlOperate().ReadProjectList(ProjectListFilePath(), list));
    QCOMPARE(int(list.size()), 3);
    QCOMPARE(int(g_vecProjectList.size()), 3);
}

void TestBatchRun::failedJobSavesNothing()
{
    // The suffix gets the file into the queue; the failure comes later, when its sound is to be
    // read.
    const QString broken = m_dir.path() + "/media/broken.mp4";
    QFile f(broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("this is no media file at all");
    // Closed before the run, so that the bytes are on disk when the batch opens the file.
    f.close();
    QSignalSpy update(g_pSignalProxy, SIGNAL(signal_UpdateList()));
    runAll({broken});
    QCOMPARE(statuses(), QStringList{"处理失败：音频文件无法读取"});
    QVERIFY(!QFile::exists(broken + ".zvlx"));
    QCOMPARE(update.count(), 0);
    // The three entries are those the tests before this one left.
    QCOMPARE(int(g_vecProjectList.size()), 3);
    QTableView *view = m_w->findChild<QTableView *>("tableView");
    view->selectRow(0);
    m_w->slot_clickDeleteButton();
    QCOMPARE(m_w->Model()->rowCount(), 0);
}

ZELVO_TEST_MAIN(TestBatchRun)
#include "test_batchrun.moc"
