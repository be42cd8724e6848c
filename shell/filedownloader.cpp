/*
 * Sends the request from the constructor; fileDownloaded stores status and body before it emits
 * downloaded, so a receiver can read both at once.
 */
#include "shell/filedownloader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

FileDownloader::FileDownloader(const QUrl &url, QObject *parent) : QObject(parent)
{
    connect(&m_manager, SIGNAL(finished(QNetworkReply *)), this, SLOT(fileDownloaded(QNetworkReply *)));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kTimeoutMs);
    m_manager.get(request);
}

void FileDownloader::fileDownloaded(QNetworkReply *pReply)
{
    m_iStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_baData = pReply->readAll();
    // Deletion waits for the event loop, as the reply's manager is still delivering its signal.
    pReply->deleteLater();
    emit downloaded();
}
