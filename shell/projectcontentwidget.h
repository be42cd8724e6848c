// Everything of the start window below its title bar: on the left the
// recent-project list with New, Open and Clear; on the right the page stack
// with the task-choice page and the two start pages, and the manual, web and
// help buttons. Opening a project is done here step by step: read and check
// the file, relocate a moved media file, prepare the WAV, list the project,
// then ask the start window to open the editor.
#pragma once

#include <QPointer>
#include <QWidget>

class QSpacerItem;
class QStackedWidget;
class SrtTypechoiceWidget;
class VideoOnlyWidget;
class VideoSrtWidget;
class QThread;
class QLightBoxWidget;

namespace Ui {
class ProjectContentWidget;
}

class ProjectContentWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ProjectContentWidget(QWidget *parent = nullptr);
    ~ProjectContentWidget() override;

    // Recreates the rows from g_vecProjectList. The rows that fill the
    // visible part are made at once, the rest in small steps of the event
    // loop, so a long list never delays the window.
    void RebuildList();
    bool IsListComplete() const { return m_iBuiltRows >= int(m_iListSize); }

    // True while a project is being opened (its WAV being prepared); other
    // open requests are ignored meanwhile.
    bool IsOpening() const { return m_bOpening; }
    QStackedWidget *PageStack() const;

    // The user manual: beside the program, else in the installed data folder
    // or the desktop's data folders; the path beside the program when it is
    // nowhere.
    static QString ManualPath();

    // Opens a project file the user chose: remembers its folder, reads and
    // checks it, lists it when it is not listed yet, opens the editor.
    void OpenChosenProject(const QString &strPath);

public slots:
    void slot_clickNewButton();
    void slot_clickOpenButton();
    void slot_clickClearallButton();
    void slot_deleteProjectItem(int i);
    void slot_EnterProject(int i);
    void slot_SwitchSrtPage(int iType);
    void slot_clickReturnButton();
    void slot_clickOperateManualButton();
    void slot_clickAccessWebButton();
    void slot_clickHelpButton();
    void slot_ReturnFirstPage();

private slots:
    void slot_wavPrepared();

private:
    void CreatePages();
    void AddRows(int iCount);
    void RemoveEntry(int i);
    void ReadList();
    void WriteList();
    void OpenProject(const QString &strPath, bool bFromDialog);
    bool CheckMedia();
    void FinishOpen();
    void ShowBusy(bool b);

    Ui::ProjectContentWidget *ui;
    QSpacerItem *m_pSpacer = nullptr;
    int m_iBuiltRows = 0;          // rows made of the current list
    size_t m_iListSize = 0;        // entries of the list when it was rebuilt
    quint64 m_iListGeneration = 0; // a rebuild abandons the steps of the previous one
    SrtTypechoiceWidget *m_pTypeChoicePage = nullptr;
    VideoSrtWidget *m_pVideoSrtPage = nullptr;
    VideoOnlyWidget *m_pVideoOnlyPage = nullptr;

    // The project being opened while its WAV is converted off the GUI thread.
    bool m_bOpening = false;
    QString m_strOpeningPath;
    bool m_bOpeningFromDialog = false;
    QString m_strPendingWav;
    QPointer<QThread> m_pConversion;   // owns itself: deleted after it finished
    QLightBoxWidget *m_pBusy = nullptr;
};
