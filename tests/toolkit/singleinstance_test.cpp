// The running copy's side of a second start: which window comes forward and in what state.
#include "toolkit/singleinstance.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTest>

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void bringsForwardTheLastActiveWindow_data()
    {
        QTest::addColumn<Qt::WindowStates>("mainBefore");
        QTest::addColumn<bool>("dialogOpen");
        QTest::addColumn<Qt::WindowStates>("mainAfter");

        const Qt::WindowStates normal = Qt::WindowNoState;
        const Qt::WindowStates maximised = Qt::WindowMaximized;
        const Qt::WindowStates minimised = Qt::WindowMinimized;
        const Qt::WindowStates minimisedFromMaximised = Qt::WindowMinimized | Qt::WindowMaximized;
        // Without a dialog the main window is restored from either state.
        QTest::newRow("normal") << normal << false << normal;
        QTest::newRow("maximised") << maximised << false << normal;
        QTest::newRow("minimised") << minimised << false << normal;
        // With one open, the dialog comes forward and the main window keeps its size: only a minimised
        // one is brought back (as it was before), so the dialog over it can be seen.
        QTest::newRow("dialog over normal") << normal << true << normal;
        QTest::newRow("dialog over maximised") << maximised << true << maximised;
        QTest::newRow("dialog over minimised") << minimised << true << normal;
        QTest::newRow("dialog over minimised maximised") << minimisedFromMaximised << true << maximised;
    }

    void bringsForwardTheLastActiveWindow()
    {
        QFETCH(Qt::WindowStates, mainBefore);
        QFETCH(bool, dialogOpen);
        QFETCH(Qt::WindowStates, mainAfter);

        QMainWindow main;
        main.resize(480, 360);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QDialog dialog(&main);
        dialog.resize(200, 100);
        if (dialogOpen) {
            dialog.setModal(true);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        }
        main.setWindowState(mainBefore);
        QApplication::processEvents();
        if (dialogOpen) {
            // Another program has the focus now.
            QWidget other;
            other.show();
            other.activateWindow();
            QTRY_VERIFY(other.isActiveWindow());
            other.hide();
        }

        toolkit::bringToFront(&main);

        QWidget *expected = dialogOpen ? static_cast<QWidget *>(&dialog) : &main;
        QTRY_VERIFY(expected->isActiveWindow());
        QVERIFY(expected->isVisible());
        QVERIFY(!expected->isMinimized());
        QCOMPARE(main.windowState(), mainAfter);
        QVERIFY(main.isVisible());
    }
};

QObject *makeSingleInstanceTest()
{
    return new SingleInstanceTest;
}
#include "singleinstance_test.moc"
