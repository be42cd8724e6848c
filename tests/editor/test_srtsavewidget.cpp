// The export dialog: its form and format box, the exact bytes of every format
// in every encoding, the proposed names, the remembered paths, a target that
// cannot be written, and ffmpeg reading the exported files back.
#include "core/globals.h"
#include "core/settings.h"
#include "core/srtitem.h"
#include "core/textcodec.h"
#include "editor/srtsavewidget.h"
#include "tests/editor/editortestutil.h"
#include "tests/support/testsupport.h"

#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextCodec>

namespace {

// Builds a cue the way the program stores it: times given in seconds become SRT time values, and
// the text goes through UnicodeToAnsi. An export therefore starts from that stored form, not from
// the QString the tests compare with.
_SrtItem MakeItem(double dStart, double dEnd, const QString &strText)
{
    _SrtItem item;
    item.stStart = SecondsToSrtTime(dStart);
    item.stEnd = SecondsToSrtTime(dEnd);
    item.strText = UnicodeToAnsi(strText);
    return item;
}

// Every character here must exist in all four tested codecs, Big5 included, because the expected
// bytes and the ffmpeg readback are both compared against these same strings. The second text
// mixes ASCII with Chinese, so one- and multi-byte characters meet in one line.
const QString kTexts[3] = {QStringLiteral("你好，世界"), QStringLiteral("字幕 Subtitle 第二句"),
                           QStringLiteral("最后一句")};

SrtList ThreeCues()
{
    // The times are picked to show rounding and carries. 62.0 must print as 00:01:02, and 3600.001
    // keeps its millisecond in SRT and WebVTT but becomes 1:00:00.00 in ASS, which has only
    // hundredths. 3602.01 survives both forms unchanged.
    return {MakeItem(1.5, 3.25, kTexts[0]), MakeItem(62.0, 65.5, kTexts[1]), MakeItem(3600.001, 3602.01, kTexts[2])};
}

QByteArray ReadAll(const QString &strPath)
{
    // Opened without the Text flag, so CR LF pairs arrive untouched for the byte comparison. A
    // file that is missing or cannot be opened gives the same empty array as an empty file.
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Encode(const QString &strCodec, const QString &strText)
{
    // The name must be one Qt knows, since codecForName returns null for any other and the result
    // is used at once. This form of fromUnicode adds no byte order mark.
    return QTextCodec::codecForName(strCodec.toLatin1())->fromUnicode(strText);
}

// The cues that ffmpeg reads from a file, as "start|end|text" with times in
// SRT form.
QStringList FfmpegCues(const QString &strPath, const QString &strCharEnc)
{
    QStringList args = {QStringLiteral("-v"), QStringLiteral("error")};
    // -sub_charenc is an input option, so it has to stand before the -i it applies to. With an
    // empty strCharEnc it is left out and ffmpeg reads the file with its default, UTF-8.
    if (!strCharEnc.isEmpty())
        args << QStringLiteral("-sub_charenc") << strCharEnc;
    // Whatever the input format, ffmpeg writes SRT to standard output, so the one parser below
    // serves SRT, ASS and WebVTT files alike.
    args << QStringLiteral("-i") << strPath << QStringLiteral("-f") << QStringLiteral("srt") << QStringLiteral("-");
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), args);
    // waitForFinished is also false when ffmpeg could not start. A failure is returned as a single
    // entry that matches no expected cue list, so the caller's comparison fails and prints
    // ffmpeg's own error text.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(process.readAllStandardError())};
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).remove(QLatin1Char('\r')).split('\n');
    static const QRegularExpression s_reTimes(QStringLiteral("^(\\S+) --> (\\S+)$"));
    static const QRegularExpression s_reTag(QStringLiteral("<[^>]*>")); // the style ffmpeg carries over from ASS
    QStringList cues;
    // The bound i + 1 keeps the text line after a time line in range. Only the first text line of
    // a cue is taken, which is enough for the one-line texts used here; cue numbers and blank
    // lines do not match and are skipped.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QRegularExpressionMatch match = s_reTimes.match(lines.at(i));
        if (match.hasMatch())
            cues << match.captured(1) + '|' + match.captured(2) + '|' + QString(lines.at(i + 1)).remove(s_reTag);
    }
    return cues;
}

} // namespace

// Qt Test calls init before each test function and each data row, so every case starts from the
// same globals. Most cases then go through Export, which drives the real dialog, and judge it by
// three things: whether the returned pointer is null, what is on disk, and what the globals hold
// afterwards. The _data slots supply the rows for the slot of the same name.
class TestSrtSaveWidget : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void formAndFormatBox();
    void exportedBytes_data();
    void exportedBytes();
    void proposedNames_data();
    void proposedNames();
    void rememberedPaths();
    void cancelledSaveKeepsDialog();
    void unwritableTargetReported();
    void ffmpegReadsExports_data();
    void ffmpegReadsExports();

private:
    // Exports with the format and encoding indexes to strPath; returns the
    // dialog's state after the save (null when it closed).
    QPointer<SrtSaveWidget> Export(int iFormat, int iEncoding, const QString &strPath,
                                   EditorTest::FileDialogSeen *pSeen = nullptr);
    // One directory serves the whole run, so files written by one test are still there for the
    // next. Tests that reuse a name remove the old file first.
    QTemporaryDir m_dir;
    QString path(const QString &strName) const { return m_dir.filePath(strName); }
};

void TestSrtSaveWidget::init()
{
    QVERIFY(m_dir.isValid());
    g_strAppDataDir = m_dir.filePath(QStringLiteral("appdata"));
    g_strExportSrtFile.clear();
    // The name has two dots on purpose: the proposed name is cut at the first one, so this file
    // leads to talk.srt or talk.ass and not to talk.final.ass.
    g_strMediaFile = path(QStringLiteral("talk.final.mp4"));
    g_strTextFile.clear();
    g_strLastFolder.clear();
    g_vecSrtList = ThreeCues();
}

// Runs one save through the dialog's own widgets. An empty strPath cancels the file dialog, which
// leaves the export dialog open; the caller then owns it and has to close or delete it.
QPointer<SrtSaveWidget> TestSrtSaveWidget::Export(int iFormat, int iEncoding, const QString &strPath,
                                                  EditorTest::FileDialogSeen *pSeen)
{
    QPointer<SrtSaveWidget> pWidget = new SrtSaveWidget;
    pWidget->show();
    // The format is set before the encoding because a format change resets the encoding box. In
    // the other order the requested encoding would be lost. A negative iEncoding keeps whatever
    // the format selected.
    pWidget->findChild<QComboBox *>(QStringLiteral("comboBox_fileformat"))->setCurrentIndex(iFormat);
    if (iEncoding >= 0)
        pWidget->findChild<QComboBox *>(QStringLiteral("comboBox_codeformat"))->setCurrentIndex(iEncoding);
    // The answer has to be arranged before the click, because click() does not return until the
    // modal file dialog it opens has been closed.
    EditorTest::AnswerFileDialog(strPath, pSeen);
    pWidget->findChild<QPushButton *>(QStringLiteral("pushButton_Save"))->click();
    // Closing a WA_DeleteOnClose widget only posts its deletion. Sending the DeferredDelete events
    // here carries it out, so the QPointer is already null when the caller tests it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return pWidget;
}

void TestSrtSaveWidget::formAndFormatBox()
{
    SrtSaveWidget widget;
    QCOMPARE(widget.objectName(), QStringLiteral("SrtSaveWidget"));
    QCOMPARE(widget.windowTitle(), QStringLiteral("导出字幕"));
    QCOMPARE(widget.size(), QSize(430, 190));
    QCOMPARE(widget.minimumSize(), QSize(430, 190));
    QCOMPARE(widget.maximumSize(), QSize(430, 190));
    QCOMPARE(widget.windowModality(), Qt::ApplicationModal);
    QVERIFY(widget.testAttribute(Qt::WA_DeleteOnClose));
    // The type shares its bits with other window flags, so the mask isolates it before the
    // comparison.
    QCOMPARE(widget.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    auto *pFormat = widget.findChild<QComboBox *>(QStringLiteral("comboBox_fileformat"));
    auto *pCode = widget.findChild<QComboBox *>(QStringLiteral("comboBox_codeformat"));
    const QStringList formats = {QStringLiteral("SubRip-SRT（*.srt）"),
                                 QStringLiteral("Advanced Sub Station Alpha-ASS（*.ass）"),
                                 QStringLiteral("WebVTT（*.vtt）"), QStringLiteral("TXT(.txt)")};
    const QStringList codes = {"GBK", "GB18030", "Big5", "UTF-8"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(pFormat->itemText(i), formats.at(i));
        QCOMPARE(pCode->itemText(i), codes.at(i));
        QCOMPARE(SrtSaveWidget::CodecName(i), codes.at(i));
    }
    // An index beyond the four entries falls back to UTF-8.
    QCOMPARE(SrtSaveWidget::CodecName(7), QStringLiteral("UTF-8"));
    QCOMPARE(widget.findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("选择输出文件格式："));
    QCOMPARE(widget.findChild<QLabel *>(QStringLiteral("label_2"))->text(), QStringLiteral("设定输出文件编码："));
    QCOMPARE(widget.findChild<QLabel *>(QStringLiteral("label_3"))->text(),
             QStringLiteral("SRT格式可设定不同编码，来适应不同的操作环境，ASS等格式则固\n定适应UTF-8编码"));
    QCOMPARE(widget.findChild<QPushButton *>(QStringLiteral("pushButton_Save"))->text(), QStringLiteral("保存"));
    QCOMPARE(widget.findChild<QPushButton *>(QStringLiteral("pushButton_Cancel"))->text(), QStringLiteral("取消"));

    QCOMPARE(pFormat->currentIndex(), 0);
    QCOMPARE(pCode->currentIndex(), 0);
    QVERIFY(pCode->isEnabled());
    // ASS and WebVTT are UTF-8 only; SRT and text start again from GBK.
    const struct { int iFormat; int iCode; bool bEnabled; } steps[] = {
        {1, 3, false}, {3, 0, true}, {2, 3, false}, {0, 0, true}};
    for (const auto &step : steps) {
        // Index 2 is a value no step expects, so a format change that leaves the encoding box
        // alone is caught. Setting it from code works even while the box is disabled. Each step
        // also differs from the format before it (0, 1, 3, 2, 0), as the box signals a change only
        // when its index really changes.
        pCode->setCurrentIndex(2);
        pFormat->setCurrentIndex(step.iFormat);
        QCOMPARE(pCode->currentIndex(), step.iCode);
        QCOMPARE(pCode->isEnabled(), step.bEnabled);
    }

    // This dialog is on the heap because Cancel closes it and WA_DeleteOnClose then deletes it.
    // The one above is on the stack and so must never be closed.
    QPointer<SrtSaveWidget> pCancelled = new SrtSaveWidget;
    pCancelled->show();
    pCancelled->findChild<QPushButton *>(QStringLiteral("pushButton_Cancel"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(pCancelled.isNull());
}

void TestSrtSaveWidget::exportedBytes_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("firstText"); // the first cue's text bytes, spelled out

    const char *const codecs[4] = {"GBK", "GB18030", "Big5", "UTF-8"};
    // The expected files are built with Encode, which relies on Qt's codecs. These literal bytes
    // give a check that does not depend on them. GBK and GB18030 share a value because the two
    // encodings agree on these characters.
    const QByteArray firstTexts[4] = {"\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7",
                                      "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7",
                                      "\xA7\x41\xA6\x6E\xA1\x41\xA5\x40\xAC\xC9",
                                      "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C"};
    for (int e = 0; e < 4; ++e) {
        const QString strCodec = QString::fromLatin1(codecs[e]);
        // The numbers, times and line ends are ASCII and have the same bytes in all four
        // encodings, so only the texts are encoded. The blank line follows the last cue too.
        const QByteArray srt = "1\r\n00:00:01,500 --> 00:00:03,250\r\n" + Encode(strCodec, kTexts[0]) + "\r\n\r\n"
                             + "2\r\n00:01:02,000 --> 00:01:05,500\r\n" + Encode(strCodec, kTexts[1]) + "\r\n\r\n"
                             + "3\r\n01:00:00,001 --> 01:00:02,010\r\n" + Encode(strCodec, kTexts[2]) + "\r\n\r\n";
        QTest::addRow("SRT %s", codecs[e]) << 0 << e << "srt" << srt << firstTexts[e];
        const QByteArray txt = Encode(strCodec, kTexts[0]) + "\r\n" + Encode(strCodec, kTexts[1]) + "\r\n"
                             + Encode(strCodec, kTexts[2]) + "\r\n";
        QTest::addRow("TXT %s", codecs[e]) << 3 << e << "txt" << txt << firstTexts[e];
    }
    // Encoding -1 leaves the box at the UTF-8 that this format forces. Compared with SRT, the
    // times use a point instead of a comma and the cues carry no numbers.
    QTest::newRow("WebVTT") << 2 << -1 << "vtt"
                            << QByteArray("WEBVTT\r\n\r\n00:00:01.500 --> 00:00:03.250\r\n") + kTexts[0].toUtf8()
                                   + "\r\n\r\n00:01:02.000 --> 00:01:05.500\r\n" + kTexts[1].toUtf8()
                                   + "\r\n\r\n01:00:00.001 --> 01:00:02.010\r\n" + kTexts[2].toUtf8() + "\r\n\r\n"
                            << firstTexts[3];
    // The title is the proposed path, whatever name was chosen.
    QTest::newRow("ASS") << 1 << -1 << "ass"
                         << QByteArray("[Script Info]\r\n"
                                       "; This is an Advanced Sub Station Alpha v4+ script.\r\n"
                                       "Title: @PROPOSED@\r\n"
                                       "ScriptType: v4.00+\r\n"
                                       "Collisions: Normal\r\n"
                                       "PlayDepth: 0\r\n"
                                       "\r\n"
                                       "[V4+ Styles]\r\n"
                                       "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
                                       "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, "
                                       "ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
                                       "MarginR, MarginV, Encoding\r\n"
                                       "Style: Default, Arial, 20, &H00FFFFFF, &H0300FFFF, &H00000000, &H02000000, "
                                       "0, 0, 0, 0, 100, 100, 0, 0, 1, 2, 1, 2, 10, 10, 10, 1\r\n"
                                       "\r\n"
                                       "[Events]\r\n"
                                       "Format: Layer, Start, End, Style, Actor, MarginL, MarginR, MarginV, Effect, "
                                       "Text\r\n"
                                       "Dialogue: 0,0:00:01.50,0:00:03.25,Default,,0,0,0,,")
                                + kTexts[0].toUtf8()
                                + "\r\nDialogue: 0,0:01:02.00,0:01:05.50,Default,,0,0,0,," + kTexts[1].toUtf8()
                                + "\r\nDialogue: 0,1:00:00.00,1:00:02.01,Default,,0,0,0,," + kTexts[2].toUtf8()
                                + "\r\n"
                         << firstTexts[3];
}

void TestSrtSaveWidget::exportedBytes()
{
    QFETCH(int, format);
    QFETCH(int, encoding);
    QFETCH(QString, suffix);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, firstText);
    // The chosen name and folder differ from the proposal, talk.ass beside the media file, so the
    // ASS row can tell whether the title comes from the proposal or from the chosen path.
    const QString strTarget = path(QStringLiteral("导出/chosen.") + suffix);
    QDir().mkpath(QFileInfo(strTarget).absolutePath());
    // Rows with the same suffix share this path. The GBK and GB18030 rows expect equal bytes, so a
    // file left from the first would hide a failed export in the second.
    QFile::remove(strTarget);
    QPointer<SrtSaveWidget> pWidget = Export(format, encoding, strTarget);
    QVERIFY(pWidget.isNull()); // closed and deleted after the file
    // Only the ASS row contains the marker; for the others this changes nothing. The path is
    // filled in here because the temporary directory is known only at run time.
    expected.replace("@PROPOSED@", path(QStringLiteral("talk.ass")).toUtf8());
    const QByteArray written = ReadAll(strTarget);
    QCOMPARE(written, expected);
    QVERIFY(written.contains(firstText));
    // No format may start with a UTF-8 byte order mark.
    QVERIFY(!written.startsWith("\xEF\xBB\xBF"));
}

void TestSrtSaveWidget::proposedNames_data()
{
    QTest::addColumn<QString>("exported");
    QTest::addColumn<QString>("media");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("proposed");
    // The rows fix the order of sources: the last export wins over the media file, and the media
    // file over the transcript. Here the transcript is set as well, yet the proposal is
    // /v/talk.srt.
    QTest::newRow("media, SRT") << "" << "/v/talk.final.mp4" << "/t/稿.txt" << 0 << "/v/talk.srt";
    QTest::newRow("media, ASS") << "" << "/v/talk.mp4" << "" << 1 << "/v/talk.ass";
    QTest::newRow("last export, WebVTT") << "/out/final.srt" << "/v/talk.mp4" << "" << 2 << "/out/final.vtt";
    QTest::newRow("last export, text") << "/out/final.srt" << "/v/talk.mp4" << "" << 3 << "/out/final.txt";
    QTest::newRow("transcript only") << "" << "" << "/t/讲稿 一.txt" << 0 << "/t/讲稿 一.srt";
}

void TestSrtSaveWidget::proposedNames()
{
    QFETCH(QString, exported);
    QFETCH(QString, media);
    QFETCH(QString, text);
    QFETCH(int, format);
    QFETCH(QString, proposed);
    // The folders exist, as they do for files the user worked on.
    const QString strRoot = m_dir.path();
    // The loop goes over pointers so that the fetched values themselves get the root prefix. Empty
    // values stay empty, because a prefix would turn an unset source into a set one and change
    // which is picked.
    for (QString *pPath : {&exported, &media, &text, &proposed}) {
        if (!pPath->isEmpty()) {
            *pPath = strRoot + *pPath;
            QDir().mkpath(QFileInfo(*pPath).absolutePath());
        }
    }
    g_strExportSrtFile = exported;
    g_strMediaFile = media;
    g_strTextFile = text;
    // ProposedStem returns the path without a suffix, so the suffix of the expected name is added
    // before comparing, for example ".srt" from /v/talk.srt.
    QCOMPARE(SrtSaveWidget::ProposedStem() + proposed.mid(proposed.lastIndexOf('.')), proposed);

    // The save dialog opens on that name (cancelled here).
    EditorTest::FileDialogSeen seen;
    QPointer<SrtSaveWidget> pWidget = Export(format, -1, QString(), &seen);
    QCOMPARE(seen.strCaption, QStringLiteral("保存字幕"));
    QCOMPARE(seen.strDirectory + '/' + seen.strFileName, proposed);
    const char *const filters[4] = {"SubRip-SRT (*.srt)", "Advanced Sub Station Alpha-ASS (*.ass)", "WebVTT (*.vtt)",
                                    "TXT (*.txt)"};
    QCOMPARE(seen.nameFilters, QStringList(QString::fromUtf8(filters[format])));
    // The cancelled save left the dialog open, so it has not deleted itself.
    delete pWidget;
}

void TestSrtSaveWidget::rememberedPaths()
{
    const QString strOut = path(QStringLiteral("out"));
    QDir().mkpath(strOut);
    // Text: nothing is remembered.
    QVERIFY(Export(3, 1, strOut + "/notes.txt").isNull());
    QVERIFY(g_strExportSrtFile.isEmpty());
    QVERIFY(g_strLastFolder.isEmpty());
    // WebVTT: the export path only.
    QVERIFY(Export(2, -1, strOut + "/film.vtt").isNull());
    QCOMPARE(g_strExportSrtFile, strOut + "/film.vtt");
    QVERIFY(g_strLastFolder.isEmpty());
    // SRT: the export path, the folder and its setting; a name typed without
    // its suffix gets it.
    EditorTest::FileDialogSeen seen;
    QVERIFY(Export(0, 3, strOut + "/final", &seen).isNull());
    // The proposal takes its stem from the WebVTT export just made, film.vtt, and its suffix from
    // the format now selected.
    QCOMPARE(seen.strDirectory + '/' + seen.strFileName, strOut + "/film.srt");
    QCOMPARE(g_strExportSrtFile, strOut + "/final.srt");
    QVERIFY(QFileInfo::exists(strOut + "/final.srt"));
    QCOMPARE(g_strLastFolder, strOut);
    QCOMPARE(ReadSetting(QStringLiteral("/BaseSet/FolderPath")), strOut);
    // The next proposal follows the last export.
    QVERIFY(Export(1, -1, QString(), &seen) != nullptr);
    QCOMPARE(seen.strDirectory + '/' + seen.strFileName, strOut + "/final.ass");
    // The cancelled dialog is still open and application modal, and no pointer to it was kept, so
    // it is closed this way before the next test.
    QApplication::closeAllWindows();
}

void TestSrtSaveWidget::cancelledSaveKeepsDialog()
{
    QPointer<SrtSaveWidget> pWidget = Export(0, 0, QString());
    QVERIFY(!pWidget.isNull());
    QVERIFY(pWidget->isVisible());
    // This looks only at the top of m_dir and depends on the slot order: earlier tests export into
    // subfolders, while ffmpegReadsExports, which puts readback.srt here, is declared later and so
    // runs later.
    QVERIFY(QDir(m_dir.path()).entryList({"*.srt"}).isEmpty());
    // Another try from the same dialog.
    EditorTest::AnswerFileDialog(path(QStringLiteral("second.srt")));
    pWidget->findChild<QPushButton *>(QStringLiteral("pushButton_Save"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(pWidget.isNull());
    QVERIFY(QFileInfo::exists(path(QStringLiteral("second.srt"))));
}

void TestSrtSaveWidget::unwritableTargetReported()
{
    // These two values mark the state before the save. A failed export must leave both as they
    // are, in every format.
    g_strExportSrtFile = path(QStringLiteral("before.srt"));
    g_strLastFolder = path(QStringLiteral("last"));
    for (int iFormat = 0; iFormat < 4; ++iFormat) {
        QString strMessage;
        // Export answers only the file dialog, but a failed save opens a second modal window, so
        // the steps are written out here. The handlers may capture by reference because both run
        // inside the click() below, while strMessage still exists.
        ZelvoTest::answerNextModal([&](QWidget *w) {
            // The save dialog first, then the notice.
            auto *pDialog = qobject_cast<QFileDialog *>(w);
            QVERIFY(pDialog);
            // Nothing can be created under /proc, even by root, so the write fails whatever
            // account runs the test.
            pDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("/proc/zelvo/x.srt"));
            // The handler for the notice is set before the file dialog is accepted, since
            // accepting lets the save go on to its failure.
            ZelvoTest::answerNextModal([&](QWidget *box) {
                if (auto *pTip = box->findChild<QLabel *>(QStringLiteral("label_tip")))
                    strMessage = pTip->text();
                QMetaObject::invokeMethod(box, "slot_clickOkButton");
            });
            // QFileDialog::accept is protected, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(pDialog, "accept");
        });
        QPointer<SrtSaveWidget> pWidget = new SrtSaveWidget;
        pWidget->show();
        pWidget->findChild<QComboBox *>(QStringLiteral("comboBox_fileformat"))->setCurrentIndex(iFormat);
        pWidget->findChild<QPushButton *>(QStringLiteral("pushButton_Save"))->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The check stops at the dot, leaving the suffix open for each format. If no notice
        // appeared, strMessage is still empty and this fails.
        QVERIFY2(strMessage.contains(QStringLiteral("/proc/zelvo/x.")), qPrintable(strMessage));
        QVERIFY(!pWidget.isNull());
        QVERIFY(pWidget->isVisible());
        QCOMPARE(g_strExportSrtFile, path(QStringLiteral("before.srt")));
        QCOMPARE(g_strLastFolder, path(QStringLiteral("last")));
        // The dialog stays open after a failed save, so it is removed before the next format gets
        // its own.
        delete pWidget;
    }
}

void TestSrtSaveWidget::ffmpegReadsExports_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("charenc");
    QTest::addColumn<bool>("centiseconds");
    // The charenc column tells ffmpeg how to decode the file and must agree with the encoding
    // index in the same row; it is empty for UTF-8 files. Plain text has no row because it carries
    // no times to read back.
    QTest::newRow("SRT GBK") << 0 << 0 << "srt" << "GBK" << false;
    QTest::newRow("SRT GB18030") << 0 << 1 << "srt" << "GB18030" << false;
    QTest::newRow("SRT Big5") << 0 << 2 << "srt" << "BIG5" << false;
    QTest::newRow("SRT UTF-8") << 0 << 3 << "srt" << "" << false;
    QTest::newRow("ASS") << 1 << -1 << "ass" << "" << true;
    QTest::newRow("WebVTT") << 2 << -1 << "vtt" << "" << false;
}

void TestSrtSaveWidget::ffmpegReadsExports()
{
    QFETCH(int, format);
    QFETCH(int, encoding);
    QFETCH(QString, suffix);
    QFETCH(QString, charenc);
    QFETCH(bool, centiseconds);
    const QString strTarget = path(QStringLiteral("readback.") + suffix);
    QFile::remove(strTarget);
    QVERIFY(Export(format, encoding, strTarget).isNull());
    // The lists differ only in the third cue's start: 3600.001 s reads back as 01:00:00,001 from
    // SRT and WebVTT, but as 01:00:00,000 from ASS, where the millisecond was dropped on export.
    const QStringList expected =
        centiseconds
            ? QStringList{"00:00:01,500|00:00:03,250|" + kTexts[0], "00:01:02,000|00:01:05,500|" + kTexts[1],
                          "01:00:00,000|01:00:02,010|" + kTexts[2]}
            : QStringList{"00:00:01,500|00:00:03,250|" + kTexts[0], "00:01:02,000|00:01:05,500|" + kTexts[1],
                          "01:00:00,001|01:00:02,010|" + kTexts[2]};
    QCOMPARE(FfmpegCues(strTarget, charenc), expected);
}

ZELVO_TEST_MAIN(TestSrtSaveWidget)
#include "test_srtsavewidget.moc"
