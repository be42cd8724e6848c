#include "core/mediatowav.h"

#include "audio/wavfile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <cmath>
#include <cstdio>

namespace {

// How long a converter may run without its output growing before it is
// taken for stuck and ended.
std::atomic<int> g_iStallLimitMs{60000};

const char *const kFormatChain =
    "aformat=sample_fmts=s16,aresample,aformat=sample_fmts=s16:sample_rates=16000:channel_layouts=mono";

// Samples are read and written in blocks of this many bytes, so memory does
// not grow with the length of the recording.
constexpr qint64 kBlockBytes = qint64(1) << 20;

// Opens the sample data of a WAV that the reader would load; the data's
// place goes to *piOffset and *piSize.
bool OpenSampleData(const QString &strWavFile, QFile &file, QIODevice::OpenMode mode, qint64 *piOffset, qint64 *piSize)
{
    WavHead head;
    if (!ReadWavLayout(strWavFile, &head, piOffset, piSize))
        return false;
    file.setFileName(strWavFile);
    return file.open(mode) && file.seek(*piOffset);
}

// Waits for the process to end; false when the file has not grown for the
// stall limit meanwhile (the process still runs then).
bool WaitWhileGrowing(QProcess &proc, const QString &strFile)
{
    QElapsedTimer sinceGrowth;
    sinceGrowth.start();
    qint64 iLastSize = -1;
    while (proc.state() != QProcess::NotRunning) {
        if (proc.waitForFinished(200))
            break;
        if (proc.state() == QProcess::NotRunning)
            break;
        const qint64 iSize = QFileInfo(strFile).size();
        if (iSize > iLastSize) {
            iLastSize = iSize;
            sinceGrowth.restart();
        } else if (sinceGrowth.elapsed() > g_iStallLimitMs.load()) {
            return false;
        }
    }
    return true;
}

// Runs the converter in strDir and waits for it while its output file
// strOutput (in strDir) grows; a converter whose output has not grown for
// the stall limit is ended. True when it ran and exited with status 0.
bool RunConverter(const QString &strDir, const QStringList &args, const QString &strOutput)
{
    QString strProgram = ConverterProgram();
    if (strProgram.isEmpty())
        strProgram = QStringLiteral("ffmpeg");
    // Quiet, never reading the terminal; error lines go to a log beside the files.
    const QStringList fullArgs = QStringList{"-nostdin", "-hide_banner", "-loglevel", "error"} + args;
    const QString strLog = strDir + "/converter.log";

    QProcess proc;
    proc.setWorkingDirectory(strDir);
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(strLog);
    proc.start(strProgram, fullArgs, QIODevice::ReadOnly);
    if (!proc.waitForStarted(-1)) {
        const QByteArray command = QFile::encodeName(strProgram + ' ' + fullArgs.join(' '));
        printf("CreateProcess [%s]failed (%d).\n", command.constData(), int(proc.error()));
        fflush(stdout);
        return false;
    }
    if (!WaitWhileGrowing(proc, strDir + '/' + strOutput)) {
        qDebug() << "converter stalled: no output for" << g_iStallLimitMs.load() << "ms:" << args;
        proc.kill();
        proc.waitForFinished(-1);
        return false;
    }
    if (proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0)
        return true;
    QFile log(strLog);
    QByteArray tail;
    if (log.open(QIODevice::ReadOnly)) {
        if (log.size() > 1000)
            log.seek(log.size() - 1000);
        tail = log.readAll().trimmed();
    }
    qDebug() << "converter failed:" << args << "exit" << proc.exitCode() << tail;
    return false;
}

// Puts strFrom in the place of strTarget in one step (same file system:
// the conversion folder lies inside the target's folder).
bool ReplaceFile(const QString &strFrom, const QString &strTarget)
{
    if (::rename(QFile::encodeName(strFrom).constData(), QFile::encodeName(strTarget).constData()) == 0)
        return true;
    qDebug() << "cannot move" << strFrom << "to" << strTarget;
    return false;
}

bool Convert(const QString &strSource, const QString &strTarget)
{
    const QFileInfo targetInfo(strTarget);
    // The target's folder (a work-folder WAV has one of its own) is made
    // private when it is new.
    if (!targetInfo.absoluteDir().exists()) {
        if (!QDir().mkpath(targetInfo.absolutePath())) {
            qDebug() << "cannot make the folder of" << strTarget;
            return false;
        }
        QFile::setPermissions(targetInfo.absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QTemporaryDir dir(targetInfo.absolutePath() + "/.convert-XXXXXX");
    if (!dir.isValid()) {
        qDebug() << "no conversion folder beside" << strTarget << dir.errorString();
        return false;
    }
    const QString strDir = dir.path();
    // "file:" keeps a source name that looks like a protocol or an option a
    // plain local file.
    const QString strInput = "file:" + QFileInfo(strSource).absoluteFilePath();

    // One converter run: the first sound track rounded to 16 bits at its own
    // rate, then resampled 16-bit to 16-bit to 16 kHz mono. The explicit
    // resampler between the two format steps keeps them apart (merged, the
    // samples would differ by up to 2 units).
    if (!RunConverter(strDir, {"-y", "-i", strInput, "-map", "0:a:0", "-af", kFormatChain, "raw1.wav"}, "raw1.wav"))
        return false;

    QString strGain;
    MeasureWavGain(strDir + "/raw1.wav", &strGain);
    if (!strGain.isEmpty() && !ApplyWavGain(strDir + "/raw1.wav", strGain))
        return false;
    return ReplaceFile(strDir + "/raw1.wav", strTarget);
}

bool SameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

void SetConverterStallLimit(int iMs)
{
    g_iStallLimitMs.store(iMs > 0 ? iMs : 60000);
}

QString ConverterProgram()
{
    if (QCoreApplication::instance()) {
        const QFileInfo local(QCoreApplication::applicationDirPath() + "/ffmpeg");
        if (local.isFile() && local.isExecutable())
            return local.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

int MeasureWavGain(const QString &strWavFile, QString *pstrGain)
{
    pstrGain->clear();
    QFile file;
    qint64 iOffset = 0, iSize = 0;
    if (!OpenSampleData(strWavFile, file, QIODevice::ReadOnly, &iOffset, &iSize))
        return -1;
    int iMax = 0, iMin = 0;
    QByteArray block;
    for (qint64 iDone = 0; iDone + 1 < iSize;) {
        block = file.read(qMin(kBlockBytes, (iSize - iDone) & ~qint64(1)));
        if (block.size() < 2)
            return -1;
        const uchar *p = reinterpret_cast<const uchar *>(block.constData());
        const int n = block.size() / 2;
        for (int i = 0; i < n; ++i) {
            const int v = qFromLittleEndian<qint16>(p + 2 * i);
            if (v > iMax)
                iMax = v;
            else if (v < iMin)
                iMin = v;
        }
        iDone += block.size();
    }
    const int iPeak = qMax(iMax, -iMin);
    if (iPeak > 19999 || iPeak == 0)
        return 0;
    const float fGain = 32767.0f / float(iPeak);
    *pstrGain = QString::asprintf("%.2f", double(fGain));
    return 0;
}

bool ApplyWavGain(const QString &strWavFile, const QString &strGain)
{
    bool bOk = false;
    const float fGain = strGain.toFloat(&bOk);
    if (!bOk)
        return false;
    QFile file;
    qint64 iOffset = 0, iSize = 0;
    if (!OpenSampleData(strWavFile, file, QIODevice::ReadWrite, &iOffset, &iSize))
        return false;
    QByteArray block;
    for (qint64 iDone = 0; iDone + 1 < iSize;) {
        const qint64 iPos = iOffset + iDone;
        if (!file.seek(iPos))
            return false;
        block = file.read(qMin(kBlockBytes, (iSize - iDone) & ~qint64(1)));
        if (block.size() < 2)
            return false;
        uchar *p = reinterpret_cast<uchar *>(block.data());
        const int n = block.size() / 2;
        for (int i = 0; i < n; ++i) {
            // As the converter's volume filter does it: the sample times the
            // gain in single precision, rounded to nearest, held to 16 bits.
            const long v = lrintf(float(qFromLittleEndian<qint16>(p + 2 * i)) * fGain);
            qToLittleEndian<qint16>(qint16(qBound(-32768L, v, 32767L)), p + 2 * i);
        }
        if (!file.seek(iPos) || file.write(block) != block.size())
            return false;
        iDone += block.size();
    }
    return file.flush();
}

bool ConvertMediaToWav(const QString &strSource, const QString &strTarget)
{
    if (strSource.isEmpty() || strTarget.isEmpty())
        return false;
    const QDir folder = QFileInfo(strTarget).absoluteDir();
    const bool bFolderExisted = folder.exists();
    if (!Convert(strSource, strTarget) && !SameFile(strSource, strTarget)) {
        // An older file under the target name belongs to some other media.
        QFile::remove(strTarget);
        // A folder made for this WAV alone goes with it (when it is empty).
        if (!bFolderExisted)
            QDir().rmdir(folder.absolutePath());
    }
    return true;
}
