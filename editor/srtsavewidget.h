// The export dialog "导出字幕": writes g_vecSrtList as SRT, ASS, WebVTT or
// plain text. SRT and plain text take one of four encodings; ASS and WebVTT
// are always UTF-8. The file name is asked for in the save dialog, which
// proposes one made from the last export, the media or the transcript.
#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class SrtSaveWidget;
}

// The formats of the format box, by index.
enum ExportFormat {
    ExportFormatSrt = 0,
    ExportFormatAss = 1,
    ExportFormatVtt = 2,
    ExportFormatTxt = 3,
};

class SrtSaveWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SrtSaveWidget(QWidget *parent = nullptr);
    ~SrtSaveWidget() override;

    // "<folder>/<name up to its first dot>" of the last export, else of the
    // media, else of the transcript.
    static QString ProposedStem();
    // The codec name for an index of the encoding box.
    static QString CodecName(int iIndex);

public slots:
    void slot_clickSaveButton();
    void slot_clickCancelButton();
    void slot_fileFormatComboboxIndexChanged(int index);

private:
    // The notice for a file that could not be written.
    void ReportWriteFailure(const QString &strPath);

    Ui::SrtSaveWidget *ui;
};
