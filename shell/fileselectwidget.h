// A file tile of the start pages: a dotted, rounded frame with a picture that
// invites a click. A press opens the file dialog of the tile's mode (1 media,
// 2 transcript); the folder of the chosen file becomes the start folder of
// every later file dialog (g_strLastFolder, "/BaseSet/FolderPath"), and a file
// whose name passes the file-name check becomes the tile's path and is shown
// by name in the tile.
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace Ui {
class FileSelectWidget;
}

class FileSelectWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FileSelectWidget(QWidget *parent = nullptr);
    ~FileSelectWidget() override;

    void SetMode(int mode) { m_iMode = mode; }
    int GetMode() const { return m_iMode; }
    QString GetFilePath() const { return m_strFilePath; }
    void ClearFilePath() { m_strFilePath.clear(); }
    void SetPixmap(const QPixmap &pixmap);
    void ClearLabel();
    // Empty again, in the mode (1 media, 2 transcript) with its picture.
    void ResetTile(int iMode, const QString &strPicture);

    // The text the tile shows for a file name: as it is below 14 characters,
    // else its first 13 characters and the rest on two lines (rich text, the
    // name's own characters escaped).
    static QString FormatFileName(const QString &strName);
    // The caption and filter of the file dialog of a mode; empty for a mode
    // without a dialog.
    static QString DialogCaption(int mode);
    static QString DialogFilter(int mode);

signals:
    void signal_OpenFileDialog();

public slots:
    void slot_OpenFileDialog();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void ShowFileName(const QString &strName);

    Ui::FileSelectWidget *ui;
    int m_iMode = 0;           // 1 media, 2 transcript; set by the owner
    QString m_strFilePath;     // the chosen file, empty until a valid choice
};
