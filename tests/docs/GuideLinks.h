#pragma once
// The pictures the player's guide shows: the targets of its Markdown image
// links, as written (relative to the guide's folder), in order.

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace Vantrim::test {

inline QString guidePath()
{
    return QStringLiteral(VANTRIM_SOURCE_DIR "/docs/guide.md");
}

inline QStringList guidePictures()
{
    QFile file(guidePath());
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(guidePath()));
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression imageLink(QStringLiteral(R"(!\[[^\]]*\]\(\s*([^)\s]+)[^)]*\))"));
    QStringList pictures;
    for (const QRegularExpressionMatch& link : imageLink.globalMatch(text))
        pictures << link.captured(1);
    return pictures;
}

} // namespace Vantrim::test
