// Process-wide state and the signal hub.
#include "core/globals.h"
#include "core/palette.h"
#include "core/signalproxy.h"
#include "core/usersession.h"
#include "tests/support/testsupport.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QThread>

// Checks the program's process-wide values and the signal hub. Each Receiver writes its own name
// and the user it was told about to a string list that several receivers can share, so one list
// shows who was reached and in what order. TestState first reads the untouched globals and the
// session, then changes the session, and later sends signals through g_pSignalProxy, from its own
// thread and from a worker. Receivers live on a test's stack, and Qt drops a connection when its
// receiver dies, so no receiver hears the signals of a later test.
class Receiver : public QObject
{
    Q_OBJECT
public:
    QStringList *log = nullptr;
    QString name;
public slots:
    void slot_login(QString strUser) { log->append(name + ":" + strUser); }
};

class TestState : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the slots in the order declared here. This one has to stay ahead of
    // sessionAfterLogout, which leaves "abc123" as the sign-in text where this one demands an
    // empty text.
    void startValues();
    void sessionAfterLogout();
    void paletteValues();
    void hubHasAllSignals();
    void hubReachesReceiversInOrder();
    void hubEmissionWithoutReceiver();
    void hubQueuedFromWorker();
};

void TestState::startValues()
{
    QCOMPARE(g_iServicePort, 30000);
    QCOMPARE(g_iSavedVolume, 64);
    QCOMPARE(g_dZoom, 1.0);
    QCOMPARE(g_strVersion, QStringLiteral("209"));
    QCOMPARE(g_iBatchState, 0);
    QVERIFY(g_rectScreen == QRect(0, 0, 0, 0));
    QVERIFY(!IsPlayerRunning());
    QVERIFY(!IsPaused());
    SetPaused(true);
    QVERIFY(IsPaused());
    SetPaused(false);
    QVERIFY(!UserSession::Instance()->IsLogin());
    QVERIFY(UserSession::Instance()->GetSignInText().isEmpty());
    QCOMPARE(UserSession::Instance(), g_pUserSession);
}

void TestState::sessionAfterLogout()
{
    UserSession *session = UserSession::Instance();
    session->SetSignInText("abc123");
    session->SetLogin(true);
    QVERIFY(session->IsLogin());
    session->SetLogin(false);
    QVERIFY(!session->IsLogin());
    QCOMPARE(session->GetSignInText(), QStringLiteral("abc123"));
}

void TestState::paletteValues()
{
    QCOMPARE(g_colorBlue, QColor(42, 120, 228));
    QCOMPARE(g_colorWaveActiveFade.alpha(), 20);
    QCOMPARE(g_colorWaveFade, QColor(255, 255, 255, 20));
    QCOMPARE(g_colorRulerTick, QColor(156, 182, 203));
    QCOMPARE(g_colorGray.alpha(), 255);
}

void TestState::hubHasAllSignals()
{
    const QMetaObject *meta = g_pSignalProxy->metaObject();
    int signalCount = 0;
    // Starting at methodOffset() skips what QObject itself declares, so the total below counts the
    // hub's own signals and has to change whenever one is added or removed.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            ++signalCount;
        else
            QFAIL("the hub has a method that is not a signal");
    }
    QCOMPARE(signalCount, 39);
    const char *signatures[] = {
        "signal_LoginSuccess(QString)",
        "signal_noticePlayState(int,double,double,double)",
        "signal_RequestAutoalignment(QString,QString)",
        "signal_NoticeShowPersonCenterWidget(QPoint)",
        "signal_NoticeMarginTimeAdjustment(int,int,int)",
        "signal_NoticePausePos(double,double)",
        "signal_noticeShowLoadProjectLayer(bool)",
        "signal_CallBackPlayPos(double,double)",
    };
    for (const char *signature : signatures)
        QVERIFY2(meta->indexOfSignal(signature) >= 0, signature);
    QCOMPARE(g_pSignalProxy->thread(), QThread::currentThread());
}

void TestState::hubReachesReceiversInOrder()
{
    QStringList log;
    Receiver first, second;
    first.log = second.log = &log;
    first.name = "first";
    second.name = "second";
    // Receivers and emitter share a thread, so the slots run inside the emit, in the order of
    // connection, and the log is complete when it returns.
    QVERIFY(connect(g_pSignalProxy, SIGNAL(signal_LoginSuccess(QString)), &first, SLOT(slot_login(QString))));
    QVERIFY(connect(g_pSignalProxy, SIGNAL(signal_LoginSuccess(QString)), &second, SLOT(slot_login(QString))));
    emit g_pSignalProxy->signal_LoginSuccess("amy");
    QCOMPARE(log, QStringList({"first:amy", "second:amy"}));
}

void TestState::hubEmissionWithoutReceiver()
{
    QSignalSpy spy(g_pSignalProxy, SIGNAL(signal_noticeSpaceButton()));
    emit g_pSignalProxy->signal_noticeSpaceButton();
    QCOMPARE(spy.count(), 1);
    emit g_pSignalProxy->signal_UpdateList();
}

void TestState::hubQueuedFromWorker()
{
    QStringList log;
    Receiver receiver;
    receiver.log = &log;
    receiver.name = "gui";
    QVERIFY(connect(g_pSignalProxy, SIGNAL(signal_LoginSuccess(QString)), &receiver, SLOT(slot_login(QString))));
    // The receiver belongs to the main thread and the emission happens in the worker, so Qt posts
    // the call instead of making it. Because wait() returns only after the lambda has ended, the
    // empty log checked next cannot mean that nothing was emitted yet.
    QThread *worker = QThread::create([]() { emit g_pSignalProxy->signal_LoginSuccess("bob"); });
    worker->start();
    worker->wait();
    delete worker;
    QVERIFY(log.isEmpty()); // queued: runs only in the GUI thread's event loop
    QVERIFY(ZelvoTest::waitFor([&]() { return !log.isEmpty(); }));
    QCOMPARE(log, QStringList({"gui:bob"}));
}

ZELVO_TEST_MAIN(TestState)
#include "test_state.moc"
