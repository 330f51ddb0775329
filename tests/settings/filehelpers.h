// Small file helpers shared by the settings tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure output; found by argument-dependent lookup, hence outside any namespace.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out
        << '"'
        << (bytes.size() > 400 ? bytes.first(400) + "..." : bytes).toPercentEncoding(" ;=[]\"'").toStdString()
        << '"';
}

namespace settings::test {

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

inline bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

#ifdef Q_OS_WIN
inline const QByteArray platformBreak = "\r\n";
#else
inline const QByteArray platformBreak = "\n";
#endif

} // namespace settings::test
