// The project readers as they were written over the document tree, kept as
// the reference that the stream readers must agree with on every file both
// read (the tree reader itself is not used by the program: its depth costs
// stack).
#pragma once

#include "core/project.h"

#include <QDomDocument>
#include <QFile>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace ZelvoFuzz {

// True when the two readers may take the bytes differently and neither be
// wrong for this program: a declared encoding (the stream reader decodes what
// Qt's codecs know, the tree reader guesses), and what the two check with
// different strictness, none of which our files hold: a document type
// declaration, processing instructions, control characters.
inline bool ReadersMayDiffer(const uint8_t *pData, size_t iSize)
{
    const QByteArray ba = QByteArray::fromRawData(reinterpret_cast<const char *>(pData), int(iSize));
    const int iPi = ba.indexOf("<?", ba.startsWith("<?xml ") ? 1 : 0);
    if (ba.contains("encoding") || ba.contains("<!DOCTYPE") || iPi >= 0)
        return true;
    for (size_t i = 0; i < iSize; ++i) {
        if (pData[i] < 0x20 && pData[i] != '\t' && pData[i] != '\n' && pData[i] != '\r')
            return true;
    }
    return false;
}

// A node's text as QDomNode::text() gives it, but with the line ends of each
// text as XML reads them: the tree reader leaves a carriage return alone
// where XML makes every line end a line feed.
inline QString DomText(const QDomNode &node)
{
    if (node.isText() || node.isCDATASection()) {
        QString str = node.nodeValue();
        str.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        str.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return str;
    }
    QString str;
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        str += DomText(child);
    return str;
}

inline QString DomChildText(const QDomElement &parent, const QString &strName)
{
    return DomText(parent.firstChildElement(strName)).trimmed();
}

inline bool DomLoad(const QString &strPath, QDomDocument &doc)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) && doc.setContent(&file, false);
}

inline bool DomReadProjectList(const QString &strPath, ProjectList &vecList)
{
    QDomDocument doc;
    if (!DomLoad(strPath, doc))
        return false;
    vecList.clear();
    const QDomElement root = doc.documentElement();
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        _ProjectItem item;
        item.name = DomChildText(e, QStringLiteral("name"));
        item.state = DomChildText(e, QStringLiteral("state")).toInt() == 1;
        item.path = DomChildText(e, QStringLiteral("path"));
        vecList.push_back(item);
    }
    return true;
}

// The texts of a project (paths and subtitle fields) in file order.
inline bool DomReadProjectTexts(const QString &strPath, QStringList &listTexts)
{
    QDomDocument doc;
    if (!DomLoad(strPath, doc))
        return false;
    const QDomElement root = doc.documentElement();
    const QDomElement files = root.firstChildElement(QStringLiteral("ReferenceFile"));
    for (const char *pszName : {"MultimediaFile", "WavFilePath", "ExportSrtFilePath"})
        listTexts << DomChildText(files, QString::fromLatin1(pszName));
    const QDomElement srtList = root.firstChildElement(QStringLiteral("SrtListData"));
    for (QDomElement e = srtList.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        for (const char *pszName : {"begintime", "endtime", "text"})
            listTexts << DomChildText(e, QString::fromLatin1(pszName));
    }
    return true;
}

} // namespace ZelvoFuzz
