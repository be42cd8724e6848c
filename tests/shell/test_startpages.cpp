// The task choice page and its cards, the file tiles (dialog, name check,
// remembered folder, shown name) and the two start pages' Start buttons.
#include "core/globals.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/textcodec.h"
#include "core/usersession.h"
#include "shell/fileselectwidget.h"
#include "shell/srttasktypeitem.h"
#include "shell/srttypechoicewidget.h"
#include "shell/videoonlywidget.h"
#include "shell/videosrtwidget.h"
#include "shell/startup.h"
#include "tests/support/modalscript.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

using ZelvoTest::ModalScript;

namespace {

// The label is looked up by its object name, so renaming it in the tile makes this return null and
// the tests that use the result would crash.
QLabel *infoLabel(FileSelectWidget *tile) { return tile->findChild<QLabel *>("label_Info"); }

// Creates the file, or empties an existing one, and writes two bytes. The folder must exist
// already, because QFile makes none. The result is true when both bytes were taken; the destructor
// of f then flushes and closes the file.
bool touch(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("1\n") == 2;
}

} // namespace

// Qt Test runs the private slots in the order of declaration: initTestCase() once at the start,
// init() before each test function and again before each data row, and a slot ending in _data
// ahead of its namesake to supply the rows. choose() stands in the plain private section so that
// it is not taken for a test.
class TestStartPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cardClicks_data();
    void cardClicks();
    void cardColours();
    void formatFileName_data();
    void formatFileName();
    void acceptedFileName_data();
    void acceptedFileName();
    void dialogsOfTheModes();
    void dialogListsSuffixesOfAnyCase();
    void tileChoices();
    void startLoggedOut_data();
    void startLoggedOut();
    void alignmentStart();
    void recognitionStart();
    void pagesAndPictures();

private:
    // Set once by initTestCase() and shared by the tests as their media folder. A file added to it
    // also shows up in the lists that dialogListsSuffixesOfAnyCase() expects.
    QString m_dir;
    void choose(FileSelectWidget *tile, ModalScript &script, const QString &path);
};

// A failed check in this slot makes Qt Test skip all the test functions, so none of them runs
// without its files.
void TestStartPages::initTestCase()
{
    Startup::ReadAppDataFolder();
    QVERIFY(EnsureAppDataFolder());
    // g_strAppDataDir is read after the two calls above, which have to settle the application data
    // folder first.
    m_dir = g_strAppDataDir + "/media";
    QVERIFY(QDir().mkpath(m_dir + "/other"));
    // The set needs a file system that keeps upper and lower case apart and allows a colon in a
    // name. Where case is ignored, lecture.mp4 and LECTURE.MP4 would be one file and the list test
    // would miss an entry. The names are UTF-8 literals, hence fromUtf8().
    for (const char *name : {"lecture.mp4", "LECTURE.MP4", "lecture.txt", ".hidden.mp4", "a:b.mp4",
                                "讲座录音第一课.wav", "億萬.mp4", "other/notes.srt", "other/clip.mkv", "short.avi"})
        QVERIFY(touch(m_dir + "/" + QString::fromUtf8(name)));
}

// Gives each test and each data row the same start: settings read without a file, a logged-in user
// and the recognition flag off. These are process-wide, so a value left by one test would
// otherwise reach the next.
void TestStartPages::init()
{
    // The file goes before the settings are loaded; in the other order the globals would still
    // hold what the previous test saved.
    QFile::remove(SettingsFilePath());
    LoadBaseSettings();
    UserSession::Instance()->SetLogin(true);
    g_bVoiceRecognition = false;
}

// Plays one click on the tile with the answer for its file dialog. An empty path stands for a
// cancelled dialog.
void TestStartPages::choose(FileSelectWidget *tile, ModalScript &script, const QString &path)
{
    // The answer is queued before the mouse events, since a modal dialog opened by them would hold
    // up this function until it is answered.
    script.planFiles({path});
    QTest::mousePress(tile, Qt::LeftButton);
    QTest::mouseRelease(tile, Qt::LeftButton);
}

// A page of 0 marks the card that switches no page and asks for the batch window through the
// signal proxy instead.
void TestStartPages::cardClicks_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("third");
    QTest::addColumn<int>("page");
    QTest::newRow("align") << "widget_Type1" << "我有视频+字幕稿" << "云端根据语音自动对齐文本" << "校对后即可输出" << 1;
    QTest::newRow("recognise") << "widget_Type2" << "我只有视频" << "云端根据语音识别为文本并自动切轴对齐"
                               << "校对后即可输出" << 2;
    QTest::newRow("batch") << "widget_Type3" << "创建批量任务" << "支持自动对齐和语音识别" << "适合多任务批量处理" << 0;
}

void TestStartPages::cardClicks()
{
    QFETCH(QString, card);
    QFETCH(QString, title);
    QFETCH(QString, second);
    QFETCH(QString, third);
    QFETCH(int, page);
    SrtTypechoiceWidget choice;
    choice.resize(900, 500);
    choice.show();
    QVERIFY(QTest::qWaitForWindowExposed(&choice));
    auto *item = choice.findChild<SrtTasktypeITem *>(card);
    QVERIFY(item);
    QCOMPARE(item->size(), QSize(375, 130));
    QCOMPARE(item->findChild<QLabel *>("label_Firstline")->text(), title);
    QCOMPARE(item->findChild<QLabel *>("label_Secondline")->text(), second);
    QCOMPARE(item->findChild<QLabel *>("label_Thirdline")->text(), third);

    // Both spies have to exist before the click, as a spy records just the signals sent after its
    // construction.
    QSignalSpy pages(&choice, SIGNAL(signal_SwitchSrtPage(int)));
    QSignalSpy batch(g_pSignalProxy, SIGNAL(signal_NoticeShowBatchWidget()));
    // A press dragged off the card and released elsewhere still counts.
    QTest::mousePress(item, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // The card measures 375 x 130, so a release at (-200, 300) lies left of it and below it.
    QTest::mouseRelease(item, Qt::LeftButton, Qt::NoModifier, QPoint(-200, 300));
    // Each card causes exactly one of the two signals: a page of 2 expects one page switch and no
    // batch notice, a page of 0 the reverse.
    QCOMPARE(pages.count(), page ? 1 : 0);
    if (page)
        QCOMPARE(pages.at(0).at(0).toInt(), page);
    QCOMPARE(batch.count(), page ? 0 : 1);
}

// The card is never shown here. Enter and leave events are sent to it directly, so the place of
// the real pointer has no influence on the colours.
void TestStartPages::cardColours()
{
    SrtTasktypeITem item;
    auto *title = item.findChild<QLabel *>("label_Firstline");
    auto *line = item.findChild<QLabel *>("label_Thirdline");
    QVERIFY(title->styleSheet().contains("rgb(71, 179, 249)"));
    // sendEvent() delivers at once and does not take ownership, so the event can live on the stack
    // and be sent a second time further down.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&item, &enter);
    QVERIFY(title->styleSheet().contains("rgb(123, 187, 229)"));
    QVERIFY(line->styleSheet().contains("rgb(181, 181, 181)"));
    QTest::mousePress(&item, Qt::LeftButton);
    QTest::mouseRelease(&item, Qt::LeftButton);
    // After the click the card shows the normal colours until the mouse
    // leaves and enters again.
    QVERIFY(title->styleSheet().contains("rgb(71, 179, 249)"));
    QVERIFY(line->styleSheet().contains("rgb(153, 153, 153)"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&item, &leave);
    QVERIFY(title->styleSheet().contains("rgb(71, 179, 249)"));
    QApplication::sendEvent(&item, &enter);
    QVERIFY(title->styleSheet().contains("rgb(123, 187, 229)"));
    // The whole card is painted in its grey.
    const QImage image = item.grab().toImage();
    // Two pixels in from opposite corners of a 375 x 130 card: 375 - 1 - 2 = 372 and 130 - 1 - 2 =
    // 127. The points count on a device pixel ratio of 1, because grab() returns a larger picture
    // on a scaled screen.
    QCOMPARE(image.pixelColor(2, 2), QColor(67, 67, 67));
    QCOMPARE(image.pixelColor(372, 127), QColor(67, 67, 67));
}

// A name of up to 13 characters comes back as it is; a longer one is cut after the 13th into two
// paragraphs. "abcdefghij.mp4" has 14, so "4" alone goes to the second line.
void TestStartPages::formatFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("13 characters") << "abcdefghi.mp4" << "abcdefghi.mp4";
    QTest::newRow("14 characters") << "abcdefghij.mp4"
                                   << "<html><head/><body><p>abcdefghij.mp</p><p>4</p></body></html>";
    // The cut counts characters and not bytes: thirteen CJK characters stay on the first line
    // although they take 39 bytes in UTF-8.
    QTest::newRow("CJK") << "讲座录音第一课第二部分完整版.wav"
                         << "<html><head/><body><p>讲座录音第一课第二部分完整</p><p>版.wav</p></body></html>";
    // The name is cut first and escaped afterwards. The 13 raw characters end within "&amp;",
    // after "&am", and the "&" then becomes "&amp;" by itself. Escaping first would move the cut,
    // and could split an entity made by the escaping.
    QTest::newRow("markup in a long name") << "x.<b>y</b>&amp;z.mp4"
                                           << "<html><head/><body><p>x.&lt;b&gt;y&lt;/b&gt;&amp;am</p>"
                                              "<p>p;z.mp4</p></body></html>";
}

void TestStartPages::formatFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(FileSelectWidget::FormatFileName(name), shown);
}

// The rows fix that the part of the file name before its first dot decides: it must not be empty
// and must hold none of the eight characters listed below. The folder part plays no role.
void TestStartPages::acceptedFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "/data/lecture.mp4" << true;
    QTest::newRow("dots after the base name") << "/data/lecture.v2.final.mp4" << true;
    QTest::newRow("CJK") << "/data/讲座录音.wav" << true;
    // In the local code page "淺" holds the byte of a backslash after its
    // first byte, "億" that of a vertical bar.
    QTest::newRow("CJK with a 0x5C byte") << "/data/淺談.mp4" << true;
    QTest::newRow("CJK with a 0x7C byte") << "/data/億萬.mp4" << true;
    // Nothing stands before the first dot, so this counts as an empty name, like the path that
    // ends in a slash.
    QTest::newRow("leading dot") << "/data/.hidden.mp4" << false;
    QTest::newRow("no name at all") << "/data/" << false;
    for (const char *c : {"\\", ":", "*", "?", "\"", "<", ">", "|"})
        QTest::newRow(qPrintable(QStringLiteral("holds %1").arg(c))) << QStringLiteral("/data/a%1b.mp4").arg(c) << false;
    // The part before the first dot is "a", so the colon after it does not matter, whereas
    // "/data/a:b.mp4" is refused.
    QTest::newRow("forbidden only in the suffix") << "/data/a.b:c.mp4" << true;
}

void TestStartPages::acceptedFileName()
{
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    QCOMPARE(IsValidPickedFileName(path), accepted);
}

// Checks the caption and filters of each mode, first through the static functions and then through
// dialogs that are really opened.
void TestStartPages::dialogsOfTheModes()
{
    QCOMPARE(FileSelectWidget::DialogCaption(1), QStringLiteral("打开音视频文件"));
    QCOMPARE(FileSelectWidget::DialogCaption(2), QStringLiteral("打开文本文件"));
    QVERIFY(FileSelectWidget::DialogFilter(3).isEmpty());

    FileSelectWidget tile;
    ModalScript script;
    g_strLastFolder = m_dir;
    // Counts the dialogs that should have opened so far: 1, 2, 2, 2 over the four modes. For modes
    // 0 and 3 the wait is met at once, so the proof that they open nothing is the exact caption
    // list after the loop.
    int opened = 0;
    for (int mode : {1, 2, 0, 3}) {
        tile.SetMode(mode);
        choose(&tile, script, QString());
        opened += mode == 1 || mode == 2;
        QVERIFY(ZelvoTest::waitFor([&]() { return script.dialogs.size() >= opened; }));
    }
    // A mode without a dialog opens nothing.
    QCOMPARE(script.dialogs, (QStringList{"打开音视频文件", "打开文本文件"}));
    // One list of filters is recorded per dialog. The media dialog offers a second filter for all
    // files, the text dialog has none.
    QCOMPARE(script.filters.at(0),
             (QStringList{"音视频文件 (*.avi *.mp4 *.mkv *.mpg *.mpeg *.wmv *.flv *.mov *.mp3 *.wav)", "所有文件 (*)"}));
    QCOMPARE(script.filters.at(1), QStringList{"文本文件 (*.txt *.srt)"});
}

// The media dialog lists "LECTURE.MP4" beside "lecture.mp4", and the text
// dialog only texts.
void TestStartPages::dialogListsSuffixesOfAnyCase()
{
    // The inspector below captures the two lists by reference, so expected has to be filled before
    // each choose().
    FileSelectWidget tile;
    ModalScript script;
    g_strLastFolder = m_dir;
    QStringList listed;
    QStringList expected;
    // The dialog reads the folder on a thread of its own: its list is read
    // until it holds what it should (or the wait gives up).
    script.inspectDialog = [&listed, &expected](QFileDialog *dialog) {
        // "listView" is the object name inside Qt's own file dialog; a native dialog of the
        // platform has no such child.
        auto *view = dialog->findChild<QListView *>("listView");
        QVERIFY(view);
        // The result of the wait is not used: after a timeout, listed keeps the last state and the
        // QCOMPARE after choose() reports the difference.
        ZelvoTest::waitFor(
            [&]() {
                listed.clear();
                // The model holds a tree of folders, so rows are counted below the view's root
                // index and not at the top of the model.
                for (int i = 0; i < view->model()->rowCount(view->rootIndex()); ++i)
                    listed << view->model()->index(i, 0, view->rootIndex()).data().toString();
                // The sort compares code units, so the expected lists must be written in that
                // order: capitals, then small letters, then CJK with "億" before "讲".
                listed.sort();
                return listed == expected;
            },
            10000);
    };
    tile.SetMode(1);
    // lecture.txt is missing because of its suffix and .hidden.mp4 because the dialog leaves out
    // hidden files. The folder "other" stays, as name filters do not apply to folders.
    expected = QStringList{"LECTURE.MP4", "a:b.mp4", "lecture.mp4", "other", "short.avi", "億萬.mp4", "讲座录音第一课.wav"};
    choose(&tile, script, QString());
    QVERIFY(ZelvoTest::waitFor([&script]() { return script.dialogs.size() == 1; }));
    QCOMPARE(listed, expected);
    tile.SetMode(2);
    expected = QStringList{"lecture.txt", "other"};
    choose(&tile, script, QString());
    QVERIFY(ZelvoTest::waitFor([&script]() { return script.dialogs.size() == 2; }));
    QCOMPARE(listed, expected);
}

// Walks one tile through a cancelled dialog, valid files and refused names. The steps build on
// each other: each compares with the choice and the folder that the step before left behind.
void TestStartPages::tileChoices()
{
    // Written to the file and then loaded, so that the remembered folder takes the same way as at
    // a program start.
    WriteSetting("/BaseSet/FolderPath", m_dir);
    LoadBaseSettings();
    FileSelectWidget tile;
    tile.SetMode(1);
    const QPixmap picture(QStringLiteral(":/image/right/video_bg.png"));
    // The tile needs a picture before the cancelled dialog, or the check that it is still there
    // would prove nothing.
    tile.SetPixmap(picture);
    ModalScript script;

    // Cancelled: nothing changes, the folder neither.
    choose(&tile, script, QString());
    QCOMPARE(script.dialogs.size(), 1);
    QVERIFY(tile.GetFilePath().isEmpty());
    QVERIFY(!infoLabel(&tile)->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(g_strLastFolder, m_dir);
    QCOMPARE(ReadSetting("/BaseSet/FolderPath"), m_dir);

    // A valid file: its path and its name; its folder is remembered.
    choose(&tile, script, m_dir + "/short.avi");
    QCOMPARE(tile.GetFilePath(), m_dir + "/short.avi");
    QCOMPARE(infoLabel(&tile)->text(), QStringLiteral("short.avi"));
    // With plain text a short name such as "a<b>.mp4" shows its characters as they are; with
    // automatic detection QLabel could take them for markup.
    QCOMPARE(infoLabel(&tile)->textFormat(), Qt::PlainText);
    QVERIFY(script.messages.isEmpty());

    // A second valid file replaces the first; a long name takes two lines.
    choose(&tile, script, m_dir + "/other/notes.srt");
    // The tile is in media mode and still takes a subtitle file: the suffix filters what the
    // dialog lists, not what the tile accepts.
    QCOMPARE(tile.GetFilePath(), m_dir + "/other/notes.srt");
    QCOMPARE(g_strLastFolder, m_dir + "/other");
    QCOMPARE(ReadSetting("/BaseSet/FolderPath"), m_dir + "/other");
    choose(&tile, script, m_dir + "/讲座录音第一课.wav");
    QCOMPARE(tile.GetFilePath(), m_dir + "/讲座录音第一课.wav");
    choose(&tile, script, m_dir + "/億萬.mp4");
    QCOMPARE(tile.GetFilePath(), m_dir + "/億萬.mp4");

    // Refused names keep the last choice, yet their folder is remembered.
    choose(&tile, script, m_dir + "/other/clip.mkv");
    QCOMPARE(tile.GetFilePath(), m_dir + "/other/clip.mkv");
    for (const char *name : {".hidden.mp4", "a:b.mp4"}) {
        choose(&tile, script, m_dir + "/" + QString::fromUtf8(name));
        QCOMPARE(tile.GetFilePath(), m_dir + "/other/clip.mkv");
        QCOMPARE(infoLabel(&tile)->text(), QStringLiteral("clip.mkv"));
        QCOMPARE(g_strLastFolder, m_dir);
        QCOMPARE(ReadSetting("/BaseSet/FolderPath"), m_dir);
    }
    QCOMPARE(script.messages, (QStringList{"非法的文件名!", "非法的文件名!"}));
    // One cancelled dialog, five valid choices and two refused names make 8; a refusal does not
    // open the dialog again.
    QCOMPARE(script.dialogs.size(), 8);
}

void TestStartPages::startLoggedOut_data()
{
    QTest::addColumn<bool>("alignment");
    QTest::addColumn<bool>("withFiles");
    QTest::newRow("alignment, nothing chosen") << true << false;
    QTest::newRow("alignment, files chosen") << true << true;
    QTest::newRow("recognition, nothing chosen") << false << false;
    QTest::newRow("recognition, file chosen") << false << true;
}

// The login is checked ahead of the files: with nothing chosen there is a login notice and no
// message about a missing file.
void TestStartPages::startLoggedOut()
{
    QFETCH(bool, alignment);
    QFETCH(bool, withFiles);
    UserSession::Instance()->SetLogin(false);
    VideoSrtWidget align;
    VideoOnlyWidget recognise;
    // The two pages are siblings, so the conditional has no common pointer type until one side is
    // cast to QWidget.
    QWidget *page = alignment ? static_cast<QWidget *>(&align) : &recognise;
    ModalScript script;
    if (withFiles) {
        choose(page->findChild<FileSelectWidget *>("widget_VideoSelect"), script, m_dir + "/short.avi");
        if (alignment)
            choose(page->findChild<FileSelectWidget *>("widget_TxtSelect"), script, m_dir + "/lecture.txt");
    }
    QSignalSpy login(g_pSignalProxy, SIGNAL(signal_noticeShowLoginWidget()));
    // SIGNAL() text is matched at run time, and a spy on an unknown signal stays at 0. The
    // signature must therefore follow the proxy, or the check for no request passes without
    // meaning.
    QSignalSpy request(g_pSignalProxy, SIGNAL(signal_RequestAutoalignment(QString, QString)));
    QTest::mouseClick(page->findChild<QPushButton *>("pushButton_Start"), Qt::LeftButton);
    QCOMPARE(login.count(), 1);
    QCOMPARE(request.count(), 0);
    QVERIFY(script.messages.isEmpty());
    // The recognition page sets this flag when a job starts, so a start stopped by the login must
    // leave it off.
    QVERIFY(!g_bVoiceRecognition);
}

// Takes the Start button through its checks in their order, media file before text file, up to one
// request, and then through a reset.
void TestStartPages::alignmentStart()
{
    VideoSrtWidget page;
    auto *media = page.findChild<FileSelectWidget *>("widget_VideoSelect");
    auto *text = page.findChild<FileSelectWidget *>("widget_TxtSelect");
    QCOMPARE(media->GetMode(), 1);
    QCOMPARE(text->GetMode(), 2);
    auto *start = page.findChild<QPushButton *>("pushButton_Start");
    QSignalSpy request(g_pSignalProxy, SIGNAL(signal_RequestAutoalignment(QString, QString)));
    QSignalSpy login(g_pSignalProxy, SIGNAL(signal_noticeShowLoginWidget()));
    ModalScript script;

    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(script.messages, QStringList{"请先选择媒体文件！"});
    choose(text, script, m_dir + "/lecture.txt");
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(script.messages.last(), QStringLiteral("请先选择媒体文件！"));
    choose(media, script, m_dir + "/lecture.mp4");
    // The reset clears the text chosen above, and choosing the media file again leaves just the
    // text missing, which is the state the second message needs.
    page.ResetPage();
    choose(media, script, m_dir + "/lecture.mp4");
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(script.messages.last(), QStringLiteral("请先选择文本文件！"));
    QCOMPARE(request.count(), 0);

    choose(text, script, m_dir + "/lecture.txt");
    // Set against its default, so that a page that cleared the flag would be noticed.
    g_bVoiceRecognition = true;
    QTest::mouseClick(start, Qt::LeftButton);
    // Still the three messages from the refused starts: the successful one adds none.
    QCOMPARE(script.messages.size(), 3);
    QCOMPARE(request.count(), 1);
    QCOMPARE(request.at(0).at(0).toString(), m_dir + "/lecture.mp4");
    QCOMPARE(request.at(0).at(1).toString(), m_dir + "/lecture.txt");
    // The job kind is the editor's to set.
    QVERIFY(g_bVoiceRecognition);
    QCOMPARE(login.count(), 0);

    // After a reset the page asks for the media file again.
    page.ResetPage();
    QVERIFY(media->GetFilePath().isEmpty() && text->GetFilePath().isEmpty());
    // A QLabel holds either a text or a picture, so a picture here means that the file name is
    // gone.
    QVERIFY(!infoLabel(text)->pixmap(Qt::ReturnByValue).isNull());
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(script.messages.last(), QStringLiteral("请先选择媒体文件！"));
    QCOMPARE(request.count(), 1);
}

// This page needs one file, and its request goes out through the same signal as that of the
// alignment page, with an empty text path.
void TestStartPages::recognitionStart()
{
    VideoOnlyWidget page;
    auto *media = page.findChild<FileSelectWidget *>("widget_VideoSelect");
    QCOMPARE(media->GetMode(), 1);
    auto *start = page.findChild<QPushButton *>("pushButton_Start");
    QSignalSpy request(g_pSignalProxy, SIGNAL(signal_RequestAutoalignment(QString, QString)));
    ModalScript script;
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(script.messages, QStringList{"请先选择媒体文件！"});
    // Checked before a file is chosen: a refused start must not turn the job into a recognition
    // job.
    QVERIFY(!g_bVoiceRecognition);

    choose(media, script, m_dir + "/LECTURE.MP4");
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(request.count(), 1);
    QCOMPARE(request.at(0).at(0).toString(), m_dir + "/LECTURE.MP4");
    QVERIFY(request.at(0).at(1).toString().isEmpty());
    QVERIFY(g_bVoiceRecognition);

    page.ResetPage();
    QTest::mouseClick(start, Qt::LeftButton);
    // One message from the start without a file and one after the reset.
    QCOMPARE(script.messages.size(), 2);
    QCOMPARE(request.count(), 1);
}

// Loads the pictures from the compiled-in resources and fixes the sizes laid down for the pages,
// their labels and their tiles.
void TestStartPages::pagesAndPictures()
{
    for (const char *name : {"video_bg", "txt_bg", "bg_one", "bg_two"})
        QVERIFY2(!QPixmap(QStringLiteral(":/image/right/%1.png").arg(name)).isNull(), name);
    VideoSrtWidget align;
    VideoOnlyWidget recognise;
    QCOMPARE(align.size(), QSize(1108, 507));
    QCOMPARE(recognise.size(), QSize(877, 396));
    QCOMPARE(align.findChild<QLabel *>("label")->size(), QSize(581, 140));
    QCOMPARE(recognise.findChild<QLabel *>("label")->size(), QSize(581, 87));
    auto *tile = align.findChild<FileSelectWidget *>("widget_VideoSelect");
    QCOMPARE(tile->minimumSize(), QSize(250, 150));
    QCOMPARE(tile->maximumSize(), QSize(750, 450));
    QCOMPARE(recognise.findChild<FileSelectWidget *>("widget_VideoSelect")->maximumSize(), QSize(250, 200));
    QCOMPARE(align.findChild<QPushButton *>("pushButton_Start")->text(), QStringLiteral("开始"));

    // The tile's dotted white frame lies 2 pixels inside its right and
    // bottom edges.
    FileSelectWidget plain;
    QCOMPARE(plain.size(), QSize(250, 126));
    // On black, the white pixels counted below can come from the frame alone.
    plain.setStyleSheet("background: black;");
    const QImage image = plain.grab().toImage();
    int white = 0;
    for (int x = 0; x < 248; ++x)
        white += image.pixelColor(x, 0) == QColor(255, 255, 255);
    // A dotted line covers part of the 248 pixels looked at. A missing frame would give about 0
    // and a solid one nearly 248; the wide range leaves room for the way the dots are drawn.
    QVERIFY2(white > 80 && white < 200, qPrintable(QString::number(white)));
    // Column 249 is the last of the 250 and lies outside the frame.
    QVERIFY(image.pixelColor(249, 60) != QColor(255, 255, 255));
}

// The Q_OBJECT class is defined in a source file, so its moc output has to be included after it;
// otherwise the meta-object is missing at link time.
ZELVO_TEST_MAIN(TestStartPages)
#include "test_startpages.moc"
