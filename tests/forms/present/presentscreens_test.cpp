// Which screen the presentation view opens on, with three virtual screens of the offscreen platform.
#include "forms/present/presentation.h"
#include "forms/present/presentview.h"
#include "toolkit/fullscreen.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

class PresentScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void opensOnTheFirstOtherScreen_data()
    {
        QTest::addColumn<int>("ownerScreen");
        QTest::addColumn<int>("viewScreen");
        QTest::newRow("window on the first") << 0 << 1;
        QTest::newRow("window on the second") << 1 << 0;
        QTest::newRow("window on the third") << 2 << 0;
    }

    void opensOnTheFirstOtherScreen()
    {
        QFETCH(int, ownerScreen);
        QFETCH(int, viewScreen);
        const QList<QScreen *> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 3);
        QWidget owner;
        QScreen *home = screens.at(ownerScreen);
        owner.setGeometry(QRect(home->geometry().topLeft() + QPoint(50, 50), QSize(480, 360)));
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QCOMPARE(owner.screen(), home);

        Presentation presentation(&owner);
        presentation.open(QFont(), Qt::black, Qt::white);
        auto *view = qobject_cast<PresentView *>(presentation.view());
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QCOMPARE(view->screen(), screens.at(viewScreen));
        QVERIFY(view->isFullScreen());
        QCOMPARE(view->geometry(), screens.at(viewScreen)->geometry());
        // The cards are laid out for that screen.
        QVERIFY(view->layout().pixelSize() > 0);
        presentation.leave();
        QVERIFY(!view->isVisible());
    }

    void oneScreenIsSharedWithTheWindow()
    {
        QScreen *only = QGuiApplication::screens().at(1);
        QCOMPARE(toolkit::screenAwayFrom({only}, only), only);
    }
};

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TESSALY_SCREENS_CONFIG);
    QApplication app(argc, argv);
    PresentScreensTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "presentscreens_test.moc"
