// The account windows against the local service and the local exchange web
// service: the pop-up (remaining time, failure, links, log-out, recharge
// page, auto-hide), the consumption record, the password change, the
// invitation-code exchange, and their opening by the start window.
#include "accounts/consumerecordwidget.h"
#include "accounts/exchangeivcodewidget.h"
#include "accounts/exchangetipwidget.h"
#include "accounts/persontipwidget.h"
#include "accounts/updatepwdwidget.h"
#include "core/accountcalls.h"
#include "core/accountrules.h"
#include "core/globals.h"
#include "core/serviceaccount.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/textcodec.h"
#include "core/usersession.h"
#include "service/zelvoclient.h"
#include "widgets/clicklabel.h"
#include "shell/startup.h"
#include "shell/subtitleprojectpage.h"
#include "tests/service/exchangefixture.h"
#include "tests/service/servicefixture.h"
#include "tests/support/modalscript.h"
#include "tests/support/testsupport.h"

#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>

using ZelvoTest::ModalScript;

namespace {

// The first password of each account made by loginNew; tests compare with it to see whether a
// password was changed.
const QString kPassword = QStringLiteral("Secret_pw42");

// Catches every page handed to the system's browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
    UrlCatcher()
    {
        // The handler is found by its slot name, so onUrl has to stay a slot that takes a QUrl.
        // The file and ftp schemes are caught too, so that an address that should have been
        // refused is recorded here instead of being opened.
        for (const char *scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "onUrl");
    }
    // Handlers are registered for the whole process and have to go before the object they point
    // to.
    ~UrlCatcher() override
    {
        for (const char *scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
public slots:
    void onUrl(const QUrl &url) { urls << url; }
};

// A new account with the seconds, logged in as the login dialog would.
void loginNew(const QString &user, int seconds)
{
    // A failed QVERIFY returns from this helper only; the calling test goes on with its next line.
    QVERIFY(ServiceFixture::addUser(user, kPassword, seconds));
    QString message;
    QCOMPARE(LoginAccount(user, kPassword, message), 0);
    // On success LoginAccount leaves the sign-in text in message. The session and the globals are
    // filled by hand, because no login dialog runs here.
    UserSession::Instance()->SetSignInText(message);
    UserSession::Instance()->SetLogin(true);
    g_strUserName = user;
    g_strUserPwd = kPassword;
}

// Sends a press and a release to the centre of the widget, so a disabled button does not react.
void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton);
}

ClickLabel *link(QWidget &w, const char *name)
{
    return w.findChild<ClickLabel *>(name);
}

// The visible result windows of the exchange.
QList<ExchangeTipWidget *> tipWindows()
{
    QList<ExchangeTipWidget *> found;
    // The exchange hands no pointer to its result window to the test, so the window is looked up
    // among the application's top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *tip = qobject_cast<ExchangeTipWidget *>(w))
            if (tip->isVisible())
                found << tip;
    return found;
}

// The loop runs over a list gathered beforehand, so closing a window does not disturb it. Deferred
// deletions wait for the event loop; sending them here makes the windows really gone on return.
void closeTipWindows()
{
    for (ExchangeTipWidget *tip : tipWindows())
        tip->slot_clickOkButton();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList tableRow(QTableWidget *table, int row)
{
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c)
        texts << (table->item(row, c) ? table->item(row, c)->text() : QString("<none>"));
    return texts;
}

} // namespace

// Tests share one service store but use an account of their own, so the balance and the records of
// one do not show up in another. Qt Test calls initTestCase once, init and cleanup around each
// test or data row, and takes the rows of a test from the slot with the same name and the ending
// _data.
class TestAccountWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void popupForm();
    void popupBalance_data();
    void popupBalance();
    void popupFailureKeepsLabel();
    void popupLinks();
    void popupCancelAutoLogin();
    void popupLogout();
    void popupRecharge_data();
    void popupRecharge();
    void popupAutoHide();
    void recordForm();
    void recordNewestFirst();
    void recordFailureLeavesTableEmpty();
    void passwordChecks_data();
    void passwordChecks();
    void passwordWrongOld();
    void passwordChanged();
    void exchange_data();
    void exchange();
    void exchangeStoppedService();
    void exchangeButtonWaits();
    void exchangeTipIsPlainText();
    void startWindowOpensTheWindows();

private:
    QString m_storeDir;
    // Not reset between tests, because the store keeps its accounts for the whole run. The names
    // run user_1, user_2 and so on without repeating.
    int m_userCount = 0;
    QString nextUser() { return QStringLiteral("user_%1").arg(++m_userCount); }
};

// ReadAppDataFolder has to come first: it sets g_strAppDataDir, on which the store's path is
// built.
void TestAccountWindows::initTestCase()
{
    Startup::ReadAppDataFolder();
    QVERIFY(EnsureAppDataFolder());
    m_storeDir = g_strAppDataDir + "/store";
    ServiceFixture::useFreshStore(m_storeDir);
}

// Puts back what an earlier test may have changed, also when it stopped half-way: host variables,
// settings file and session. The settings file is removed before LoadBaseSettings, so that nothing
// saved by another test is loaded.
void TestAccountWindows::init()
{
    qunsetenv("ZELVO_SERVICE_HOST");
    qunsetenv("ZELVO_EXCHANGE_HOST");
    qputenv("ZELVO_PRODUCT_HOST", "127.0.0.1");
    QFile::remove(SettingsFilePath());
    LoadBaseSettings();
    UserSession::Instance()->SetLogin(false);
    UserSession::Instance()->SetSignInText(QString());
}

// Runs after a failed test too, so a result window left open is not counted by the next test.
void TestAccountWindows::cleanup()
{
    closeTipWindows();
}

void TestAccountWindows::popupForm()
{
    PersonTipWidget w;
    // The size is checked as a range rather than an exact value, here a width from 174 to 189.
    QVERIFY(w.width() >= 174 && w.width() < 190 && w.height() >= 247);
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(w.windowFlags() & Qt::Tool);
    QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(w.findChild<QToolButton *>("toolButton_Charge")->text(), QStringLiteral("充值"));
    const QStringList names = {"label_LookConsumeRecord", "label_InvitationCode", "label_AlterPwd",
                               "label_CancelAutoLogin", "label_Loginout"};
    const QStringList texts = {"  查看消费记录", "  兑换码", "  修改密码", "  取消自动登录", "  退出登录"};
    // Names and texts are paired by index, so both lists have to stay in the same order. The two
    // leading spaces belong to the expected text.
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(link(w, qPrintable(names[i]))->text(), texts[i]);
    // Building the pop-up alone shows no time; that takes a call of Refresh.
    QVERIFY(w.findChild<QLabel *>("label_LeftTime")->text().isEmpty());
}

void TestAccountWindows::popupBalance_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("shown");
    // 3725 seconds are 3600 + 2 x 60 + 5, hence one hour, two minutes and five seconds. With 60
    // only the minute appears: parts that are zero are left out.
    QTest::newRow("3725") << 3725 << "1小时2分5秒";
    QTest::newRow("60") << 60 << "1分";
}

void TestAccountWindows::popupBalance()
{
    QFETCH(int, seconds);
    QFETCH(QString, shown);
    loginNew(nextUser(), seconds);
    ModalScript script;
    PersonTipWidget w;
    w.Refresh();
    QCOMPARE(w.findChild<QLabel *>("label_LeftTime")->text(), shown);
    // The list collects the texts of notices, so empty means that the query raised none.
    QVERIFY(script.messages.isEmpty());
}

// Gets a good balance first, so there is a value to keep. Then an unreachable service and a
// refused sign-in must each give a notice of their own and leave the last known time on the label.
void TestAccountWindows::popupFailureKeepsLabel()
{
    loginNew(nextUser(), 3725);
    ModalScript script;
    PersonTipWidget w;
    w.Refresh();
    QLabel *label = w.findChild<QLabel *>("label_LeftTime");
    QCOMPARE(label->text(), QStringLiteral("1小时2分5秒"));
    // The top-level domain "invalid" is reserved and does not resolve, so the connection fails
    // without a real host being involved.
    qputenv("ZELVO_SERVICE_HOST", "service.invalid");
    w.Refresh();
    QCOMPARE(script.messages, QStringList{QStringLiteral("查询失败：无法连接服务")});
    QCOMPARE(label->text(), QStringLiteral("1小时2分5秒"));
    // A sign-in the service no longer knows.
    qunsetenv("ZELVO_SERVICE_HOST");
    UserSession::Instance()->SetSignInText(QString(64, '0'));
    w.Refresh();
    // The list still holds the notice of the first failure, so only its last entry belongs to this
    // call.
    QCOMPARE(script.messages.last(), QStringLiteral("查询失败：登录已失效，请重新登录"));
    QCOMPARE(label->text(), QStringLiteral("1小时2分5秒"));
}

void TestAccountWindows::popupLinks()
{
    loginNew(nextUser(), 100);
    PersonTipWidget w;
    QSignalSpy record(g_pSignalProxy, SIGNAL(signal_NoticeShowConsumeRecordWidget()));
    QSignalSpy pwd(g_pSignalProxy, SIGNAL(signal_NoticeShowUpdatePwdWidget()));
    QSignalSpy code(g_pSignalProxy, SIGNAL(signal_NoticeShowExchangeIvCodeWidget()));
    // Links a label to the signal it must emit and to whether the pop-up remains on screen after
    // the click; only the invitation code leaves it open.
    struct Case {
        const char *name;
        QSignalSpy *spy;
        bool staysOpen;
    };
    for (const Case &c : {Case{"label_LookConsumeRecord", &record, false}, Case{"label_AlterPwd", &pwd, false},
                          Case{"label_InvitationCode", &code, true}}) {
        // The case before may have hidden the pop-up, and the click needs it visible.
        w.show();
        const int before = c.spy->count();
        click(link(w, c.name));
        QCOMPARE(c.spy->count(), before + 1);
        QCOMPARE(w.isVisible(), c.staysOpen);
    }
    // Three clicks must give three signals in total. A link that also emitted another link's
    // signal would pass its own check but raise this sum.
    QCOMPARE(record.count() + pwd.count() + code.count(), 3);
}

void TestAccountWindows::popupCancelAutoLogin()
{
    loginNew(nextUser(), 100);
    PersonTipWidget w;
    ClickLabel *cancel = link(w, "label_CancelAutoLogin");
    g_bAutoLogin = false;
    w.Refresh();
    // The pop-up has not been shown yet, so isVisible would be false in any case; isVisibleTo
    // tells whether the link would appear together with it.
    QVERIFY(!cancel->isVisibleTo(&w));
    // The flag in memory and the stored setting are both switched on, because the click has to
    // clear both.
    g_bAutoLogin = true;
    WriteSetting("/BaseSet/IsAutoLogin", "1");
    w.Refresh();
    w.show();
    QVERIFY(cancel->isVisible());
    click(cancel);
    QVERIFY(!g_bAutoLogin);
    QCOMPARE(ReadSetting("/BaseSet/IsAutoLogin"), QStringLiteral("0"));
    QVERIFY(w.isHidden());
    // Refresh decides whether the link is offered, so after the cancellation a reopened pop-up
    // must come without it.
    w.Refresh();
    w.show();
    QVERIFY(!cancel->isVisible());
}

void TestAccountWindows::popupLogout()
{
    const QString user = nextUser();
    loginNew(user, 100);
    WriteSetting("/BaseSet/UserName", user);
    WriteSetting("/BaseSet/UserPwd", kPassword);
    // Copied before the log-out, to compare with later and to present to the service again.
    const QByteArray signIn = UnicodeToAnsi(UserSession::Instance()->GetSignInText());
    PersonTipWidget w;
    w.show();
    QSignalSpy logout(g_pSignalProxy, SIGNAL(signal_NoticeLogout()));
    click(link(w, "label_Loginout"));
    QCOMPARE(logout.count(), 1);
    QVERIFY(!UserSession::Instance()->IsLogin());
    QVERIFY(w.isHidden());
    // The sign-in text stays stored, but the service refuses it now.
    QCOMPARE(UnicodeToAnsi(UserSession::Instance()->GetSignInText()), signIn);
    char *answer = nullptr;
    // Asks the service directly with the old sign-in text, past the widgets and the session. That
    // shows that the log-out reached the service and did not merely clear the local flag.
    QVERIFY(subtitle_balance(subtitle_start("local", 30000), signIn.constData(), &answer) < 0);
    QCOMPARE(errnum, 3);
    // The saved login is left for the next start.
    QCOMPARE(ReadSetting("/BaseSet/UserName"), user);
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), kPassword);
}

void TestAccountWindows::popupRecharge_data()
{
    QTest::addColumn<QByteArray>("productHost");
    QTest::addColumn<QString>("opened"); // empty: nothing opened
    // A plain host with a port is put into the page address; an empty host or one that brings its
    // own scheme must open nothing at all.
    QTest::newRow("host") << QByteArray("127.0.0.1:18123") << "http://127.0.0.1:18123/recharge.dovx";
    QTest::newRow("no host") << QByteArray("") << "";
    QTest::newRow("host with a scheme") << QByteArray("file:///etc/passwd") << "";
}

void TestAccountWindows::popupRecharge()
{
    QFETCH(QByteArray, productHost);
    QFETCH(QString, opened);
    loginNew(nextUser(), 100);
    qputenv("ZELVO_PRODUCT_HOST", productHost);
    // Has to exist before the click, or the page would go to the real browser.
    UrlCatcher catcher;
    PersonTipWidget w;
    w.show();
    click(w.findChild<QToolButton *>("toolButton_Charge"));
    // The pop-up hides in each row, also when no page can be opened.
    QVERIFY(w.isHidden());
    if (opened.isEmpty()) {
        QVERIFY(catcher.urls.isEmpty());
        return;
    }
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first().toString(), opened);
    // An address can stay in a browser's history, so the sign-in text must not be part of it.
    QVERIFY(!catcher.urls.first().toString().contains(UserSession::Instance()->GetSignInText()));
}

// The limits are wide on purpose: at least 900 ms shows that the pop-up does not vanish at once,
// and up to 5000 ms leaves room for a slow machine.
void TestAccountWindows::popupAutoHide()
{
    PersonTipWidget w;
    QElapsedTimer clock;
    clock.start();
    w.show();
    QVERIFY(ZelvoTest::waitFor([&]() { return w.isHidden(); }, 5000));
    QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));

    // The mouse enters: the pop-up stays; it leaves: the pop-up goes at once.
    w.show();
    QEvent enter(QEvent::Enter);
    // The enter and leave events are sent by hand, so the result does not depend on where the real
    // mouse pointer is.
    QApplication::sendEvent(&w, &enter);
    // Longer than the 900 ms lower limit above, to give a hide that was not cancelled time to
    // happen.
    QTest::qWait(1500);
    QVERIFY(w.isVisible());
    // A click on "  兑换码" does not hide it either.
    loginNew(nextUser(), 100);
    click(link(w, "label_InvitationCode"));
    QVERIFY(w.isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&w, &leave);
    QVERIFY(w.isHidden());
}

void TestAccountWindows::recordForm()
{
    // No account is logged in here: the form's fixed parts must be in place without any query.
    ConsumeRecordWidget w;
    QCOMPARE(w.windowTitle(), QStringLiteral("消费记录"));
    QCOMPARE(w.size(), QSize(700, 600));
    QVERIFY(w.windowFlags() & Qt::Tool);
    auto *table = w.findChild<QTableWidget *>("tableWidget");
    QCOMPARE(table->columnCount(), 4);
    QStringList headers;
    for (int c = 0; c < 4; ++c)
        headers << table->horizontalHeaderItem(c)->text();
    // The extra parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(headers, (QStringList{"时间", "类型", "金额", "时长"}));
    QVERIFY(table->verticalHeader()->isHidden());
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    QVERIFY(w.findChild<QLineEdit *>("lineEdit_leftTime")->isReadOnly());
    QCOMPARE(w.findChild<QPushButton *>("pushButton_lookup")->text(), QStringLiteral("查看消费记录"));
}

void TestAccountWindows::recordNewestFirst()
{
    const QString user = nextUser();
    loginNew(user, 100);
    // Each grant adds a record as well as time. With the opening 100 seconds the account holds
    // three records and 100 + 3600 + 60 = 3760 seconds, shown as one hour, two minutes and forty
    // seconds.
    QCOMPARE(ServiceFixture::runTool({"grant", user, "3600"}).code, 0);
    QCOMPARE(ServiceFixture::runTool({"grant", user, "60"}).code, 0);
    ModalScript script;
    ConsumeRecordWidget w;
    w.UpdateLeftTime();
    QCOMPARE(w.findChild<QLineEdit *>("lineEdit_leftTime")->text(), QStringLiteral("1小时2分40秒"));
    auto *table = w.findChild<QTableWidget *>("tableWidget");
    // UpdateLeftTime fills only the time field; the table waits for the button.
    QCOMPARE(table->rowCount(), 0);
    // The second press must replace the rows: three again, not six.
    for (int press = 0; press < 2; ++press) {
        click(w.findChild<QPushButton *>("pushButton_lookup"));
        QCOMPARE(table->rowCount(), 3);
        // Skips column 0, whose time cannot be known in advance; its format is checked separately
        // below. The rows run from the last grant down to the opening balance.
        QCOMPARE(tableRow(table, 0).mid(1), (QStringList{"充值", "0.00", "1分"}));
        QCOMPARE(tableRow(table, 1).mid(1), (QStringList{"充值", "0.00", "1小时"}));
        QCOMPARE(tableRow(table, 2).mid(1), (QStringList{"充值", "0.00", "1分40秒"}));
        QVERIFY(QDateTime::fromString(tableRow(table, 0).at(0), "yyyy-MM-dd HH:mm:ss").isValid());
        QCOMPARE(table->item(0, 1)->textAlignment(), int(Qt::AlignCenter));
    }
    QVERIFY(script.messages.isEmpty());
}

void TestAccountWindows::recordFailureLeavesTableEmpty()
{
    loginNew(nextUser(), 100);
    ModalScript script;
    ConsumeRecordWidget w;
    auto *table = w.findChild<QTableWidget *>("tableWidget");
    click(w.findChild<QPushButton *>("pushButton_lookup"));
    // One row is loaded first, so that the zero after the failure proves the table was emptied and
    // not just never filled.
    QCOMPARE(table->rowCount(), 1);
    qputenv("ZELVO_SERVICE_HOST", "service.invalid");
    click(w.findChild<QPushButton *>("pushButton_lookup"));
    QCOMPARE(table->rowCount(), 0);
    w.UpdateLeftTime();
    QVERIFY(w.findChild<QLineEdit *>("lineEdit_leftTime")->text().isEmpty());
    // One notice comes from the failed look-up and one from UpdateLeftTime.
    QCOMPARE(script.messages, (QStringList{"查询失败：无法连接服务", "查询失败：无法连接服务"}));
}

void TestAccountWindows::passwordChecks_data()
{
    QTest::addColumn<QString>("oldPwd");
    QTest::addColumn<QString>("newPwd");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    // The rows fix the order of the checks: with all fields empty only the missing old password is
    // reported, and an empty new password is reported before the mismatch with "x".
    QTest::newRow("all empty") << "" << "" << "" << "原密码不能为空！";
    QTest::newRow("new empty") << kPassword << "" << "x" << "新密码不能为空！";
    QTest::newRow("confirm empty") << kPassword << "abc" << "" << "确认密码不能为空！";
    // The two entries differ only in the case of one letter, so the comparison must respect case.
    QTest::newRow("case differs") << kPassword << "NewPw_1" << "newPw_1" << "两次输入密码不一致！";
}

void TestAccountWindows::passwordChecks()
{
    QFETCH(QString, oldPwd);
    QFETCH(QString, newPwd);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    loginNew(nextUser(), 100);
    ModalScript script;
    UpdatePwdWidget w;
    w.show();
    w.findChild<QLineEdit *>("lineEdit_OriginPwd")->setText(oldPwd);
    w.findChild<QLineEdit *>("lineEdit_NewPwd")->setText(newPwd);
    w.findChild<QLineEdit *>("lineEdit_ConfirmPwd")->setText(confirm);
    click(w.findChild<QPushButton *>("pushButton_Confirm"));
    // Comparing the whole list also proves that a single notice appeared, not one per faulty
    // field.
    QCOMPARE(script.messages, QStringList{message});
    QVERIFY(w.isVisible());
    // Nothing was sent: the old password still logs in.
    QString signIn;
    QCOMPARE(LoginAccount(g_strUserName, kPassword, signIn), 0);
}

void TestAccountWindows::passwordWrongOld()
{
    loginNew(nextUser(), 100);
    ModalScript script;
    UpdatePwdWidget w;
    QCOMPARE(w.windowTitle(), QStringLiteral("修改密码"));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(w.minimumSize(), QSize(284, 162));
    QCOMPARE(w.maximumSize(), QSize(284, 162));
    QCOMPARE(w.windowModality(), Qt::ApplicationModal);
    w.show();
    w.findChild<QLineEdit *>("lineEdit_OriginPwd")->setText("Wrong_1");
    w.findChild<QLineEdit *>("lineEdit_NewPwd")->setText("Other_2");
    w.findChild<QLineEdit *>("lineEdit_ConfirmPwd")->setText("Other_2");
    click(w.findChild<QPushButton *>("pushButton_Confirm"));
    QCOMPARE(script.messages, QStringList{"更新密码失败原密码错误"});
    QVERIFY(w.isVisible());
    QString signIn;
    // The refused change must leave no trace: the new password does not log in, and the remembered
    // one is still the old.
    QVERIFY(LoginAccount(g_strUserName, "Other_2", signIn) < 0);
    QCOMPARE(g_strUserPwd, kPassword);
    // The validator keeps out what the service could never take.
    QLineEdit *edit = w.findChild<QLineEdit *>("lineEdit_NewPwd");
    edit->clear();
    edit->setFocus();
    // Typed key by key, so the validator judges each character: the space and the hyphen are
    // dropped and the letters stay.
    QTest::keyClicks(edit, "a b-c");
    QCOMPARE(edit->text(), QStringLiteral("abc"));
}

void TestAccountWindows::passwordChanged()
{
    const QString user = nextUser();
    loginNew(user, 100);
    WriteSetting("/BaseSet/UserPwd", kPassword);
    ModalScript script;
    UpdatePwdWidget w;
    w.show();
    bool hiddenAtNotice = false;
    // Has to be set up before the click, because the notice appears while the click is still being
    // handled. The callback notes whether the password window was hidden by then, and the queued
    // call presses OK only after the callback has returned.
    ZelvoTest::answerNextModal([&](QWidget *box) {
        hiddenAtNotice = w.isHidden();
        QMetaObject::invokeMethod(box, "slot_clickOkButton", Qt::QueuedConnection);
    });
    w.findChild<QLineEdit *>("lineEdit_OriginPwd")->setText(kPassword);
    w.findChild<QLineEdit *>("lineEdit_NewPwd")->setText("Fresh_pw9");
    w.findChild<QLineEdit *>("lineEdit_ConfirmPwd")->setText("Fresh_pw9");
    click(w.findChild<QPushButton *>("pushButton_Confirm"));
    QCOMPARE(script.messages, QStringList{"更新密码成功！"});
    QVERIFY(hiddenAtNotice);
    QVERIFY(w.isHidden());
    QString signIn;
    // Both directions are tried at the service: the old password must stop working and the new one
    // must start to.
    QVERIFY(LoginAccount(user, kPassword, signIn) < 0);
    QCOMPARE(LoginAccount(user, "Fresh_pw9", signIn), 0);
    // The remembered password follows, so the next automatic login works.
    QCOMPARE(g_strUserPwd, QStringLiteral("Fresh_pw9"));
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QStringLiteral("Fresh_pw9"));
    // Changing the password does not log the user out.
    QVERIFY(UserSession::Instance()->IsLogin());
}

void TestAccountWindows::exchange_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("credited");
    const QString refusal = QStringLiteral("兑换失败：兑换码无效或已使用");
    QTest::newRow("valid, typed with spaces") << "  Gift-00001 " << "兑换成功！\n您已获得30分钟使用时长" << 1800;
    QTest::newRow("unknown") << "Gift-99999" << refusal << 0;
    QTest::newRow("empty") << "" << refusal << 0;
    QTest::newRow("with # & and spaces") << "Gift-00001 #&x y" << refusal << 0;
}

void TestAccountWindows::exchange()
{
    QFETCH(QString, typed);
    QFETCH(QString, result);
    QFETCH(int, credited);
    const QString user = nextUser();
    loginNew(user, 100);
    ExchangeServer server;
    QVERIFY(server.start());
    qputenv("ZELVO_EXCHANGE_HOST", server.host().toLatin1());

    // The code is made once (the first row uses it up); later rows find it
    // in the store already.
    ServiceFixture::runTool({"code", "add", "Gift-00001", "1800"});
    for (int round = 0; round < (credited ? 2 : 1); ++round) {
        QPointer<ExchangeIvCodeWidget> w = new ExchangeIvCodeWidget(nullptr);
        QCOMPARE(w->windowModality(), Qt::ApplicationModal);
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        w->show();
        w->findChild<QLineEdit *>("lineEdit_InvitationCode")->setText(typed);
        click(w->findChild<QPushButton *>("pushButton_Exchange"));
        QVERIFY(ZelvoTest::waitFor([&]() { return !tipWindows().isEmpty(); }, 20000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w.isNull());
        QCOMPARE(tipWindows().size(), 1);
        // The second time, the same code is refused.
        QCOMPARE(tipWindows().first()->TipText(), round == 0 ? result : QStringLiteral("兑换失败：兑换码无效或已使用"));
        closeTipWindows();
        QVERIFY(tipWindows().isEmpty());
    }
    QByteArray seconds;
    QString error;
    QCOMPARE(QueryBalance(seconds, error), 0);
    QCOMPARE(seconds.toInt(), 100 + credited);
    if (credited) {
        // The record shows the exchange (the store's "*") on top.
        ConsumeRecordWidget record;
        click(record.findChild<QPushButton *>("pushButton_lookup"));
        auto *table = record.findChild<QTableWidget *>("tableWidget");
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(tableRow(table, 0).mid(1), (QStringList{"兑换", "0.00", "30分"}));
        QByteArray lines;
        QCOMPARE(QueryConsumeRecord(lines, error), 0);
        QVERIFY(lines.trimmed().endsWith(",*,0.00,1800"));
    }
}

void TestAccountWindows::exchangeStoppedService()
{
    loginNew(nextUser(), 100);
    int port = 0;
    {
        ExchangeServer server;
        QVERIFY(server.start());
        port = server.port();
        QCOMPARE(server.stop(), 0);
    }
    for (const QString &host : {QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("bad host/x")}) {
        qputenv("ZELVO_EXCHANGE_HOST", host.toUtf8());
        QPointer<ExchangeIvCodeWidget> w = new ExchangeIvCodeWidget(nullptr);
        w->show();
        w->findChild<QLineEdit *>("lineEdit_InvitationCode")->setText("Gift-00001");
        click(w->findChild<QPushButton *>("pushButton_Exchange"));
        QVERIFY(ZelvoTest::waitFor([&]() { return !tipWindows().isEmpty(); }, 20000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w.isNull());
        QCOMPARE(tipWindows().first()->TipText(), QStringLiteral("兑换失败!!!"));
        closeTipWindows();
    }
}

void TestAccountWindows::exchangeButtonWaits()
{
    // A server that takes the connection and never answers: the button stays
    // disabled, a second press sends nothing, closing the window drops the
    // request without a result window, and a window left open gives up
    // after the request's time-out.
    loginNew(nextUser(), 100);
    QTcpServer silent;
    // Listens without naming a port, so the system picks a free one.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    qputenv("ZELVO_EXCHANGE_HOST", QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()).toLatin1());
    QPointer<ExchangeIvCodeWidget> w = new ExchangeIvCodeWidget(nullptr);
    w->show();
    auto *button = w->findChild<QPushButton *>("pushButton_Exchange");
    click(button);
    QVERIFY(!button->isEnabled());
    QVERIFY(ZelvoTest::waitFor([&]() { return silent.hasPendingConnections(); }, 5000));
    // Taking the connection off the queue makes later checks speak of a second one only. The
    // socket is also a child of the server; declared after it, the pointer frees the socket before
    // the server goes.
    std::unique_ptr<QTcpSocket> first(silent.nextPendingConnection());
    // Calls the slot directly, because a mouse click on a disabled button would not get this far;
    // the slot itself has to refuse while a request is running.
    w->slot_clickExchangeButton();
    // Gives a second connection time to arrive before its absence is checked.
    QTest::qWait(300);
    QVERIFY(!silent.hasPendingConnections());
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.isNull());
    // Leaves time for a late result window, which must not appear once the request was dropped by
    // closing.
    QTest::qWait(200);
    QVERIFY(tipWindows().isEmpty());

    // Left open, the request ends after its time-out as a failed exchange.
    w = new ExchangeIvCodeWidget(nullptr);
    w->show();
    QElapsedTimer clock;
    clock.start();
    click(w->findChild<QPushButton *>("pushButton_Exchange"));
    // Waits ten seconds beyond the window's own time-out, so that a slow machine does not fail the
    // test.
    QVERIFY(ZelvoTest::waitFor([&]() { return !tipWindows().isEmpty(); }, ExchangeIvCodeWidget::kRequestTimeoutMs + 10000));
    // The lower limit proves that the time-out ended the request and not an earlier error; one
    // second is allowed for timer inaccuracy.
    QVERIFY(clock.elapsed() >= ExchangeIvCodeWidget::kRequestTimeoutMs - 1000);
    QCOMPARE(tipWindows().first()->TipText(), QStringLiteral("兑换失败!!!"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.isNull());
}

void TestAccountWindows::exchangeTipIsPlainText()
{
    auto *tip = new ExchangeTipWidget(nullptr);
    QCOMPARE(tip->windowTitle(), QStringLiteral("兑换码"));
    QCOMPARE(tip->minimumSize(), QSize(294, 125));
    tip->SetTipText("<b>x</b><img src=\"http://127.0.0.1/\">");
    auto *label = tip->findChild<QLabel *>("label_Tip");
    // In plain text format the tags are shown as characters, so the image address is not loaded.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), QStringLiteral("<b>x</b><img src=\"http://127.0.0.1/\">"));
    // Follows the window past its own deletion, after which tip must not be used.
    QPointer<ExchangeTipWidget> guard = tip;
    tip->show();
    click(tip->findChild<QPushButton *>("pushButton_Ok"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
}

void TestAccountWindows::startWindowOpensTheWindows()
{
    loginNew(nextUser(), 3725);
    ModalScript script;
    // Building the page connects its slots to the proxy, so the signals emitted below are answered
    // by this page.
    SubtitleProjectPage page;
    PersonTipWidget *tip = page.PersonTip();
    QVERIFY(tip && !tip->isVisible() && !tip->parent());

    // The slots run before emit returns, so their effect can be checked on the next line.
    emit g_pSignalProxy->signal_NoticeShowPersonCenterWidget(QPoint(600, 40));
    QVERIFY(tip->isVisible());
    // The page adds 32 to the point's y, so 40 becomes 72; horizontally the pop-up is centred 16
    // pixels to the right of 600.
    QCOMPARE(tip->pos(), QPoint(600 - tip->width() / 2 + 16, 72));
    QCOMPARE(tip->windowModality(), Qt::ApplicationModal);
    QCOMPARE(tip->findChild<QLabel *>("label_LeftTime")->text(), QStringLiteral("1小时2分5秒"));

    // The record and the password windows are replaced on each request.
    click(link(*tip, "label_LookConsumeRecord"));
    QPointer<ConsumeRecordWidget> record = page.ConsumeRecordWindow();
    QVERIFY(record && record->isVisible() && !record->parent());
    QCOMPARE(record->windowModality(), Qt::ApplicationModal);
    QCOMPARE(record->findChild<QLineEdit *>("lineEdit_leftTime")->text(), QStringLiteral("1小时2分5秒"));
    emit g_pSignalProxy->signal_NoticeShowConsumeRecordWidget();
    // The page deletes the old window at once rather than later, so no deferred deletions have to
    // be sent first.
    QVERIFY(record.isNull());
    QVERIFY(page.ConsumeRecordWindow()->isVisible());

    emit g_pSignalProxy->signal_NoticeShowUpdatePwdWidget();
    QPointer<UpdatePwdWidget> pwd = page.UpdatePwdDialog();
    QVERIFY(pwd && pwd->isVisible());
    // Text left in the first window shows whether the second request really makes a new one: its
    // field must be empty.
    pwd->findChild<QLineEdit *>("lineEdit_OriginPwd")->setText("typed");
    emit g_pSignalProxy->signal_NoticeShowUpdatePwdWidget();
    QVERIFY(pwd.isNull());
    QVERIFY(page.UpdatePwdDialog()->findChild<QLineEdit *>("lineEdit_OriginPwd")->text().isEmpty());

    // Each exchange request makes a window of its own.
    auto exchangeWindows = []() {
        QList<ExchangeIvCodeWidget *> found;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *x = qobject_cast<ExchangeIvCodeWidget *>(w))
                if (x->isVisible())
                    found << x;
        return found;
    };
    // The link to the record has hidden the pop-up, so it is opened again for the next click.
    emit g_pSignalProxy->signal_NoticeShowPersonCenterWidget(QPoint(600, 40));
    click(link(*tip, "label_InvitationCode"));
    emit g_pSignalProxy->signal_NoticeShowExchangeIvCodeWidget();
    // One window comes from the click on the link and one from the signal emitted directly;
    // neither replaces the other.
    QCOMPARE(exchangeWindows().size(), 2);
    for (ExchangeIvCodeWidget *x : exchangeWindows())
        x->close();
    // Closing only schedules the deletion, so it is carried out here, before the page goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(exchangeWindows().isEmpty());
    QVERIFY(script.messages.isEmpty());
}

// The .moc include after the macro is needed because classes with Q_OBJECT are defined in a source
// file rather than in a header.
ZELVO_TEST_MAIN(TestAccountWindows)
#include "test_accountwindows.moc"
