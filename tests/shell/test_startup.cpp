// Program start-up as a user meets it: the real program in a real X server
// (the test runs under xvfb-run), its window, the single-instance guard and
// the work folder.
#include "tests/support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSysInfo>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A copy of what the X server said about one window, so it stays usable after the connection is
// closed. The geometry is relative to the root window, and undecorated stays false when a window
// carries no hints.
struct TopWindow {
    unsigned long id = 0;
    QRect geometry;
    bool viewable = false;
    bool undecorated = false;
};

// The mapped top-level windows of the X server.
QList<TopWindow> topWindows()
{
    // The result also holds windows that are not mapped, with viewable false, so callers test that
    // field. The children of the root are the program's own windows as long as no window manager
    // puts frames around them.
    QList<TopWindow> result;
    // A connection of its own per call keeps the helper free of state, which suits the polling
    // loops; it is closed again before the result is returned.
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return result;
    Window root = DefaultRootWindow(display), rootReturn, parentReturn;
    Window *children = nullptr;
    unsigned int count = 0;
    // True asks for an existing atom only. If no client has created it, the answer is None and the
    // hints are skipped for all windows.
    Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", True);
    if (XQueryTree(display, root, &rootReturn, &parentReturn, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes))
                continue;
            TopWindow window;
            window.id = children[i];
            window.geometry = QRect(attributes.x, attributes.y, attributes.width, attributes.height);
            window.viewable = attributes.map_state == IsViewable;
            if (motif != None) {
                Atom type;
                int format;
                unsigned long items = 0, after = 0;
                unsigned char *data = nullptr;
                // Reads up to five 32-bit items from the start of the property. At least three are
                // needed, because hints[2] is read below.
                if (XGetWindowProperty(display, children[i], motif, 0, 5, False, AnyPropertyType, &type, &format,
                                       &items, &after, &data) == Success && data && items >= 3) {
                    // Xlib hands over items of format 32 as an array of long, 8 bytes each on
                    // 64-bit Linux, so a cast to a 32-bit type would read the wrong fields.
                    const long *hints = reinterpret_cast<const long *>(data);
                    // Items of 2, 0, 0 mean undecorated, while 2, 0, 1 or a first item without
                    // that bit do not.
                    window.undecorated = (hints[0] & 2) && hints[2] == 0; // decorations flag, none
                }
                // Xlib may allocate data even when too few items came, so it is freed outside the
                // condition.
                if (data)
                    XFree(data);
            }
            result.append(window);
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return result;
}

// Returns the colour visible at a point of the screen, including windows above the root, or an
// invalid colour without a display. The point must lie on the screen, because XGetImage answers
// others with a BadMatch error.
QColor rootPixel(int x, int y)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return QColor();
    XImage *image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    QColor colour;
    if (image) {
        const unsigned long pixel = XGetPixel(image, 0, 0);
        // Assumes a true-colour visual with 8 bits per channel and red highest: 0x2A2A2A gives
        // QColor(42, 42, 42).
        colour = QColor((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
        // Frees the pixel data together with the image structure.
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return colour;
}

QRect screenSize()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return QRect();
    const QRect rect(0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display)));
    XCloseDisplay(display);
    return rect;
}

} // namespace

// Each test runs the built program as separate processes in an environment of its own, and judges
// it from outside: by its windows and pixels, its exit code, its standard error and its files.
// init() and cleanup() enclose each test function and each data row.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstStartShowsCentredWindow();
    void secondStartIsRefused();
    void guardDiesWithCrashedInstance();
    void lockWithoutOwnerIsTakenOver_data();
    void lockWithoutOwnerIsTakenOver();
    void liveHolderRefusesWhateverTheFileSays();
    void terminatedWithTheEditorOpen_data();
    void terminatedWithTheEditorOpen();
    void workFolderFailureEndsWithError();
    void existingWorkFolderIsKept();
    void listedProjectsShowAndTitleBarDrags();

private:
    // Names the folders in which the tests prepare and inspect files. It has to outlive the
    // processes of the test.
    std::unique_ptr<ZelvoTest::TempEnv> m_env;
    // Filled by start() and owned by this object; cleanup() ends and deletes the entries, so tests
    // must not delete them.
    QList<QProcess *> m_processes;
    QProcess *start(const QProcessEnvironment &extra = QProcessEnvironment());
    bool waitForWindow(QRect *pGeometry = nullptr, bool *pUndecorated = nullptr);
    bool nextStartRuns();
};

// The environment is made before any start(), which hands on the process environment as it stands
// at that moment.
void TestStartup::init()
{
    m_env = std::make_unique<ZelvoTest::TempEnv>();
    QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "this test runs in its own X server (xvfb-run)");
}

// Runs after a failed check as well, so a test may return early and leave its programs running.
void TestStartup::cleanup()
{
    for (QProcess *process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            // kill() cannot be ignored by the program, and the wait lets it end before its
            // QProcess is deleted.
            process->kill();
            process->waitForFinished(3000);
        }
        delete process;
    }
    m_processes.clear();
    // Last, after the processes have ended, so that none of them still uses the folders.
    m_env.reset();
}

// Launches the program and returns without waiting for it; callers use waitForStarted() or
// waitForWindow(). Values in extra win over the inherited ones.
QProcess *TestStartup::start(const QProcessEnvironment &extra)
{
    auto *process = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Forces a real X window even if the test process was given another Qt platform, such as
    // offscreen.
    env.insert("QT_QPA_PLATFORM", "xcb");
    // Inserted last so that they replace inherited values; workFolderFailureEndsWithError() relies
    // on this for XDG_CACHE_HOME.
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    process->setProcessEnvironment(env);
    process->start(ZelvoTest::binaryDir() + "/bin/zelvostudio", QStringList());
    m_processes.append(process);
    return process;
}

// Waits up to 15 seconds for a visible window of 1280 x 720. Both pointers may be null and are
// written only on success. The window is known by its size and not by its process, so a window
// left by an earlier start must be gone before a new one is waited for.
bool TestStartup::waitForWindow(QRect *pGeometry, bool *pUndecorated)
{
    return ZelvoTest::waitFor([&]() {
        for (const TopWindow &window : topWindows()) {
            if (window.viewable && window.geometry.size() == QSize(1280, 720)) {
                if (pGeometry)
                    *pGeometry = window.geometry;
                if (pUndecorated)
                    *pUndecorated = window.undecorated;
                return true;
            }
        }
        return false;
    }, 15000);
}

// A new start gets past the guard (its window shows only after the guard
// was taken) and says nothing of a running instance.
bool TestStartup::nextStartRuns()
{
    // With an answer set, a message box needs no user, so a refused start ends and can be told by
    // its output.
    QProcessEnvironment answer;
    answer.insert("ZELVO_DIALOG_ANSWER", "ok");
    QProcess *next = start(answer);
    // The order matters: the window is awaited before the state and the output are read, so both
    // are judged after the guard has been passed.
    return next->waitForStarted() && waitForWindow() && next->state() == QProcess::Running
           && !QString::fromUtf8(next->readAllStandardError()).contains(QStringLiteral("程序已经在运行"));
}

void TestStartup::firstStartShowsCentredWindow()
{
    QProcess *first = start();
    QVERIFY(first->waitForStarted());
    QRect geometry;
    bool undecorated = false;
    QVERIFY2(waitForWindow(&geometry, &undecorated), "no 1280 x 720 window appeared");
    const QRect screen = screenSize();
    // On a 1920 x 1080 screen the corner would be expected at (320, 180). The division drops half
    // pixels on odd sizes.
    QCOMPARE(geometry.topLeft(), QPoint((screen.width() - 1280) / 2, (screen.height() - 720) / 2));
    QVERIFY(undecorated);
    // The window is painted: its pixels differ from the black root around it.
    QColor inside, outside;
    QVERIFY2(ZelvoTest::waitFor([&]() {
        inside = rootPixel(geometry.center().x(), geometry.center().y());
        // Five pixels left of the window must still be on the screen, which therefore has to be at
        // least 1290 pixels wide. Polling is needed because a window can be mapped before it is
        // painted.
        outside = rootPixel(geometry.left() - 5, geometry.center().y());
        return inside != outside;
    }, 10000), qPrintable(inside.name() + " " + outside.name()));

    // The first start wrote the five settings with their defaults.
    QSettings settings(m_env->appData() + "/ZelvoStudio/Config.ini", QSettings::IniFormat);
    QCOMPARE(settings.value("BaseSet/IsAutoLogin").toString(), QStringLiteral("0"));
    QCOMPARE(settings.value("BaseSet/IsRememberPwd").toString(), QStringLiteral("0"));
    // For these three just the presence of the key is checked, not its value.
    QVERIFY(settings.contains("BaseSet/UserName"));
    QVERIFY(settings.contains("BaseSet/UserPwd"));
    QVERIFY(settings.contains("BaseSet/FolderPath"));
    QVERIFY(QFileInfo(m_env->cache() + "/ZelvoStudio").isDir());
    QCOMPARE(first->state(), QProcess::Running);
}

// A refusal is a normal end with exit code 0, unlike the failure over the work folder, which ends
// with 1.
void TestStartup::secondStartIsRefused()
{
    QProcess *first = start();
    // The window shows that the first program holds the guard. Without this wait the two starts
    // would race and either of them could be refused.
    QVERIFY(waitForWindow());
    QProcessEnvironment answer;
    answer.insert("ZELVO_DIALOG_ANSWER", "ok");
    QProcess *second = start(answer);
    QVERIFY(second->waitForFinished(15000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    const QString strErr = QString::fromUtf8(second->readAllStandardError());
    // The whole line is compared, so a changed title, text or button label fails here too.
    QVERIFY2(strErr.contains(QStringLiteral("MsgBox: 提示 | 程序已经在运行！ | 好的")), qPrintable(strErr));
    QCOMPARE(first->state(), QProcess::Running);
}

// SIGKILL cannot be caught, so the program has no chance to tidy up. Only what the kernel releases
// at the end of a process can free the guard.
void TestStartup::guardDiesWithCrashedInstance()
{
    QProcess *first = start();
    QVERIFY(waitForWindow());
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(5000));
    // The X server removes the windows of a closed connection a little later than the process
    // ends. Without this wait, nextStartRuns() could take the dead program's window for the new
    // one.
    QVERIFY(ZelvoTest::waitFor([]() {
        for (const TopWindow &window : topWindows()) {
            if (window.viewable && window.geometry.size() == QSize(1280, 720))
                return false;
        }
        return true;
    }));
    QVERIFY(nextStartRuns());
}

// Each row is the content of a lock file that is present while no process holds a lock on it.
void TestStartup::lockWithoutOwnerIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("baLock");
    QTest::newRow("empty") << QByteArray();
    // A hex escape takes in all hex digits that follow; it ends after FF here because "g" is none.
    // A text beginning with a letter from a to f would need a split literal.
    QTest::newRow("garbage") << QByteArray("\x01\xFFgarbage\n\n");
    QTest::newRow("no number") << QByteArray("abc\nzelvostudio\nhost\n");
    QTest::newRow("another machine") << QByteArray("4242\nzelvostudio\nsome-other-machine.example\n");
    // This host's name, a live process id and another machine id: a cloned
    // machine, a regenerated machine id, a home shared by two machines of one
    // name. No process holds the kernel lock, so the start goes on.
    QTest::newRow("this host, another machine id")
        << QByteArray(QByteArray::number(qint64(::getpid())) + "\nzelvostudio\n" + QSysInfo::machineHostName().toUtf8()
                      + "\n0123456789abcdef0123456789abcdef\nfedcba98-7654-3210-fedc-ba9876543210\n");
}

// A lock file that names no owner that can be checked (written half by a
// crash, or by another machine sharing the folder) no longer refuses every
// later start with "程序已经在运行！".
void TestStartup::lockWithoutOwnerIsTakenOver()
{
    QFETCH(QByteArray, baLock);
    // The path must be the one the program uses, or the test would pass without the program ever
    // seeing the file.
    const QString strLock = m_env->runtime() + "/ZelvoClient.lock";
    QFile lock(strLock);
    QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.write(baLock);
    // Closed before the start, so that the bytes are written out and the test has no descriptor
    // open on the file.
    lock.close();
    QProcessEnvironment answer;
    answer.insert("ZELVO_DIALOG_ANSWER", "ok");
    QProcess *process = start(answer);
    QVERIFY(process->waitForStarted());
    QVERIFY2(waitForWindow(), qPrintable(QString::fromUtf8(process->readAllStandardError())));
    QCOMPARE(process->state(), QProcess::Running);
    QVERIFY(!QString::fromUtf8(process->readAllStandardError()).contains(QStringLiteral("程序已经在运行")));
}

// A live holder of the kernel lock refuses a start, whatever its file says.
void TestStartup::liveHolderRefusesWhateverTheFileSays()
{
    const QString strLock = m_env->runtime() + "/ZelvoClient.lock";
    QFile lock(strLock);
    QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The content names another machine, as in a row above that lets the start go on. The
    // difference here is the lock itself.
    lock.write("1\nzelvostudio\nsome-other-machine.example\nffff\n");
    lock.close();
    QProcess holder;
    // The flock tool takes the lock and keeps it while the sleep runs, which is well beyond the 15
    // seconds allowed for the second start.
    holder.start("flock", {"--exclusive", strLock, "sleep", "60"});
    QVERIFY(holder.waitForStarted());
    // waitForStarted() says that the tool runs, not that it has the lock. The probe tries the lock
    // without blocking: a failure means that it is held. Should the probe get it, closing the
    // descriptor gives it back at once, so the holder is not kept out.
    QVERIFY(ZelvoTest::waitFor([&]() {
        const int fd = ::open(QFile::encodeName(strLock).constData(), O_RDONLY | O_CLOEXEC);
        const bool bHeld = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0)
            ::close(fd);
        return bHeld;
    }));
    QProcessEnvironment answer;
    answer.insert("ZELVO_DIALOG_ANSWER", "ok");
    QProcess *second = start(answer);
    QVERIFY(second->waitForFinished(15000));
    QCOMPARE(second->exitCode(), 0);
    const QString strErr = QString::fromUtf8(second->readAllStandardError());
    QVERIFY2(strErr.contains(QStringLiteral("MsgBox: 提示 | 程序已经在运行！ | 好的")), qPrintable(strErr));
    holder.kill();
    QVERIFY(holder.waitForFinished(5000));
}

void TestStartup::terminatedWithTheEditorOpen_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// A logout, a shutdown or `kill` while a project is open in the editor: the
// program ends within 2 s, its project list is whole, and the next start
// shows the start window (the single-instance guard went with it).
void TestStartup::terminatedWithTheEditorOpen()
{
    // Prepares a real sound file, a project that refers to it and a project list with one entry,
    // opens the project by a double click and then sends the signal. ffmpeg and xdotool have to be
    // installed.
    QFETCH(int, signalNumber);
    const QString strMedia = m_env->root() + "/tone.wav";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-ar", "16000",
                            "-ac", "1", strMedia});
    QVERIFY(ffmpeg.waitForFinished(30000));
    QCOMPARE(ffmpeg.exitCode(), 0);
    const QString strProject = m_env->root() + "/tone.zvlx";
    QFile project(strProject);
    QVERIFY(project.open(QIODevice::WriteOnly));
    // Both occurrences of %1 are replaced by the one arg() call, so the media path and the WAV
    // path name the same file. The total time of 3 matches the tone, and the single subtitle, from
    // 0.5 s to 2 s, lies inside it.
    project.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project><BaseSetting><CurrentPlayPos>0</CurrentPlayPos>"
                                 "<TotalTime>3</TotalTime><TimeScaleValue>1</TimeScaleValue><PlaySpeed>0</PlaySpeed>"
                                 "<Volume>0</Volume></BaseSetting><ReferenceFile><MultimediaFile>%1</MultimediaFile>"
                                 "<WavFilePath>%1</WavFilePath><ExportSrtFilePath></ExportSrtFilePath></ReferenceFile>"
                                 "<SrtListData><srtitem><begintime>00:00:00,500</begintime><endtime>00:00:02,000</endtime>"
                                 "<text>一句</text><tagcolor>102,102,102</tagcolor></srtitem></SrtListData></Project>\n")
                      .arg(strMedia).toUtf8());
    project.close();
    QVERIFY(QDir().mkpath(m_env->appData() + "/ZelvoStudio"));
    const QString strList = m_env->appData() + "/ZelvoStudio/Prolist.xml";
    QFile list(strList);
    QVERIFY(list.open(QIODevice::WriteOnly));
    // Kept for the end of the test, where the list file must equal it byte for byte.
    const QByteArray baList = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProList><projectitem><name>tone</name>"
                                             "<state>1</state><path>%1</path></projectitem></ProList>\n")
                                  .arg(strProject).toUtf8();
    list.write(baList);
    list.close();
    QSettings settings(m_env->appData() + "/ZelvoStudio/Config.ini", QSettings::IniFormat);
    settings.setValue("BaseSet/ShowSystemTip", "0");
    // Writes the file now; QSettings may otherwise put it off until after the program has read its
    // settings.
    settings.sync();

    QProcess *first = start();
    QRect geometry;
    QVERIFY(waitForWindow(&geometry));
    // The editor has the same size as the start window, so the two are told apart by the window id
    // remembered here.
    unsigned long startWindow = 0;
    for (const TopWindow &window : topWindows())
        if (window.viewable && window.geometry.size() == QSize(1280, 720))
            startWindow = window.id;
    // Double-click the project's row: the editor replaces the start window.
    const int iFirstRow = geometry.y() + 54 + 24 + 20 + 24;
    const QPoint row(geometry.x() + 12 + 120, iFirstRow + 40);
    // Waits until the row is painted in its tile colour, because a click sent earlier would meet
    // no row.
    QVERIFY(ZelvoTest::waitFor([&]() { return rootPixel(row.x(), row.y()) == QColor(42, 42, 42); }, 10000));
    QProcess xdotool;
    // Two clicks 80 ms apart fall within the usual double-click interval.
    xdotool.start("xdotool", {"mousemove", QString::number(row.x()), QString::number(row.y()), "click", "--repeat",
                              "2", "--delay", "80", "1"});
    QVERIFY(xdotool.waitForFinished(10000));
    const auto editorShown = [&]() {
        bool bEditor = false, bStart = false;
        for (const TopWindow &window : topWindows()) {
            // Among the visible windows of this size, the remembered id is the start window and
            // any other id counts as the editor. The start window must also be gone, or the signal
            // could arrive during the change.
            if (!window.viewable || window.geometry.size() != QSize(1280, 720))
                continue;
            (window.id == startWindow ? bStart : bEditor) = true;
        }
        return bEditor && !bStart;
    };
    QVERIFY2(ZelvoTest::waitFor(editorShown, 15000), qPrintable(QString::fromUtf8(first->readAllStandardError())));

    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(first->processId()), signalNumber);
    QVERIFY2(first->waitForFinished(2000), qPrintable(QStringLiteral("still running after %1 ms").arg(clock.elapsed())));
    // A process ended by an unhandled signal would be reported as CrashExit, so this shows that
    // the program caught the signal and left by itself.
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
    qInfo("ended %lld ms after the signal", static_cast<long long>(clock.elapsed()));
    QFile after(strList);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), baList);

    QVERIFY(nextStartRuns());
}

void TestStartup::workFolderFailureEndsWithError()
{
    // The cache location is a plain file, so the work folder cannot be made.
    const QString strFile = m_env->root() + "/not-a-folder";
    QFile file(strFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QProcessEnvironment env;
    // Replaces the cache folder of the test environment for this one process.
    env.insert("XDG_CACHE_HOME", strFile);
    env.insert("ZELVO_DIALOG_ANSWER", "ok");
    QProcess *process = start(env);
    QVERIFY(process->waitForFinished(15000));
    // Separates this failure from a refused second start, which ends with 0.
    QCOMPARE(process->exitCode(), 1);
    // A user started from a menu sees no standard error: a message box says it.
    const QString strErr = QString::fromUtf8(process->readAllStandardError());
    QVERIFY2(strErr.contains(QStringLiteral("MsgBox: 提示 | 无法创建工作文件夹：") + strFile + "/ZelvoStudio | 好的"),
             qPrintable(strErr));
}

// A start may find the work folder with files in it from earlier and must leave them there. The
// window is awaited first, so that the start-up work is done when the file is looked for.
void TestStartup::existingWorkFolderIsKept()
{
    const QString strWork = m_env->cache() + "/ZelvoStudio";
    QVERIFY(QDir().mkpath(strWork));
    QFile old(strWork + "/lecture.mp4.wav");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("RIFF");
    old.close();
    start();
    QVERIFY(waitForWindow());
    QVERIFY(QFileInfo::exists(strWork + "/lecture.mp4.wav"));
}

// Rows for the projects of the list file, and a drag of the title bar with
// the real X pointer.
void TestStartup::listedProjectsShowAndTitleBarDrags()
{
    QVERIFY(QDir().mkpath(m_env->appData() + "/ZelvoStudio"));
    QFile list(m_env->appData() + "/ZelvoStudio/Prolist.xml");
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProList>\n");
    // Gives the names 讲座0 to 讲座2 with the states 0, 1 and 0. The project files do not exist in
    // this test; the rows come from the list alone.
    for (int i = 0; i < 3; ++i)
        list.write(QStringLiteral("<projectitem><name>讲座%1</name><state>%2</state><path>/p/%1.zvlx</path></projectitem>\n")
                       .arg(i).arg(i % 2).toUtf8());
    list.write("</ProList>\n");
    list.close();
    // The tip balloon is a pop-up that would take the first press.
    QSettings settings(m_env->appData() + "/ZelvoStudio/Config.ini", QSettings::IniFormat);
    settings.setValue("BaseSet/ShowSystemTip", "0");
    settings.sync();

    start();
    QRect geometry;
    QVERIFY(waitForWindow(&geometry));
    // Rows of 94 pixels, 12 apart, below the three buttons of the left panel;
    // the tile colour in the empty lower right corner of each row.
    const int iFirstRow = geometry.y() + 54 + 24 + 20 + 24;
    // Row i starts i * 106 pixels below the first, 94 for the row and 12 for the gap. The point 88
    // pixels down is still inside: for i = 2 it lies 2 * 106 + 88 = 300 below iFirstRow.
    const auto rowPixel = [&](int i) { return rootPixel(geometry.x() + 12 + 375, iFirstRow + i * 106 + 88); };
    // The last of the three rows is awaited, and then all three are compared.
    QVERIFY(ZelvoTest::waitFor([&]() { return rowPixel(2) == QColor(42, 42, 42); }, 10000));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(rowPixel(i), QColor(42, 42, 42));
    // A fourth row would start here; the other grey shows that the list ends after three.
    QCOMPARE(rowPixel(3), QColor(76, 76, 76));

    const QPoint from(geometry.x() + 300, geometry.y() + 20);
    QProcess xdotool;
    // The pauses give the program time to handle the press and each move by itself. The stop
    // halfway makes it a drag with two moves instead of one jump.
    xdotool.start("xdotool", {"mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.2",
                              "mousedown", "1", "sleep", "0.2", "mousemove", QString::number(from.x() + 50),
                              QString::number(from.y() + 20), "sleep", "0.2", "mousemove",
                              QString::number(from.x() + 100), QString::number(from.y() + 50), "sleep", "0.2",
                              "mouseup", "1"});
    QVERIFY(xdotool.waitForFinished(10000));
    QCOMPARE(xdotool.exitCode(), 0);
    QRect moved;
    QVERIFY(ZelvoTest::waitFor([&]() {
        // The window must follow the pointer exactly: the pointer goes from (300, 20) to (400, 70)
        // relative to the old corner, so the corner moves by (100, 50).
        return waitForWindow(&moved) && moved.topLeft() == geometry.topLeft() + QPoint(100, 50);
    }, 5000));
}

// As the class with Q_OBJECT is defined in this source file, the moc output is included below it.
ZELVO_TEST_MAIN(TestStartup)
#include "test_startup.moc"
