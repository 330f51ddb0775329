// Readable GoogleTest failure output for Qt strings and bytes: CR, LF and TAB spelled out, long bytes cut.
// Found by argument-dependent lookup, hence outside any namespace.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>
#include <utility>

inline void PrintTo(const QString &text, std::ostream *os)
{
    QString shown = text;
    const std::pair<QChar, QString> spelled[] = {{u'\\', QStringLiteral("\\\\")},
                                                 {u'\r', QStringLiteral("\\r")},
                                                 {u'\n', QStringLiteral("\\n")},
                                                 {u'\t', QStringLiteral("\\t")}};
    for (const auto &[c, spelling] : spelled)
        shown.replace(c, spelling);
    *os << '"' << shown.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            *os << ", ";
        PrintTo(list.at(i), os);
    }
    *os << '}';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"'
        << (bytes.size() > 400 ? bytes.first(400) + "..." : bytes).toPercentEncoding(" ;=[]\"'").toStdString()
        << '"';
}
