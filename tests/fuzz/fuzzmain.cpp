// Runs a fuzz target over files, for builds without libFuzzer: each
// argument is a file or a folder of files, each file one input.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t iSize);

int main(int argc, char *argv[])
{
    int iRuns = 0;
    for (int i = 1; i < argc; ++i) {
        const QString strArg = QString::fromLocal8Bit(argv[i]);
        QStringList listFiles;
        if (QFileInfo(strArg).isDir()) {
            for (const QString &strName : QDir(strArg).entryList(QDir::Files, QDir::Name))
                listFiles << strArg + '/' + strName;
        } else {
            listFiles << strArg;
        }
        for (const QString &strFile : listFiles) {
            QFile file(strFile);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(strFile));
                return 2;
            }
            const QByteArray baData = file.readAll();
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(baData.constData()), size_t(baData.size()));
            ++iRuns;
        }
    }
    std::printf("%d inputs run\n", iRuns);
    return iRuns > 0 ? 0 : 1;
}
