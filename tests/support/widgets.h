// Reaching a window's private controls the way the tests do: by their objectName.
#pragma once

#include <QObject>
#include <QString>
#include <QTest>

// The named child; a missing one fails the test at once rather than crashing it later.
template <typename T> T *child(const QObject *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    if (!found)
        QTest::qFail(qPrintable(QStringLiteral("no child named ") + name), __FILE__, __LINE__);
    return found;
}
