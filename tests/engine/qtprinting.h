// Lets GoogleTest show Qt strings readably, with CR, LF and TAB spelled out, when a check fails.
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    QString shown = text;
    shown.replace(u'\\', u"\\\\").replace(u'\r', u"\\r").replace(u'\n', u"\\n").replace(u'\t', u"\\t");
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
