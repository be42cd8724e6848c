#include "core/xmloperate.h"

#include "files/regularfile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QVector>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>
#include <cstdio>

namespace {

void ReportWriteError(const QString &strPath, const QString &strError)
{
    const QByteArray baLine = "Error: Cannot write file " + strPath.toLocal8Bit() + ": "
                            + strError.toLocal8Bit() + "\n";
    std::fputs(baLine.constData(), stderr);
    std::fflush(stderr);
}

// Writes the document that pWrite produces to the path, aside first and then
// renamed over the old file.
template <typename WriteBody>
bool WriteXmlFile(const QString &strPath, WriteBody pWrite)
{
    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        ReportWriteError(strPath, file.errorString());
        return false;
    }
    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument();
    pWrite(writer);
    writer.writeEndDocument();
    if (writer.hasError() || file.error() != QFileDevice::NoError) {
        const QString strError = file.errorString();
        file.cancelWriting();
        file.commit();
        ReportWriteError(strPath, strError);
        return false;
    }
    if (!file.commit()) {
        ReportWriteError(strPath, file.errorString());
        return false;
    }
    return true;
}

// The text without the characters that XML 1.0 cannot hold (control
// characters other than tab, line feed and carriage return, U+FFFE, U+FFFF and
// broken surrogates). The stream writer refuses them, which would make every
// save of a subtitle list holding one (a form feed from a converted PDF, say)
// fail.
QString XmlText(const QString &str)
{
    QString strOut;
    strOut.reserve(str.size());
    for (int i = 0; i < str.size(); ++i) {
        const QChar ch = str.at(i);
        const ushort u = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < str.size() && str.at(i + 1).isLowSurrogate()) {
            strOut += ch;
            strOut += str.at(++i);
            continue;
        }
        if (ch.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            continue;
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
            continue;
        strOut += ch;
    }
    return strOut;
}

// Numbers are written and read only when finite; a value outside the range
// its field can hold is held to it.
struct NumberRange
{
    double dLow;
    double dHigh;
};
const NumberRange kAnyTime = {0.0, 1e9}; // seconds
const NumberRange kZoom = {0.0, 2.5};    // 0 in a project never zoomed
const NumberRange kSpeed = {0.0, 16.0};
const NumberRange kVolume = {0.0, 128.0}; // the player's mix volume

double SaneNumber(double d, NumberRange range)
{
    if (!std::isfinite(d))
        return 0.0;
    return qBound(range.dLow, d, range.dHigh);
}

QString Number(double d, NumberRange range)
{
    return QString::number(SaneNumber(d, range), 'g', 6);
}

double ReadNumber(const QString &strText, NumberRange range)
{
    bool bOk = false;
    const double d = strText.toDouble(&bOk);
    return bOk ? SaneNumber(d, range) : 0.0;
}

// Files are read with a stream reader, so the depth of a document costs no
// stack; a document nested deeper than any file of ours is refused.
const int kMaxDepth = 64;

// Walks a document element by element. Child() enters the next child element
// of the current one (false at the current one's end); every child entered is
// left again by Skip(), Text() or a Child() loop that runs to its end.
class XmlWalk
{
public:
    explicit XmlWalk(QIODevice *pDevice) : m_reader(pDevice)
    {
        m_reader.setNamespaceProcessing(false);
    }

    bool Child()
    {
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::StartElement:
                if (!Enter())
                    return false;
                return true;
            case QXmlStreamReader::EndElement:
                --m_iDepth;
                return false;
            default:
                break;
            }
        }
        return false;
    }

    QString Name() const { return m_reader.name().toString(); }

    void Skip() { Collect(nullptr); }

    // The text of the current element and of everything inside it.
    QString Text()
    {
        QString str;
        Collect(&str);
        return str;
    }

    // Reads to the end; true when the whole file is well-formed XML with a
    // root element.
    bool Finish(bool bHadRoot)
    {
        while (!m_reader.atEnd())
            m_reader.readNext();
        return bHadRoot && !m_reader.hasError();
    }

private:
    bool Enter()
    {
        if (++m_iDepth <= kMaxDepth)
            return true;
        m_reader.raiseError(QStringLiteral("elements nested too deep"));
        return false;
    }

    void Collect(QString *pstr)
    {
        int iLevel = 1;
        while (iLevel > 0 && !m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::StartElement:
                if (!Enter())
                    return;
                ++iLevel;
                break;
            case QXmlStreamReader::EndElement:
                --m_iDepth;
                --iLevel;
                break;
            case QXmlStreamReader::Characters:
                // White space alone between elements is no text of the file.
                if (pstr && (m_reader.isCDATA() || !m_reader.isWhitespace()))
                    pstr->append(m_reader.text());
                break;
            default:
                break;
            }
        }
    }

    QXmlStreamReader m_reader;
    int m_iDepth = 0;
};

// The trimmed texts of the first child elements of the current element with
// the given names (empty when there is none); other children are skipped.
QStringList ReadNamedTexts(XmlWalk &walk, const QStringList &listNames)
{
    QStringList listTexts;
    for (int i = 0; i < listNames.size(); ++i)
        listTexts.append(QString());
    QVector<bool> vecSeen(listNames.size(), false);
    while (walk.Child()) {
        const int i = listNames.indexOf(walk.Name());
        if (i >= 0 && !vecSeen[i]) {
            vecSeen[i] = true;
            listTexts[i] = walk.Text().trimmed();
        } else {
            walk.Skip();
        }
    }
    return listTexts;
}

// "r,g,b" as an opaque colour; a text of fewer than three parts gives the
// gray tag, each part is held within 0 to 255.
QColor ReadTagColor(const QString &strText)
{
    const QStringList list = strText.split(QLatin1Char(','));
    if (list.size() < 3)
        return QColor(102, 102, 102);
    int iRgb[3];
    for (int i = 0; i < 3; ++i)
        iRgb[i] = qBound(0, list.at(i).trimmed().toInt(), 255);
    return QColor(iRgb[0], iRgb[1], iRgb[2], 255);
}

} // namespace

bool XmlOperate::WriteProjectSetting(const QString &strPath, const _ProjectSetting &stSetting)
{
    return WriteXmlFile(strPath, [&stSetting](QXmlStreamWriter &writer) {
        writer.writeStartElement(QStringLiteral("Project"));

        writer.writeStartElement(QStringLiteral("BaseSetting"));
        writer.writeTextElement(QStringLiteral("CurrentPlayPos"), Number(stSetting.CurrentPlayPos, kAnyTime));
        writer.writeTextElement(QStringLiteral("TotalTime"), Number(stSetting.TotalTime, kAnyTime));
        writer.writeTextElement(QStringLiteral("TimeScaleValue"), Number(stSetting.TimeScaleValue, kZoom));
        writer.writeTextElement(QStringLiteral("PlaySpeed"), Number(stSetting.PlaySpeed, kSpeed));
        writer.writeTextElement(QStringLiteral("Volume"), Number(stSetting.Volume, kVolume));
        writer.writeEndElement();

        writer.writeStartElement(QStringLiteral("ReferenceFile"));
        writer.writeTextElement(QStringLiteral("MultimediaFile"), XmlText(stSetting.MultimediaFile));
        writer.writeTextElement(QStringLiteral("WavFilePath"), XmlText(stSetting.WavFilePath));
        writer.writeTextElement(QStringLiteral("ExportSrtFilePath"), XmlText(stSetting.ExportSrtFilePath));
        writer.writeEndElement();

        writer.writeStartElement(QStringLiteral("SrtListData"));
        for (const _ProjectSrtItem &item : stSetting.SrtListData) {
            writer.writeStartElement(QStringLiteral("srtitem"));
            writer.writeTextElement(QStringLiteral("begintime"), XmlText(item.begintime));
            writer.writeTextElement(QStringLiteral("endtime"), XmlText(item.endtime));
            writer.writeTextElement(QStringLiteral("text"), XmlText(item.text));
            writer.writeTextElement(QStringLiteral("tagcolor"),
                                    QStringLiteral("%1,%2,%3")
                                        .arg(item.tagcolor.red())
                                        .arg(item.tagcolor.green())
                                        .arg(item.tagcolor.blue()));
            writer.writeEndElement();
        }
        writer.writeEndElement();
        // The root element is closed by ending the document.
    });
}

bool XmlOperate::ReadProjectSetting(const QString &strPath, _ProjectSetting &stSetting)
{
    QFile file;
    if (!OpenRegularFile(file, strPath))
        return false;
    XmlWalk walk(&file);
    _ProjectSetting stRead;
    // The root element may have any name; its children are found by name
    // (the first of each), and every child of SrtListData is one item.
    const bool bRoot = walk.Child();
    if (bRoot) {
        bool bBase = false, bFiles = false, bList = false;
        while (walk.Child()) {
            const QString strName = walk.Name();
            if (strName == QLatin1String("BaseSetting") && !bBase) {
                bBase = true;
                static const QStringList s_listNames = {"CurrentPlayPos", "TotalTime", "TimeScaleValue",
                                                        "PlaySpeed", "Volume"};
                const QStringList list = ReadNamedTexts(walk, s_listNames);
                stRead.CurrentPlayPos = ReadNumber(list[0], kAnyTime);
                stRead.TotalTime = ReadNumber(list[1], kAnyTime);
                stRead.TimeScaleValue = ReadNumber(list[2], kZoom);
                stRead.PlaySpeed = ReadNumber(list[3], kSpeed);
                stRead.Volume = ReadNumber(list[4], kVolume);
            } else if (strName == QLatin1String("ReferenceFile") && !bFiles) {
                bFiles = true;
                static const QStringList s_listNames = {"MultimediaFile", "WavFilePath", "ExportSrtFilePath"};
                const QStringList list = ReadNamedTexts(walk, s_listNames);
                stRead.MultimediaFile = list[0];
                stRead.WavFilePath = list[1];
                stRead.ExportSrtFilePath = list[2];
            } else if (strName == QLatin1String("SrtListData") && !bList) {
                bList = true;
                static const QStringList s_listNames = {"begintime", "endtime", "text", "tagcolor"};
                while (walk.Child()) {
                    const QStringList list = ReadNamedTexts(walk, s_listNames);
                    _ProjectSrtItem item;
                    item.begintime = list[0];
                    item.endtime = list[1];
                    item.text = list[2];
                    item.tagcolor = ReadTagColor(list[3]);
                    stRead.SrtListData.push_back(item);
                }
            } else {
                walk.Skip();
            }
        }
    }
    if (!walk.Finish(bRoot))
        return false;
    stSetting = std::move(stRead);
    return true;
}

bool XmlOperate::WriteProjectList(const QString &strPath, const ProjectList &vecList)
{
    return WriteXmlFile(strPath, [&vecList](QXmlStreamWriter &writer) {
        writer.writeStartElement(QStringLiteral("ProList"));
        for (const _ProjectItem &item : vecList) {
            writer.writeStartElement(QStringLiteral("projectitem"));
            writer.writeTextElement(QStringLiteral("name"), XmlText(item.name));
            writer.writeTextElement(QStringLiteral("state"),
                                    item.state ? QStringLiteral("1") : QStringLiteral("0"));
            writer.writeTextElement(QStringLiteral("path"), XmlText(item.path));
            writer.writeEndElement();
        }
    });
}

bool XmlOperate::ReadProjectList(const QString &strPath, ProjectList &vecList)
{
    QFile file;
    if (!OpenRegularFile(file, strPath))
        return false;
    XmlWalk walk(&file);
    ProjectList vecRead;
    const bool bRoot = walk.Child();
    if (bRoot) {
        static const QStringList s_listNames = {"name", "state", "path"};
        while (walk.Child()) {
            const QStringList list = ReadNamedTexts(walk, s_listNames);
            _ProjectItem item;
            item.name = list[0];
            item.state = list[1].toInt() == 1;
            item.path = list[2];
            vecRead.push_back(item);
        }
    }
    if (!walk.Finish(bRoot))
        return false;
    vecList = std::move(vecRead);
    return true;
}
