#include "core/xmloperate.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QXmlStreamWriter>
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

QString Number(double d)
{
    return QString::number(d, 'g', 6);
}

bool LoadDocument(const QString &strPath, QDomDocument &doc)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return doc.setContent(&file, false);
}

QString ChildText(const QDomElement &parent, const QString &strName)
{
    return parent.firstChildElement(strName).text().trimmed();
}

double ChildNumber(const QDomElement &parent, const QString &strName)
{
    bool bOk = false;
    const double d = ChildText(parent, strName).toDouble(&bOk);
    return bOk ? d : 0.0;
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
        writer.writeTextElement(QStringLiteral("CurrentPlayPos"), Number(stSetting.CurrentPlayPos));
        writer.writeTextElement(QStringLiteral("TotalTime"), Number(stSetting.TotalTime));
        writer.writeTextElement(QStringLiteral("TimeScaleValue"), Number(stSetting.TimeScaleValue));
        writer.writeTextElement(QStringLiteral("PlaySpeed"), Number(stSetting.PlaySpeed));
        writer.writeTextElement(QStringLiteral("Volume"), Number(stSetting.Volume));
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
    QDomDocument doc;
    if (!LoadDocument(strPath, doc))
        return false;
    const QDomElement root = doc.documentElement();
    qDebug() << root.tagName();

    const QDomElement base = root.firstChildElement(QStringLiteral("BaseSetting"));
    stSetting.CurrentPlayPos = ChildNumber(base, QStringLiteral("CurrentPlayPos"));
    stSetting.TotalTime = ChildNumber(base, QStringLiteral("TotalTime"));
    stSetting.TimeScaleValue = ChildNumber(base, QStringLiteral("TimeScaleValue"));
    stSetting.PlaySpeed = ChildNumber(base, QStringLiteral("PlaySpeed"));
    stSetting.Volume = ChildNumber(base, QStringLiteral("Volume"));

    const QDomElement files = root.firstChildElement(QStringLiteral("ReferenceFile"));
    stSetting.MultimediaFile = ChildText(files, QStringLiteral("MultimediaFile"));
    stSetting.WavFilePath = ChildText(files, QStringLiteral("WavFilePath"));
    stSetting.ExportSrtFilePath = ChildText(files, QStringLiteral("ExportSrtFilePath"));

    stSetting.SrtListData.clear();
    const QDomElement srtList = root.firstChildElement(QStringLiteral("SrtListData"));
    // Every element child is one item, whatever its name (comments are not).
    for (QDomElement e = srtList.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        _ProjectSrtItem item;
        item.begintime = ChildText(e, QStringLiteral("begintime"));
        item.endtime = ChildText(e, QStringLiteral("endtime"));
        item.text = ChildText(e, QStringLiteral("text"));
        item.tagcolor = ReadTagColor(ChildText(e, QStringLiteral("tagcolor")));
        stSetting.SrtListData.push_back(item);
    }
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
    QDomDocument doc;
    if (!LoadDocument(strPath, doc))
        return false;
    vecList.clear();
    const QDomElement root = doc.documentElement();
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        _ProjectItem item;
        item.name = ChildText(e, QStringLiteral("name"));
        item.state = ChildText(e, QStringLiteral("state")).toInt() == 1;
        item.path = ChildText(e, QStringLiteral("path"));
        vecList.push_back(item);
    }
    return true;
}
