// The local exchange web service for tests: `zelvo-service serve` on a free
// port of 127.0.0.1, with the store that ZELVO_SERVICE_DB names, stopped by
// SIGTERM when the object goes.
#pragma once

#include "tests/service/servicefixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

class ExchangeServer
{
public:
    ExchangeServer() = default;
    ~ExchangeServer() { stop(); }
    ExchangeServer(const ExchangeServer &) = delete;
    ExchangeServer &operator=(const ExchangeServer &) = delete;

    // Starts the service; false when it does not say where it listens.
    bool start()
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(ServiceFixture::toolPath(), {"serve", "--bind", "127.0.0.1", "--port", "0"});
        if (!m_process.waitForStarted(10000))
            return false;
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        static const QRegularExpression pattern("serving on 127\\.0\\.0\\.1:(\\d+)");
        while (clock.elapsed() < 10000) {
            m_process.waitForReadyRead(200);
            out += m_process.readAllStandardOutput();
            const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(out));
            if (m.hasMatch()) {
                m_port = m.captured(1).toInt();
                return true;
            }
            if (m_process.state() != QProcess::Running)
                return false;
        }
        return false;
    }
    // Ends it with SIGTERM; its exit code (-1 when it had to be killed).
    int stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitCode();
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    int port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    QProcess m_process;
    int m_port = 0;
};
