// Draws twelve members into three groups in the real main window and saves a picture of it.
#include "forms/main/application.h"
#include "forms/main/mainform.h"
#include "toolkit/appinfo.h"
#include "toolkit/controls.h"
#include "toolkit/editbox.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPixmap>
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
    MainForm form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    toolkit::setTextFromCrLf(form.Text1, u"佐藤\r\n鈴木\r\n高橋\r\n田中\r\n伊藤\r\n渡辺\r\n山本\r\n中村\r\n小林\r\n加藤\r\n"
                                         u"吉田\r\n山田\r\n"_s);
    form.mnuViewDivideMode[0]->trigger();
    form.Text2->setText(u"3"_s);
    form.Command1_Click();
    while (form.Timer1->interval() != 0)
        form.Timer1_Timer();
    QTest::qWait(50);
    return form.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
