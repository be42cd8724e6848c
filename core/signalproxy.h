// The signal hub: windows that do not own each other talk through its
// signals. Every connection is made by signature strings.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

// Declares signals only and holds no data: a sender emits through the shared object, and whatever
// is connected reacts. A signal without a connection has no effect. Because connections name
// signals by text, the compiler does not notice a renamed signal or a changed parameter type; the
// connect fails at run time, so the strings must be changed along with the declaration.
class SignalProxy : public QObject
{
    Q_OBJECT
public:
    explicit SignalProxy(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void signal_noticeShowLoginWidget();
    void signal_noticeShowRegWidget();
    // Parameter names are not part of a connection string, which here is
    // signal_LoginSuccess(QString).
    void signal_LoginSuccess(QString strUserName);
    void signal_StartEditSrt();
    void signal_noticeUpdateSrtlistWidgetItem(int i);
    void signal_noticeUpdateWaveItem(int i);
    void signal_CallBackPlayPos(double t, double duration);
    // The three doubles look alike to both the compiler and the connection check, so sender and
    // receiver must keep to this order.
    void signal_noticePlayState(int iTag, double dPos, double dStart, double dEnd);
    void signal_updateTimeBlock();
    void signal_NoticeNewProject();
    void signal_NoticeAutoalignment();
    void signal_NoticeVoiceRecognition();
    void signal_NoticeLogout();
    void signal_NoticeShowUpdatePwdWidget();
    void signal_NoticeShowConsumeRecordWidget();
    void signal_SelectMediafile(QString strFile);
    void signal_SelectTxtfile(QString strFile);
    void signal_ReturnFirstpage();
    void signal_OpenNewProject();
    void signal_loadProject();
    void signal_RequestAutoalignment(QString strMediaFile, QString strTxtfile);
    void signal_NoticeShowPersonCenterWidget(QPoint p);
    void signal_NoticeShowExchangeIvCodeWidget();
    // The hub passes the number on unchecked; both ends have to agree on its values.
    void signal_NoticeProcessOverlay(int iType);
    void signal_NoticeShowProcessOverlayWidget();
    void signal_NoticeShowMargintimeAdjustWidget();
    void signal_NoticeMarginTimeAdjustment(int iStart, int iEndTime, int iType);
    void signal_NoticeShowBatchWidget();
    void signal_SliderposChanged(double d);
    void signal_SpinposChanged(double d);
    void signal_NoticeZoomIn();
    void signal_NoticeZoomOut();
    void signal_UpdateList();
    void signal_noticeSpaceButton();
    void signal_NoticePausePos(double t, double dTotal);
    void signal_noticeBatchState(int iState);
    void signal_noticeShowBottomtoolWidget();
    void signal_noticeGenerateSrtError();
    void signal_noticeShowLoadProjectLayer(bool b);
};

// The one hub, created before main and never deleted.
extern SignalProxy *g_pSignalProxy;
