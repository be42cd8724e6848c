// A web server on 127.0.0.1 for tests: each path answers a fixed status and
// body, optionally cut off after some bytes while the announced length stays
// whole (a download that breaks). It runs in the test's own event loop, so
// a test waits for its clients with ZelvoTest::waitFor, never blocking.
#pragma once

#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

class CannedHttpServer : public QObject
{
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        int cutAfter = -1; // bytes of the body sent before the connection closes; -1: all
    };

    CannedHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *pSocket = m_server.nextPendingConnection())
                connect(pSocket, &QTcpSocket::readyRead, this, [this, pSocket]() { Serve(pSocket); });
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    void set(const QString &strPath, const Answer &answer) { m_answers[strPath] = answer; }
    QStringList requests; // the paths asked for, in order

private:
    void Serve(QTcpSocket *pSocket)
    {
        QByteArray &baIn = m_pending[pSocket];
        baIn += pSocket->readAll();
        if (!baIn.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = baIn.left(baIn.indexOf("\r\n")).split(' ');
        const QString strPath = requestLine.size() > 1 ? QString::fromUtf8(requestLine.at(1)) : QString();
        m_pending.remove(pSocket);
        requests << strPath;
        Answer answer;
        if (m_answers.contains(strPath))
            answer = m_answers.value(strPath);
        else
            answer = {404, "<html><body>404 Not Found</body></html>", -1};
        QByteArray baOut = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Length: " +
                           QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
        baOut += answer.cutAfter < 0 ? answer.body : answer.body.left(answer.cutAfter);
        pSocket->write(baOut);
        connect(pSocket, &QTcpSocket::bytesWritten, pSocket, [pSocket]() {
            if (pSocket->bytesToWrite() == 0)
                pSocket->disconnectFromHost();
        });
        connect(pSocket, &QTcpSocket::disconnected, pSocket, &QObject::deleteLater);
    }

    QTcpServer m_server;
    QMap<QString, Answer> m_answers;
    QMap<QTcpSocket *, QByteArray> m_pending;
};
