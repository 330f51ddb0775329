// Draws twelve members into three groups in the real main window and saves a picture of it.
#include "forms/main/application.h"
#include "forms/main/mainwindow.h"
#include "toolkit/appinfo.h"
#include "toolkit/controls.h"
#include "toolkit/editbox.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    tessaly::prepareApplication(app);
    QTemporaryDir dir;
    toolkit::setAppLocationForTesting(dir.path(), u"Tessaly"_s);
    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    toolkit::setTextFromCrLf(
        window.findChild<QPlainTextEdit *>(u"memberBox"_s),
        u"佐藤\r\n鈴木\r\n高橋\r\n田中\r\n伊藤\r\n渡辺\r\n山本\r\n中村\r\n小林\r\n加藤\r\n吉田\r\n山田\r\n"_s);
    window.findChild<QAction *>(u"groupCountAction"_s)->trigger();
    window.findChild<QLineEdit *>(u"divideValueBox"_s)->setText(u"3"_s);
    window.findChild<QPushButton *>(u"generateButton"_s)->click();
    // The whole draw at once: no events are handled in between, so the window's own timer adds no tick.
    auto *drawTimer = window.findChild<toolkit::IntervalTimer *>(u"drawTimer"_s);
    while (drawTimer->interval() != 0)
        emit drawTimer->timeout();
    QTest::qWait(50);
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
