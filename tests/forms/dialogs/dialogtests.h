// What the dialog tests share: a stand-in main window, the recorders behind the toolkit's seams, screenshots.
#pragma once

#include "toolkit/messages.h"
#include "toolkit/shell.h"

#include <QDir>
#include <QMainWindow>
#include <QObject>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

struct Warning
{
    QString title;
    QString text;
};

// Answers every warning, sound and browser request while it lives, and remembers them.
class Seams
{
public:
    Seams()
    {
        toolkit::setWarningHandler([this](const QString &title, const QString &text) {
            warnings.append({title, text});
        });
        toolkit::setSoundHandler([this] { ++sounds; });
        toolkit::setOpenAddressHandler([this](const QString &address) { opened.append(address); });
    }
    ~Seams()
    {
        toolkit::setWarningHandler({});
        toolkit::setSoundHandler({});
        toolkit::setOpenAddressHandler({});
        toolkit::setModalHandler({});
    }
    Seams(const Seams &) = delete;
    Seams &operator=(const Seams &) = delete;

    QStringList texts() const
    {
        QStringList result;
        for (const Warning &w : warnings)
            result.append(w.text);
        return result;
    }

    QList<Warning> warnings;
    int sounds = 0;
    QStringList opened;
};

// A plain main window with a member box, standing in for the real one.
class OwnerWindow
{
public:
    OwnerWindow()
    {
        auto *client = new QWidget(&window);
        window.setCentralWidget(client);
        memberBox = new QPlainTextEdit(client);
        memberBox->setObjectName(QStringLiteral("Text1"));
        window.setWindowTitle(QStringLiteral("Tessaly"));
    }
    QMainWindow window;
    QPlainTextEdit *memberBox = nullptr;
};

// Saves a picture of the widget when TESSALY_SHOT_DIR names a folder; tests never depend on it.
inline void saveShot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("TESSALY_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

QObject *makeSequentialFormTest();
QObject *makeAboutFormTest();
QObject *makeFontChooserTest();
QObject *makeHelpViewerTest();
QObject *makeSelectionTextTest();
