// The login dialog against the local service: the empty-field notices, a
// refused and a successful login, what the settings keep (the password only
// protected), the coupling of the two options, the refill rules, the
// automatic login and a service that cannot be reached.
#include "accounts/loginwidget.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/usersession.h"
#include "editor/maintitlewidget.h"
#include "shell/startup.h"
#include "shell/subtitleprojectpage.h"
#include "tests/service/servicefixture.h"
#include "tests/support/modalscript.h"
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using ZelvoTest::ModalScript;

namespace {

// Drives LoginWidget through child widgets looked up by object name and checks where a login
// leaves traces: the dialog, the globals, the settings file and UserSession. One service store
// with a single account is made for the whole run, while init gives each data row a removed
// settings file and a logged-out session. Slots ending in _data supply the rows for the slot of
// the same name. Message texts are read from a ModalScript and login signals from a QSignalSpy, so
// both must exist before the call that triggers the login.
const QString kUser = QStringLiteral("alice@zelvo_1");
const QString kPassword = QStringLiteral("Secret_pw42");

// These lookups match on object name and type, and findChild gives null when nothing fits. The
// callers dereference the result at once, so the names here must follow the form.
QLineEdit *nameEdit(LoginWidget &w) { return w.findChild<QLineEdit *>("lineEdit_UserName"); }
QLineEdit *pwdEdit(LoginWidget &w) { return w.findChild<QLineEdit *>("lineEdit_UserPwd"); }
QCheckBox *rememberBox(LoginWidget &w) { return w.findChild<QCheckBox *>("checkBox_RememberPwd"); }
QCheckBox *autoBox(LoginWidget &w) { return w.findChild<QCheckBox *>("checkBox_AutoLogin"); }

// A file that cannot be opened reads as empty. Comparing two results byte for byte shows any write
// in between, even one to a setting the test does not name.
QByteArray configBytes()
{
    QFile f(SettingsFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets the saved login as LoadBaseSettings would find it.
void saveLogin(const QString &user, const QString &password, bool remember, bool autoLogin)
{
    // Goes through WriteSetting, not a plain QSettings, so the password is stored the way
    // ReadSetting expects it. The flags are the texts "1" and "0", the same form the tests compare
    // against.
    WriteSetting("/BaseSet/UserName", user);
    WriteSetting("/BaseSet/UserPwd", password);
    WriteSetting("/BaseSet/IsRememberPwd", QString::number(remember ? 1 : 0));
    WriteSetting("/BaseSet/IsAutoLogin", QString::number(autoLogin ? 1 : 0));
    // Comes last because the globals must match what was just written: refusedLogin, for instance,
    // expects g_strUserName to be "olduser" without any login having succeeded.
    LoadBaseSettings();
}

} // namespace

class TestLoginWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void formAndWindow();
    void typedCharacters_data();
    void typedCharacters();
    void emptyFields_data();
    void emptyFields();
    void refusedLogin();
    void successfulLogin_data();
    void successfulLogin();
    void optionCoupling_data();
    void optionCoupling();
    void refill_data();
    void refill();
    void automaticLoginAtStart_data();
    void automaticLoginAtStart();
    void unreachableService_data();
    void unreachableService();
    void cancelOnlyHides();
    void editorTitleBarShowsTheName();
    void startWindowLogsInAtStart_data();
    void startWindowLogsInAtStart();

private:
    // Folder of the service store, set once in initTestCase. init needs it to point
    // ZELVO_SERVICE_DB back at the real store for each row.
    QString m_storeDir;
};

void TestLoginWidget::initTestCase()
{
    // The data folder is settled first because m_storeDir is built from g_strAppDataDir. If a
    // check in this function fails, QtTest runs none of the test slots.
    Startup::ReadAppDataFolder();
    QVERIFY(EnsureAppDataFolder());
    m_storeDir = g_strAppDataDir + "/store";
    ServiceFixture::useFreshStore(m_storeDir);
    // The only account in the store. Any other name or password, such as "wrong_pw" or "stale_pw",
    // is therefore refused.
    QVERIFY(ServiceFixture::addUser(kUser, kPassword));
}

void TestLoginWidget::init()
{
    // unreachableService and startWindowLogsInAtStart change these variables and leave them
    // changed. Without the reset, a row after them would still look for the unreachable service.
    qunsetenv("ZELVO_SERVICE_HOST");
    qputenv("ZELVO_SERVICE_DB", QFile::encodeName(m_storeDir + "/service.db"));
    // Removed before LoadBaseSettings, so the globals are not loaded from values an earlier row
    // saved.
    QFile::remove(SettingsFilePath());
    LoadBaseSettings();
    // The session is one shared object that outlives a row. A login left over from an earlier row
    // would break the checks that nobody is logged in.
    UserSession::Instance()->SetLogin(false);
    UserSession::Instance()->SetSignInText(QString());
}

void TestLoginWidget::formAndWindow()
{
    LoginWidget w;
    QCOMPARE(w.windowTitle(), QStringLiteral("登录"));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    QCOMPARE(w.minimumSize(), QSize(310, 150));
    QCOMPARE(w.maximumSize(), QSize(310, 150));
    QVERIFY(w.windowFlags() & Qt::Tool);
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(w.windowModality(), Qt::ApplicationModal);
    QCOMPARE(pwdEdit(w)->echoMode(), QLineEdit::Password);
    QCOMPARE(rememberBox(w)->text(), QStringLiteral("记住密码"));
    QCOMPARE(autoBox(w)->text(), QStringLiteral("自动登录"));
    QCOMPARE(w.findChild<QPushButton *>("pushButton_Login")->text(), QStringLiteral("登录"));
    QCOMPARE(w.findChild<QPushButton *>("pushButton_Cancel")->text(), QStringLiteral("取消"));
}

void TestLoginWidget::typedCharacters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("allowed") << "Ab9@_z" << "Ab9@_z";
    // The space, '-', '.', '!' and the Chinese character are dropped one by one while the letters
    // around them stay, which leaves "abcde".
    QTest::newRow("space, punctuation, CJK") << "a b-c.d!中e" << "abcde";
    QTest::newRow("45 characters") << QString(45, 'x') << QString(40, 'x');
}

void TestLoginWidget::typedCharacters()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    LoginWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Both fields go through the same rows, so the name and the password must keep the same
    // character set and the same limit of 40.
    for (QLineEdit *edit : {nameEdit(w), pwdEdit(w)}) {
        edit->setFocus();
        for (QChar c : typed) {
            // keyClick takes a plain char, which cannot carry a character such as 中. Those are
            // sent as a key press with key 0 and the character as its text, which is what a line
            // edit inserts.
            if (c.unicode() < 128) {
                QTest::keyClick(edit, c.toLatin1());
            } else {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(edit, &press);
            }
        }
        QCOMPARE(edit->text(), kept);
    }
}

void TestLoginWidget::emptyFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << "" << kPassword << "用户名不能为空！";
    // Three blanks count as an empty name, yet emptyFields also checks that the field still shows
    // them afterwards: the check must not rewrite what was typed.
    QTest::newRow("blank name") << "   " << kPassword << "用户名不能为空！";
    // With both fields empty only the name is reported, so the name is checked first and the first
    // notice ends the attempt.
    QTest::newRow("nothing") << "" << "" << "用户名不能为空！";
    QTest::newRow("no password") << kUser << "" << "密码不能为空！";
    QTest::newRow("blank password") << kUser << "  " << "密码不能为空！";
}

void TestLoginWidget::emptyFields()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    LoginWidget w;
    w.show();
    nameEdit(w)->setText(name);
    pwdEdit(w)->setText(password);
    // A spy counts only what is emitted after its construction, so it has to stand before the
    // click for the count of 0 to mean anything.
    QSignalSpy logins(g_pSignalProxy, SIGNAL(signal_LoginSuccess(QString)));
    ModalScript script;
    w.slot_clickLoginButton();
    QCOMPARE(script.messages, QStringList{message});
    // An empty field keeps the dialog open for correction. A login refused by the service hides it
    // instead, as refusedLogin checks.
    QVERIFY(w.isVisible());
    QCOMPARE(nameEdit(w)->text(), name);
    QCOMPARE(pwdEdit(w)->text(), password);
    QVERIFY(!UserSession::Instance()->IsLogin());
    QCOMPARE(logins.count(), 0);
}

void TestLoginWidget::refusedLogin()
{
    // The saved login differs from the typed one in both name and password, so the later checks
    // can tell whether a refused attempt overwrote the globals or the file.
    saveLogin("olduser", "oldpass", true, false);
    const QByteArray before = configBytes();
    LoginWidget w;
    w.RefreshSavedLogin();
    w.show();
    nameEdit(w)->setText(kUser);
    pwdEdit(w)->setText("wrong_pw");
    QSignalSpy logins(g_pSignalProxy, SIGNAL(signal_LoginSuccess(QString)));
    ModalScript script;
    w.slot_clickLoginButton();
    QCOMPARE(script.messages, QStringList{QStringLiteral("登录失败：用户名或密码错误")});
    QVERIFY(!w.isVisible());
    QVERIFY(!UserSession::Instance()->IsLogin());
    QCOMPARE(logins.count(), 0);
    QCOMPARE(g_strUserName, QStringLiteral("olduser"));
    QCOMPARE(g_strUserPwd, QStringLiteral("oldpass"));
    QCOMPARE(configBytes(), before);

    // Shown again, the dialog offers the saved login, not what was typed.
    w.RefreshSavedLogin();
    QCOMPARE(nameEdit(w)->text(), QStringLiteral("olduser"));
    QCOMPARE(pwdEdit(w)->text(), QStringLiteral("oldpass"));
}

void TestLoginWidget::successfulLogin_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("typedName");
    QTest::newRow("remember off") << false << kUser;
    QTest::newRow("remember on") << true << kUser;
    // Blanks around the name must be gone everywhere: the signal, the global and the setting are
    // all compared with the bare kUser.
    QTest::newRow("name with blanks") << false << "  " + kUser + " ";
}

void TestLoginWidget::successfulLogin()
{
    QFETCH(bool, remember);
    QFETCH(QString, typedName);
    LoginWidget w;
    w.RefreshSavedLogin();
    w.show();
    rememberBox(w)->setChecked(remember);
    nameEdit(w)->setText(typedName);
    pwdEdit(w)->setText(kPassword);
    QSignalSpy logins(g_pSignalProxy, SIGNAL(signal_LoginSuccess(QString)));
    ModalScript script;
    w.slot_clickLoginButton();
    // On failure this prints the notices that appeared, which tell why the login did not go
    // through.
    QVERIFY2(script.messages.isEmpty(), qPrintable(script.messages.join('|')));
    QVERIFY(!w.isVisible());
    QVERIFY(UserSession::Instance()->IsLogin());
    // Exactly 64 lower-case hex digits are required. The empty text set by init does not match, so
    // the login itself must have supplied a new one.
    QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(UserSession::Instance()->GetSignInText()).hasMatch());
    QCOMPARE(logins.count(), 1);
    QCOMPARE(logins.at(0).at(0).toString(), kUser);
    QCOMPARE(g_strUserName, kUser);
    QCOMPARE(g_strUserPwd, kPassword);

    // Both are stored whatever the options say; the file holds the password
    // only in its protected form, which reads back as the password.
    QCOMPARE(ReadSetting("/BaseSet/UserName"), kUser);
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), kPassword);
    const QByteArray file = configBytes();
    // The password is plain ASCII, so its Latin-1 bytes are the ones an unprotected entry would
    // show in the file.
    QVERIFY(!file.contains(kPassword.toLatin1()));
    // Reads the entry without ReadSetting. Finding it non-empty shows that a protected value was
    // stored; otherwise the check above would also pass for a file with no password at all.
    QSettings raw(SettingsFilePath(), QSettings::IniFormat);
    QVERIFY(!raw.value("/BaseSet/UserPwd").toString().isEmpty());
    QCOMPARE(ReadSetting("/BaseSet/IsRememberPwd"), QString::number(remember ? 1 : 0));

    // Offered in the fields only when an option is on.
    w.RefreshSavedLogin();
    // With remember off the fields come up empty although name and password are still in the
    // settings, so it is the option and not missing data that empties them.
    QCOMPARE(nameEdit(w)->text(), remember ? kUser : QString());
    QCOMPARE(pwdEdit(w)->text(), remember ? kPassword : QString());
}

// Each row starts from the two boxes as given, ticks or unticks one and
// checks both boxes, both globals and both settings.
void TestLoginWidget::optionCoupling_data()
{
    QTest::addColumn<bool>("startRemember");
    QTest::addColumn<bool>("startAuto");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("autoLogin");
    // The last two columns are the expected remember and auto states. The rule behind the rows is
    // that auto never stays on without remember: ticking auto turns (false, false) into (true,
    // true), and unticking remember turns (true, true) into (false, false).
    QTest::newRow("tick auto ticks remember") << false << false << "auto" << true << true << true;
    QTest::newRow("tick remember alone") << false << false << "remember" << true << true << false;
    QTest::newRow("untick remember unticks auto") << true << true << "remember" << false << false << false;
    QTest::newRow("untick auto keeps remember") << true << true << "auto" << false << true << false;
    QTest::newRow("untick remember without auto") << true << false << "remember" << false << false << false;
    QTest::newRow("tick auto with remember") << true << false << "auto" << true << true << true;
}

void TestLoginWidget::optionCoupling()
{
    QFETCH(bool, startRemember);
    QFETCH(bool, startAuto);
    QFETCH(QString, box);
    QFETCH(bool, tick);
    QFETCH(bool, remember);
    QFETCH(bool, autoLogin);
    LoginWidget w;
    rememberBox(w)->setChecked(startRemember);
    autoBox(w)->setChecked(startAuto);
    // Setting one box can move the other, so the starting state is confirmed before the step under
    // test.
    QCOMPARE(rememberBox(w)->isChecked(), startRemember);
    QCOMPARE(autoBox(w)->isChecked(), startAuto);

    (box == "auto" ? autoBox(w) : rememberBox(w))->setChecked(tick);
    QCOMPARE(rememberBox(w)->isChecked(), remember);
    QCOMPARE(autoBox(w)->isChecked(), autoLogin);
    // No login happens in this test: the globals and settings must follow the boxes at once, not
    // when the login button is pressed.
    QCOMPARE(g_bRememberPwd, remember);
    QCOMPARE(g_bAutoLogin, autoLogin);
    QCOMPARE(ReadSetting("/BaseSet/IsRememberPwd"), QString::number(remember ? 1 : 0));
    QCOMPARE(ReadSetting("/BaseSet/IsAutoLogin"), QString::number(autoLogin ? 1 : 0));

    // A mouse click on the box runs the same rules.
    LoginWidget clicked;
    // A click toggles, so the auto box has to start unticked for the checks below.
    // RefreshSavedLogin is not called on this second dialog, as it would bring in the options the
    // first one stored.
    clicked.show();
    QVERIFY(QTest::qWaitForWindowExposed(&clicked));
    QTest::mouseClick(autoBox(clicked), Qt::LeftButton);
    QVERIFY(rememberBox(clicked)->isChecked());
    QVERIFY(g_bAutoLogin && g_bRememberPwd);
}

void TestLoginWidget::refill_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("autoLogin");
    QTest::addColumn<bool>("filled");
    // A login is saved in this row too, but with both options off the fields must end up empty.
    QTest::newRow("neither") << false << false << false;
    QTest::newRow("remember") << true << false << true;
    QTest::newRow("automatic") << true << true << true;
}

void TestLoginWidget::refill()
{
    QFETCH(bool, remember);
    QFETCH(bool, autoLogin);
    QFETCH(bool, filled);
    saveLogin("saved_user", "saved_pw", remember, autoLogin);
    LoginWidget w;
    // Typed text stands in the fields first, so the test also shows that a refill replaces it, or
    // clears it when no option is on.
    nameEdit(w)->setText("typed");
    pwdEdit(w)->setText("typed_pw");
    ModalScript script;
    w.RefreshSavedLogin();
    QCOMPARE(nameEdit(w)->text(), filled ? QStringLiteral("saved_user") : QString());
    QCOMPARE(pwdEdit(w)->text(), filled ? QStringLiteral("saved_pw") : QString());
    QCOMPARE(rememberBox(w)->isChecked(), remember);
    QCOMPARE(autoBox(w)->isChecked(), autoLogin);
    // Refilling never logs in.
    QVERIFY(!UserSession::Instance()->IsLogin());
    QVERIFY(script.messages.isEmpty());
    // Changing a box normally writes its setting, as optionCoupling shows. Setting the boxes
    // during a refill must still leave the stored option at its saved value.
    QCOMPARE(ReadSetting("/BaseSet/IsAutoLogin"), QString::number(autoLogin ? 1 : 0));
}

void TestLoginWidget::automaticLoginAtStart_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("autoLogin");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("logs in") << kUser << kPassword << true << "" << true;
    // With automatic login off a complete and correct saved login is not used: no notice, no
    // signal and no session.
    QTest::newRow("remember only") << kUser << kPassword << false << "" << false;
    // Incomplete saved logins give the same notices as empty fields do on a click in emptyFields.
    QTest::newRow("no saved name") << "" << kPassword << true << "用户名不能为空！" << false;
    QTest::newRow("no saved password") << kUser << "" << true << "密码不能为空！" << false;
    QTest::newRow("wrong saved password") << kUser << "stale_pw" << true << "登录失败：用户名或密码错误" << false;
}

void TestLoginWidget::automaticLoginAtStart()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, autoLogin);
    QFETCH(QString, message);
    QFETCH(bool, loggedIn);
    saveLogin(user, password, true, autoLogin);
    QSignalSpy logins(g_pSignalProxy, SIGNAL(signal_LoginSuccess(QString)));
    ModalScript script;
    LoginWidget w;
    // Unlike RefreshSavedLogin this call may log in. The result is checked right after it without
    // running an event loop, so the attempt must be finished when it returns.
    w.LoadSavedLogin();
    QCOMPARE(script.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(UserSession::Instance()->IsLogin(), loggedIn);
    QCOMPARE(logins.count(), loggedIn ? 1 : 0);
    // Without a login the spy holds no entry, so its first argument may be read only in this case.
    if (loggedIn)
        QCOMPARE(logins.at(0).at(0).toString(), user);
    QCOMPARE(autoBox(w)->isChecked(), autoLogin);
    QVERIFY(rememberBox(w)->isChecked());
    // A failed automatic login leaves the options as they were.
    QCOMPARE(g_bAutoLogin, autoLogin);
    // The saved password survives a failed attempt as well, even the refused "stale_pw".
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), password);
}

void TestLoginWidget::unreachableService_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("store");
    QTest::newRow("remote host") << "192.0.2.1" << "";
    // Nothing can be created below /proc, not even by root, so opening this store fails whoever
    // runs the tests. An empty column leaves the value from init in place.
    QTest::newRow("store cannot be opened") << "" << "/proc/zelvo-none/service.db";
}

// Also at start-up with automatic login on: the failure comes at once and
// the program starts logged out.
void TestLoginWidget::unreachableService()
{
    QFETCH(QString, host);
    QFETCH(QString, store);
    // The saved login is the valid one, so the expected notice can only come from the service
    // being out of reach.
    saveLogin(kUser, kPassword, true, true);
    if (!host.isEmpty())
        qputenv("ZELVO_SERVICE_HOST", host.toUtf8());
    if (!store.isEmpty())
        qputenv("ZELVO_SERVICE_DB", QFile::encodeName(store));
    ModalScript script;
    QElapsedTimer clock;
    clock.start();
    LoginWidget w;
    w.LoadSavedLogin();
    // The time covers building the dialog, the attempt and the notice. A connection that waited
    // for a long network timeout would exceed the 5 seconds.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(script.messages, QStringList{QStringLiteral("登录失败：无法连接服务")});
    QVERIFY(!UserSession::Instance()->IsLogin());
    QVERIFY(g_bAutoLogin);
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), kPassword);
}

void TestLoginWidget::cancelOnlyHides()
{
    saveLogin("saved_user", "saved_pw", true, false);
    const QByteArray before = configBytes();
    LoginWidget w;
    w.RefreshSavedLogin();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // An edit that Cancel must drop: neither the settings file nor g_strUserName may change
    // because of it.
    nameEdit(w)->setText("other");
    QTest::mouseClick(w.findChild<QPushButton *>("pushButton_Cancel"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QVERIFY(!UserSession::Instance()->IsLogin());
    QCOMPARE(configBytes(), before);
    // The window's close button only hides it as well.
    w.show();
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QCOMPARE(g_strUserName, QStringLiteral("saved_user"));
}

// The editor's title bar shows who logged in, through the hub.
void TestLoginWidget::editorTitleBarShowsTheName()
{
    // Built before the login because it learns the name from the signal; a title bar made
    // afterwards would have missed it.
    MainTitleWidget title;
    QLabel *name = nullptr;
    for (QLabel *label : title.findChildren<QLabel *>()) {
        // The label is marked by a dynamic property called "name", not by its object name, so
        // findChild with a name would not find it.
        if (label->property("name").toString() == QLatin1String("username"))
            name = label;
    }
    QVERIFY(name);
    QVERIFY(name->isHidden());
    LoginWidget w;
    w.RefreshSavedLogin();
    nameEdit(w)->setText(" " + kUser);
    pwdEdit(w)->setText(kPassword);
    ModalScript script;
    w.slot_clickLoginButton();
    QVERIFY(script.messages.isEmpty());
    // The title bar itself is never shown, so isVisible would be false for the label in any case.
    // isHidden reports only whether the label itself is hidden.
    QVERIFY(!name->isHidden());
    QCOMPARE(name->toolTip(), kUser);
}

// The start window builds the login dialog, which logs in while the window
// is built when automatic login is on: the start title bar shows the name
// before the window is first shown; a failure is told and the program starts
// logged out.
void TestLoginWidget::startWindowLogsInAtStart_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // An empty message also stands for success: the test derives both the expected session state
    // and the label check from it.
    QTest::newRow("logs in") << "" << kPassword << "";
    QTest::newRow("refused") << "" << "stale_pw" << "登录失败：用户名或密码错误";
    QTest::newRow("unreachable") << "192.0.2.1" << kPassword << "登录失败：无法连接服务";
}

void TestLoginWidget::startWindowLogsInAtStart()
{
    QFETCH(QString, host);
    QFETCH(QString, password);
    QFETCH(QString, message);
    WriteSetting("/BaseSet/ShowSystemTip", "0");
    // Settings and environment must be complete before the page is built, since its constructor
    // already runs the login. ModalScript is created ahead of it for the same reason.
    saveLogin(kUser, password, true, true);
    if (!host.isEmpty())
        qputenv("ZELVO_SERVICE_HOST", host.toUtf8());
    ModalScript script;
    QElapsedTimer clock;
    clock.start();
    SubtitleProjectPage page;
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(script.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(UserSession::Instance()->IsLogin(), message.isEmpty());
    auto *name = page.findChild<QLabel *>("label_UserName");
    QVERIFY(name);
    // The label may carry the name as a tool tip or only as its text, so the tool tip is preferred
    // and the text is used when there is none.
    if (message.isEmpty())
        QCOMPARE(name->toolTip().isEmpty() ? name->text() : name->toolTip(), kUser);
    else
        QVERIFY(name->isHidden());
    QVERIFY(!page.LoginDialog()->isVisible());
    // Asked for later, the dialog offers the saved login.
    emit g_pSignalProxy->signal_noticeShowLoginWidget();
    // Checked straight after the emit, so the page has to show its dialog within the signal call.
    // In the refused row the fields then offer "stale_pw" again, because the failure did not erase
    // it.
    QVERIFY(page.LoginDialog()->isVisible());
    QCOMPARE(nameEdit(*page.LoginDialog())->text(), kUser);
    QCOMPARE(pwdEdit(*page.LoginDialog())->text(), password);
}

ZELVO_TEST_MAIN(TestLoginWidget)
#include "test_loginwidget.moc"
