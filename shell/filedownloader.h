// Fetches one address into memory and announces when it is done, whatever
// the outcome: after a failure the data is what arrived, usually nothing.
// Gives up after a time-out and follows no redirect.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

class QNetworkReply;

class FileDownloader : public QObject
{
    Q_OBJECT
public:
    explicit FileDownloader(const QUrl &url, QObject *parent = nullptr);

    QByteArray downloadedData() const { return m_baData; }
    // The HTTP status of the answer; 0 when none arrived.
    int StatusCode() const { return m_iStatus; }

    // Longest time the request may take, in milliseconds.
    static const int kTimeoutMs = 15000;

signals:
    void downloaded();

private slots:
    void fileDownloaded(QNetworkReply *pReply);

private:
    QNetworkAccessManager m_manager;
    QByteArray m_baData;
    int m_iStatus = 0;
};
