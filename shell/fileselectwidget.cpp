#include "shell/fileselectwidget.h"

#include "ui_fileselectwidget.h"

#include "core/globals.h"
#include "core/settings.h"
#include "core/textcodec.h"
#include "widgets/msgbox.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>

namespace {

const char *const kInfoHover = "color: rgb(123, 187, 229);font: 75 14pt 微软雅黑";
const char *const kInfoNormal = "color: rgb(71, 179, 249);font: 75 14pt 微软雅黑";

// Names shorter than this fit on one line of the tile.
const int kLineLength = 13;

} // namespace

FileSelectWidget::FileSelectWidget(QWidget *parent) : QWidget(parent), ui(new Ui::FileSelectWidget)
{
    ui->setupUi(this);
    connect(this, SIGNAL(signal_OpenFileDialog()), this, SLOT(slot_OpenFileDialog()));
}

FileSelectWidget::~FileSelectWidget()
{
    delete ui;
}

void FileSelectWidget::SetPixmap(const QPixmap &pixmap)
{
    ui->label_Info->setPixmap(pixmap);
}

void FileSelectWidget::ClearLabel()
{
    ui->label_Info->clear();
}

QString FileSelectWidget::FormatFileName(const QString &strName)
{
    if (strName.size() <= kLineLength)
        return strName;
    return QStringLiteral("<html><head/><body><p>%1</p><p>%2</p></body></html>")
        .arg(strName.left(kLineLength).toHtmlEscaped(), strName.mid(kLineLength).toHtmlEscaped());
}

void FileSelectWidget::ShowFileName(const QString &strName)
{
    // A short name is shown as plain text, so that a name that looks like
    // markup is shown as it is.
    ui->label_Info->setTextFormat(strName.size() <= kLineLength ? Qt::PlainText : Qt::RichText);
    ui->label_Info->setText(FormatFileName(strName));
}

QString FileSelectWidget::DialogCaption(int mode)
{
    if (mode == 1)
        return QStringLiteral("打开音视频文件");
    if (mode == 2)
        return QStringLiteral("打开文本文件");
    return QString();
}

QString FileSelectWidget::DialogFilter(int mode)
{
    // Patterns separated by spaces; the dialog matches them without regard
    // to case, so "LECTURE.MP4" is listed as a video.
    if (mode == 1)
        return QStringLiteral("音视频文件 (*.avi *.mp4 *.mkv *.mpg *.mpeg *.wmv *.flv *.mov *.mp3 *.wav);;所有文件 (*)");
    if (mode == 2)
        return QStringLiteral("文本文件 (*.txt *.srt)");
    return QString();
}

void FileSelectWidget::slot_OpenFileDialog()
{
    if (m_iMode != 1 && m_iMode != 2)
        return;
    const QString strFile = QFileDialog::getOpenFileName(this, DialogCaption(m_iMode), g_strLastFolder,
                                                         DialogFilter(m_iMode));
    if (strFile.isEmpty())
        return;

    // The folder is remembered even when the name is refused below.
    g_strLastFolder = QFileInfo(strFile).absolutePath();
    WriteSetting(QStringLiteral("/BaseSet/FolderPath"), g_strLastFolder);

    // The name is checked as the text it is: read back from the local code
    // page as UTF-8, the second byte of a character such as "億" would pass
    // for a backslash and refuse a good name.
    if (!IsValidPickedFileName(strFile)) {
        MsgBox::ShowNotice(QStringLiteral("非法的文件名!"));
        return;
    }
    m_strFilePath = strFile;
    ShowFileName(QFileInfo(strFile).fileName());
}

void FileSelectWidget::mousePressEvent(QMouseEvent *)
{
    emit signal_OpenFileDialog();
}

void FileSelectWidget::mouseReleaseEvent(QMouseEvent *)
{
}

void FileSelectWidget::enterEvent(QEvent *)
{
    ui->label_Info->setStyleSheet(QString::fromUtf8(kInfoHover));
}

void FileSelectWidget::leaveEvent(QEvent *)
{
    ui->label_Info->setStyleSheet(QString::fromUtf8(kInfoNormal));
}

void FileSelectWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(QColor(255, 255, 255), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRect(0, 0, width() - 2, height() - 2), 3, 3);
}

void FileSelectWidget::ResetTile(int iMode, const QString &strPicture)
{
    ClearFilePath();
    ClearLabel();
    SetMode(iMode);
    SetPixmap(QPixmap(strPicture));
}
