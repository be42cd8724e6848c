/*
 * Exports the global subtitle list to a file as SRT, ASS, WebVTT or plain text, in an encoding the
 * user picks where the format leaves a choice. The format box drives the encoding box; Save reads
 * both, asks for a path and hands the list to the writer for that format. A successful export
 * other than TXT stores its path in g_strExportSrtFile, from which the next proposed name is
 * built. Cancelling the file dialog or a failed write leaves the widget open.
 */
#include "editor/srtsavewidget.h"

#include "ui_srtsavewidget.h"

#include "core/globals.h"
#include "core/settings.h"
#include "core/srtfile.h"
#include "core/srtitem.h"
#include "core/textcodec.h"
#include "core/windowplacement.h"
#include "widgets/msgbox.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>

namespace {

struct _FormatInfo
{
    const char *pszFilter; // label and pattern in the form the file dialog reads
    const char *pszSuffix;
};

// Indexed directly by the format box's position, so the row order must match both the box's
// entries and the ExportFormat values.
const _FormatInfo kFormats[4] = {
    {"SubRip-SRT (*.srt)", "srt"},
    {"Advanced Sub Station Alpha-ASS (*.ass)", "ass"},
    {"WebVTT (*.vtt)", "vtt"},
    {"TXT (*.txt)", "txt"},
};

} // namespace

SrtSaveWidget::SrtSaveWidget(QWidget *parent) : QWidget(parent), ui(new Ui::SrtSaveWidget)
{
    ui->setupUi(this);
    setFixedSize(430, 190);
    setWindowFlags(Qt::Popup | Qt::Tool);
    setWindowModality(Qt::ApplicationModal);
    // Closing also deletes the object, so it must be created with new, and nothing may touch its
    // members once control is back in the event loop after close().
    setAttribute(Qt::WA_DeleteOnClose);
    ui->comboBox_fileformat->setCurrentIndex(ExportFormatSrt);
    ui->comboBox_codeformat->setCurrentIndex(0);
    ui->comboBox_codeformat->setEnabled(true);
    connect(ui->pushButton_Save, SIGNAL(clicked()), this, SLOT(slot_clickSaveButton()));
    connect(ui->pushButton_Cancel, SIGNAL(clicked()), this, SLOT(slot_clickCancelButton()));
    // Connected after the initial indexes are set, so the slot does not run during construction;
    // that is why the encoding box is set up by hand above.
    connect(ui->comboBox_fileformat, SIGNAL(currentIndexChanged(int)), this,
            SLOT(slot_fileFormatComboboxIndexChanged(int)));
}

SrtSaveWidget::~SrtSaveWidget()
{
    delete ui;
}

// Takes the last export first, then the media file, then the text file. baseName() stops at the
// first dot, so /a/talk.en.srt gives /a/talk.
QString SrtSaveWidget::ProposedStem()
{
    QString strBase = g_strExportSrtFile;
    if (strBase.isEmpty())
        strBase = g_strMediaFile;
    if (strBase.isEmpty())
        strBase = g_strTextFile;
    const QFileInfo info(strBase);
    return QStringLiteral("%1/%2").arg(info.absolutePath(), info.baseName());
}

QString SrtSaveWidget::CodecName(int iIndex)
{
    switch (iIndex) {
    case 0:
        return QStringLiteral("GBK");
    case 1:
        return QStringLiteral("GB18030");
    case 2:
        return QStringLiteral("Big5");
    // Index 3 lands here, and so does -1 when nothing is selected.
    default:
        return QStringLiteral("UTF-8");
    }
}

void SrtSaveWidget::slot_fileFormatComboboxIndexChanged(int index)
{
    if (index < 0)
        return;
    // Each format change resets the encoding: going from SRT to ASS and back ends at index 0,
    // whatever was chosen before.
    if (index == ExportFormatSrt || index == ExportFormatTxt) {
        ui->comboBox_codeformat->setCurrentIndex(0);
        ui->comboBox_codeformat->setEnabled(true);
    } else if (index == ExportFormatAss || index == ExportFormatVtt) {
        // Index 3 is UTF-8 in CodecName; the box is locked because the ASS and VTT writers are not
        // passed a codec.
        ui->comboBox_codeformat->setCurrentIndex(3);
        ui->comboBox_codeformat->setEnabled(false);
    }
}

void SrtSaveWidget::slot_clickCancelButton()
{
    qDebug() << "cancel";
    close();
}

void SrtSaveWidget::ReportWriteFailure(const QString &strPath)
{
    MsgBox::ShowNotice(QStringLiteral("字幕导出失败，无法写入文件：%1").arg(QDir::toNativeSeparators(strPath)), this);
}

void SrtSaveWidget::slot_clickSaveButton()
{
    const int iFormat = ui->comboBox_fileformat->currentIndex();
    // Also keeps the index inside kFormats, including -1 for no selection.
    if (iFormat < ExportFormatSrt || iFormat > ExportFormatTxt)
        return;
    const QString strStem = ProposedStem();
    const QString strCodec = CodecName(ui->comboBox_codeformat->currentIndex());
    const _FormatInfo &format = kFormats[iFormat];
    const QString strSuffix = QString::fromLatin1(format.pszSuffix);
    const QString strDefault = QStringLiteral("%1.%2").arg(strStem, strSuffix);

    QFileDialog dialog(this, QStringLiteral("保存字幕"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromUtf8(format.pszFilter));
    // Appended by the dialog when the typed name has no suffix.
    dialog.setDefaultSuffix(strSuffix);
    dialog.setDirectory(QFileInfo(strDefault).absolutePath());
    dialog.selectFile(QFileInfo(strDefault).fileName());
    // Sized before it is placed, so that it opens in the middle of this one.
    dialog.resize(dialog.sizeHint());
    CentreOnOpener(&dialog, this);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString strAnswer = dialog.selectedFiles().constFirst();
    if (strAnswer.isEmpty())
        return;

    int iResult = -1;
    switch (iFormat) {
    case ExportFormatSrt:
        iResult = SaveSrtFile(g_vecSrtList, strAnswer, strCodec);
        break;
    case ExportFormatAss:
        iResult = WriteAssFile(strAnswer, g_vecSrtList, UnicodeToAnsi(strDefault));
        break;
    case ExportFormatVtt:
        iResult = WriteVttFile(strAnswer, g_vecSrtList);
        break;
    default:
        iResult = SaveTextFile(g_vecSrtList, strAnswer, strCodec);
        break;
    }
    if (iResult != 0) {
        // The dialog stays for another try; nothing is remembered.
        ReportWriteFailure(strAnswer);
        return;
    }
    if (iFormat == ExportFormatSrt) {
        g_strLastFolder = QFileInfo(strAnswer).absolutePath();
        WriteSetting(QStringLiteral("/BaseSet/FolderPath"), g_strLastFolder);
    }
    // After an export to /x/talk.ass, the next proposal is /x/talk plus the suffix of the format
    // then chosen.
    if (iFormat != ExportFormatTxt)
        g_strExportSrtFile = strAnswer;
    close();
}
