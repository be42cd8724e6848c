// Jobs started from the editor window against the local service: with the
// real engine on speech made with espeak-ng (alignment and recognition), a
// failing job, a job that the editor's close abandons while the engine is
// held, and the program's exit during a job.
#include "core/globals.h"
#include "core/project.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "core/textcodec.h"
#include "editor/bottomtoolwidget.h"
#include "jobs/srtprogresswidget.h"
#include "jobs/srtthread.h"
#include "editor/maintitlewidget.h"
#include "editor/mainwidget.h"
#include "widgets/qlightboxwidget.h"
#include "shell/subtitleprojectpage.h"
#include "core/settings.h"
#include "tests/engine/fixture.h"
#include "tests/engine/sentences.h"
#include "tests/jobs/batchtestutil.h"
#include "tests/shell/editortestutil.h"
#include "tests/support/wordrecall.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QToolButton>

using EditorTest::ModalScript;

namespace {

// The job's reports as the window showed them: stage text, bar, and the
// report itself.
struct Shown
{
    QString text;
    int bar;
    int pos;
    int total;
};

// While held, this engine waits without reporting, so a cancel cannot end it
// early (as a library call that cannot be interrupted).
std::atomic<bool> g_bDeafHeld{false};
std::atomic<bool> g_bDeafRunning{false};

zelvo_engine::Status DeafEngine(const int16_t *, size_t count, const std::vector<zelvo_engine::Line> *lines,
                                std::vector<zelvo_engine::Cue> &out, const zelvo_engine::Progress &progress)
{
    progress(1, 10);
    g_bDeafRunning = true;
    while (g_bDeafHeld.load())
        QThread::msleep(2);
    g_bDeafRunning = false;
    const int64_t ms = int64_t(count) / 16;
    const size_t n = lines ? lines->size() : 1;
    for (size_t i = 0; i < n; ++i)
        out.push_back({int64_t(i) * ms / int64_t(n), int64_t(i + 1) * ms / int64_t(n), lines ? (*lines)[i].number : 0,
                       lines ? (*lines)[i].text : "heard"});
    return zelvo_engine::Status::Ok;
}

_SrtItem Item(const char *pszText)
{
    _SrtItem item;
    item.strText = pszText;
    return item;
}

} // namespace

class TestEditorJob : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void alignment();
    void recognition();
    void failureShowsLibraryText();
    void closeAbandonsHeldJob_data();
    void closeAbandonsHeldJob();
    void requestFromStartWindowAndClose();
    void exitCancelsRunningJob();
    void exitWaitIsBounded();

private:
    MainWidget *OpenEditor();

    QTemporaryDir m_dir;
    QString m_strWav;
    QString m_strText;
    QString m_strSpeechWav;
    QString m_strSaid; // the words of the recognition speech
    QStringList m_lines;
    std::vector<_LineTruth> m_truth;
    QPointer<MainWidget> m_pEditor;
};

void TestEditorJob::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(BatchTest::setUpService(m_dir.path()));
    zelvo_service::SetEngineForTesting({});
    const QString strFolder = m_dir.path() + "/media";
    QDir().mkpath(strFolder);

    // Three English lines for alignment.
    m_lines = Sentences::english().mid(0, 3);
    _FixtureSpec spec;
    spec.voice = "en-us";
    for (const QString &s : m_lines)
        spec.lines.append(QStringList{s});
    spec.pauseMin = 0.6;
    spec.pauseMax = 1.2;
    spec.seed = 11;
    std::vector<int16_t> audio;
    SpeechFixture maker;
    QVERIFY2(maker.build(spec, audio, m_truth), qPrintable(maker.error()));
    m_strWav = strFolder + "/talk.wav";
    QVERIFY(ServiceFixture::writeSamplesWav(m_strWav, audio));
    m_strText = strFolder + "/talk.txt";
    QFile f(m_strText);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write((m_lines.join('\n') + '\n').toUtf8());
    f.close();

    // Plain speech for recognition.
    _FixtureSpec speech;
    speech.voice = "en-us";
    m_strSaid = "please call me tomorrow morning after ten o'clock";
    speech.lines = {QStringList{m_strSaid}};
    speech.seed = 12;
    std::vector<int16_t> said;
    std::vector<_LineTruth> truth;
    QVERIFY2(maker.build(speech, said, truth), qPrintable(maker.error()));
    m_strSpeechWav = strFolder + "/call.wav";
    QVERIFY(ServiceFixture::writeSamplesWav(m_strSpeechWav, said));
}

void TestEditorJob::init()
{
    zelvo_service::SetEngineForTesting({});
    g_strMediaFile.clear();
    g_strTextFile.clear();
    g_strWavFile.clear();
    g_vecSrtList.clear();
    g_bTaskRunning = false;
    g_bVoiceRecognition = false;
}

void TestEditorJob::cleanup()
{
    BatchTest::engineHeld() = false;
    g_bDeafHeld = false;
    QVERIFY(SrtThread::CancelRunningJobs(10000));
    delete m_pEditor;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zelvo_service::SetEngineForTesting({});
}

MainWidget *TestEditorJob::OpenEditor()
{
    // As the start window does it.
    g_rectScreen = QGuiApplication::primaryScreen()->availableGeometry();
    m_pEditor = new MainWidget(nullptr);
    m_pEditor->move(g_rectScreen.x() + (g_rectScreen.width() - 1280) / 2,
                    g_rectScreen.y() + (g_rectScreen.height() - 720) / 2);
    m_pEditor->show();
    return m_pEditor;
}

void TestEditorJob::alignment()
{
    MainWidget *pEditor = OpenEditor();
    g_strMediaFile = m_strWav;
    g_strTextFile = m_strText;
    QSignalSpy edit(g_pSignalProxy, SIGNAL(signal_StartEditSrt()));
    QSignalSpy toolbar(g_pSignalProxy, SIGNAL(signal_noticeShowBottomtoolWidget()));
    QSignalSpy error(g_pSignalProxy, SIGNAL(signal_noticeGenerateSrtError()));
    // What the table and the waveform find when they are told to load.
    int iListAtEdit = -1;
    QString strWavAtEdit;
    QObject receiver;
    connect(g_pSignalProxy, &SignalProxy::signal_StartEditSrt, &receiver, [&] {
        iListAtEdit = int(g_vecSrtList.size());
        strWavAtEdit = g_strWavFile;
    });
    emit g_pSignalProxy->signal_NoticeAutoalignment();
    SrtProgressWidget *pProgress = pEditor->ProgressWidget();
    SrtThread *pJob = pProgress->Job();
    QVERIFY(pJob);
    QList<Shown> shown;
    // Connected after the window's own connection, so each record is taken
    // just after the window has shown the report.
    connect(pJob, &SrtThread::signal_noticeProgress, pProgress,
            [&shown, pProgress](int pos, int total, QString) {
                shown.push_back({pProgress->TipText(), pProgress->ProgressValue(), pos, total});
            });
    QVERIFY(g_bTaskRunning);
    QVERIFY(pEditor->LightBox()->isVisible());
    QVERIFY(!pEditor->FloatingToolBar()->isVisible());
    QVERIFY(ZelvoTest::waitFor([&] { return edit.count() > 0 || error.count() > 0; }, 60000));
    QCOMPARE(error.count(), 0);
    QCOMPARE(edit.count(), 1);
    QCOMPARE(toolbar.count(), 1);
    QCOMPARE(iListAtEdit, m_lines.size());
    QCOMPARE(strWavAtEdit, m_strWav);

    // The stage texts and the bar followed the reports.
    QVERIFY(!shown.isEmpty());
    QStringList texts;
    for (const Shown &s : shown) {
        if (texts.isEmpty() || texts.last() != s.text)
            texts << s.text;
        QCOMPARE(s.bar, s.total > 0 ? qBound(0, int(qint64(s.pos) * 100 / s.total), 100) : 0);
    }
    QCOMPARE(texts, (QStringList{"正在上传音频...", "正在上传文本...", "正在生成字幕..."}));
    QCOMPARE(shown.last().pos, 1);
    QCOMPARE(shown.last().total, 1);
    QCOMPARE(shown.last().bar, 100);

    // The finished list is the editor's, the overlay is gone.
    QCOMPARE(int(g_vecSrtList.size()), m_lines.size());
    for (int i = 0; i < m_lines.size(); ++i) {
        QCOMPARE(AnsiToUnicode(g_vecSrtList[size_t(i)].strText), m_lines[i]);
        const qint64 begin = SrtTimeToMilliseconds(g_vecSrtList[size_t(i)].stStart);
        QVERIFY2(qAbs(begin - m_truth[size_t(i)].start_ms) < 600,
                 qPrintable(QString("line %1: %2 against %3").arg(i).arg(begin).arg(m_truth[size_t(i)].start_ms)));
    }
    QCOMPARE(g_strWavFile, m_strWav);
    QVERIFY(!g_bTaskRunning);
    QVERIFY(!g_bVoiceRecognition);
    QVERIFY(!pEditor->LightBox()->isVisible());
    QVERIFY(pEditor->FloatingToolBar()->isVisible());
    // Completion ran once: nothing more comes, a replayed final report
    // completes nothing.
    QTest::qWait(100);
    pProgress->slot_noticeProgress(1, 1, QStringLiteral("正在生成字幕..."));
    QCOMPARE(edit.count(), 1);
    QCOMPARE(toolbar.count(), 1);
    QVERIFY(!pProgress->Job());

    // A later job in the same window runs on a thread of its own; the timed
    // list is replaced after the question.
    {
        ModalScript script({"ok"});
        pEditor->TitleWidget()->slot_clickAutoalignButton();
        QCOMPARE(script.count(), 1);
    }
    QVERIFY(pProgress->Job());
    QCOMPARE(pProgress->ProgressValue(), 0);
    QVERIFY(ZelvoTest::waitFor([&] { return edit.count() == 2 || error.count() > 0; }, 60000));
    QCOMPARE(error.count(), 0);
    QCOMPARE(toolbar.count(), 2);
    QCOMPARE(int(g_vecSrtList.size()), m_lines.size());
    QVERIFY(!g_bTaskRunning);
}

void TestEditorJob::recognition()
{
    MainWidget *pEditor = OpenEditor();
    g_strMediaFile = m_strSpeechWav;
    g_strTextFile = m_strText; // not used: recognition sends no transcript
    g_vecSrtList = {Item("old")};
    QSignalSpy edit(g_pSignalProxy, SIGNAL(signal_StartEditSrt()));
    QSignalSpy error(g_pSignalProxy, SIGNAL(signal_noticeGenerateSrtError()));
    {
        ModalScript script({"ok"});
        pEditor->TitleWidget()->slot_clickVoiceRecogButton();
        QCOMPARE(script.count(), 1);
    }
    QVERIFY(g_bVoiceRecognition);
    QVERIFY(ZelvoTest::waitFor([&] { return edit.count() > 0 || error.count() > 0; }, 60000));
    QCOMPARE(error.count(), 0);
    QVERIFY(!g_vecSrtList.empty());
    QString heard;
    for (const _SrtItem &item : g_vecSrtList) {
        heard += AnsiToUnicode(item.strText) + " ";
        QCOMPARE(item.iSecondIndex, 0);
    }
    // Most of the words spoken come back, not just any one of them.
    const double recall = ZelvoTest::wordRecall(m_strSaid, heard);
    qInfo("heard: %s (%.0f%% of the words)", qPrintable(heard), recall * 100);
    QVERIFY2(recall >= 0.8, qPrintable(heard));
    QVERIFY(!g_bVoiceRecognition);
    QVERIFY(!g_bTaskRunning);
}

void TestEditorJob::failureShowsLibraryText()
{
    MainWidget *pEditor = OpenEditor();
    g_strMediaFile = m_strWav;
    g_strTextFile = m_strText;
    g_vecSrtList = {Item("kept")};
    const QString strSignIn = UserSession::Instance()->GetSignInText();
    UserSession::Instance()->SetSignInText(QStringLiteral("0123456789abcdef"));
    QSignalSpy edit(g_pSignalProxy, SIGNAL(signal_StartEditSrt()));
    QSignalSpy error(g_pSignalProxy, SIGNAL(signal_noticeGenerateSrtError()));
    emit g_pSignalProxy->signal_NoticeAutoalignment();
    UserSession::Instance()->SetSignInText(strSignIn);
    QVERIFY(ZelvoTest::waitFor([&] { return error.count() > 0; }, 30000));
    QVERIFY(ZelvoTest::waitFor([&] { return !pEditor->ProgressWidget()->Job(); }, 5000));
    QCOMPARE(pEditor->ProgressWidget()->TipText(), QStringLiteral("登录已失效，请重新登录"));
    QCOMPARE(edit.count(), 0);
    // The overlay stays with the message and its close button; the editor's
    // list is kept.
    QVERIFY(pEditor->LightBox()->isVisible());
    QVERIFY(pEditor->LightBoxCloseButton()->isVisible());
    QVERIFY(g_bTaskRunning);
    QCOMPARE(int(g_vecSrtList.size()), 1);
    QCOMPARE(g_vecSrtList[0].strText, QByteArray("kept"));
    QCOMPARE(g_strWavFile, QString());
    QTest::mouseClick(pEditor->LightBoxCloseButton(), Qt::LeftButton);
    QVERIFY(!g_bTaskRunning);
    QVERIFY(!pEditor->LightBox()->isVisible());
    QVERIFY(pEditor->FloatingToolBar()->isVisible());
}

void TestEditorJob::closeAbandonsHeldJob_data()
{
    QTest::addColumn<bool>("bDeaf");
    QTest::newRow("engine that hears the cancel") << false;
    QTest::newRow("engine that cannot be interrupted") << true;
}

void TestEditorJob::closeAbandonsHeldJob()
{
    QFETCH(bool, bDeaf);
    if (bDeaf) {
        g_bDeafHeld = true;
        zelvo_service::SetEngineForTesting(DeafEngine);
    } else {
        BatchTest::engineHeld() = true;
        zelvo_service::SetEngineForTesting(BatchTest::fakeEngine);
    }
    MainWidget *pEditor = OpenEditor();
    QPointer<MainWidget> editor(pEditor);
    // The start window's part: on the return it resets the per-project state
    // and closes (and so deletes) the editor.
    QMetaObject::Connection back = connect(g_pSignalProxy, &SignalProxy::signal_ReturnFirstpage, this, [&editor] {
        g_strMediaFile.clear();
        g_strTextFile.clear();
        g_strWavFile.clear();
        g_vecSrtList.clear();
        if (editor)
            editor->close();
    });
    g_strMediaFile = m_strWav;
    g_strTextFile = m_strText;
    emit g_pSignalProxy->signal_NoticeAutoalignment();
    QPointer<SrtThread> job(pEditor->ProgressWidget()->Job());
    QVERIFY(job);
    // Wait until the engine is at work.
    QVERIFY(ZelvoTest::waitFor([&] { return pEditor->ProgressWidget()->TipText() == QStringLiteral("正在生成字幕..."); },
                               30000));
    if (bDeaf)
        QVERIFY(ZelvoTest::waitFor([] { return g_bDeafRunning.load(); }));
    {
        ModalScript script({"ok", "cancel"}); // 关闭并停止处理, then 不保存
        pEditor->TitleWidget()->slot_clickCloseButton();
        QCOMPARE(script.count(), 2);
    }
    QVERIFY(!g_bTaskRunning);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);
    disconnect(back);

    // Whatever the job does now changes nothing of the program's state.
    g_vecSrtList = {Item("new project")};
    QSignalSpy edit(g_pSignalProxy, SIGNAL(signal_StartEditSrt()));
    QSignalSpy error(g_pSignalProxy, SIGNAL(signal_noticeGenerateSrtError()));
    QSignalSpy toolbar(g_pSignalProxy, SIGNAL(signal_noticeShowBottomtoolWidget()));
    if (bDeaf) {
        // Still running after its window has gone; let it end.
        QVERIFY(job && job->isRunning());
        QTest::qWait(50);
        g_bDeafHeld = false;
    }
    QVERIFY(ZelvoTest::waitFor([&] { return !job || job->isFinished(); }, 10000));
    QVERIFY(ZelvoTest::waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return job.isNull();
    }, 5000));
    QCOMPARE(int(g_vecSrtList.size()), 1);
    QCOMPARE(g_vecSrtList[0].strText, QByteArray("new project"));
    QCOMPARE(g_strWavFile, QString());
    QVERIFY(!g_bTaskRunning);
    QCOMPARE(edit.count(), 0);
    QCOMPARE(error.count(), 0);
    QCOMPARE(toolbar.count(), 0);
}

void TestEditorJob::requestFromStartWindowAndClose()
{
    // The whole road with the real start window: a start page's request
    // opens the editor, which loads the transcript and starts the job; the
    // close during the job returns to the start window without an abort.
    BatchTest::engineHeld() = true;
    zelvo_service::SetEngineForTesting(BatchTest::fakeEngine);
    WriteSetting(QStringLiteral("/BaseSet/ShowSystemTip"), QStringLiteral("0"));
    SubtitleProjectPage page;
    page.show();
    emit g_pSignalProxy->signal_RequestAutoalignment(m_strWav, m_strText);
    QPointer<MainWidget> editor(qobject_cast<MainWidget *>(page.EditorWindow()));
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    QVERIFY(!page.isVisible());
    QCOMPARE(int(g_vecSrtList.size()), m_lines.size()); // the transcript, loaded by the table
    QVERIFY(g_bTaskRunning);
    QPointer<SrtThread> job(editor->ProgressWidget()->Job());
    QVERIFY(job);
    QVERIFY(ZelvoTest::waitFor([&] { return editor->ProgressWidget()->TipText() == QStringLiteral("正在生成字幕..."); },
                               30000));
    {
        ModalScript script({"ok", "cancel"}); // 关闭并停止处理, then 不保存
        editor->TitleWidget()->slot_clickCloseButton();
        QCOMPARE(script.count(), 2);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);
    QVERIFY(page.isVisible());
    QVERIFY(g_strMediaFile.isEmpty());
    QVERIFY(g_vecSrtList.empty());
    // The job, cancelled by the close, ends and is deleted; nothing changes.
    QSignalSpy edit(g_pSignalProxy, SIGNAL(signal_StartEditSrt()));
    QVERIFY(ZelvoTest::waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return job.isNull();
    }, 10000));
    QVERIFY(g_vecSrtList.empty());
    QVERIFY(g_strWavFile.isEmpty());
    QVERIFY(!g_bTaskRunning);
    QCOMPARE(edit.count(), 0);
    QVERIFY(BatchTest::engineHeld().load()); // ended by the cancel
}

void TestEditorJob::exitCancelsRunningJob()
{
    // A job running when the program quits is cancelled and waited for.
    BatchTest::engineHeld() = true;
    zelvo_service::SetEngineForTesting(BatchTest::fakeEngine);
    MainWidget *pEditor = OpenEditor();
    g_strMediaFile = m_strWav;
    g_strTextFile = m_strText;
    emit g_pSignalProxy->signal_NoticeAutoalignment();
    QPointer<SrtThread> job(pEditor->ProgressWidget()->Job());
    QVERIFY(job);
    QVERIFY(ZelvoTest::waitFor([&] { return pEditor->ProgressWidget()->TipText() == QStringLiteral("正在生成字幕..."); },
                               30000));
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec(); // its aboutToQuit cancels the job and waits
    QVERIFY2(clock.elapsed() < SrtThread::kExitWaitMs, QByteArray::number(clock.elapsed()));
    QVERIFY(job && job->isFinished());
    QVERIFY(BatchTest::engineHeld().load()); // it ended by the cancel, not by a release
}

void TestEditorJob::exitWaitIsBounded()
{
    // A job that cannot be interrupted keeps the exit waiting no longer than
    // the bound.
    g_bDeafHeld = true;
    zelvo_service::SetEngineForTesting(DeafEngine);
    MainWidget *pEditor = OpenEditor();
    g_strMediaFile = m_strWav;
    g_strTextFile = m_strText;
    emit g_pSignalProxy->signal_NoticeAutoalignment();
    QVERIFY(ZelvoTest::waitFor([] { return g_bDeafRunning.load(); }, 30000));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!SrtThread::CancelRunningJobs(300));
    QVERIFY2(clock.elapsed() >= 290 && clock.elapsed() < 2000, QByteArray::number(clock.elapsed()));
    QVERIFY(pEditor->ProgressWidget()->Job()->isRunning());
    g_bDeafHeld = false;
}

ZELVO_TEST_MAIN(TestEditorJob)
#include "test_editorjob.moc"
