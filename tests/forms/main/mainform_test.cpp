// The main window driven as a user drives it: layout, Generate and Stop, the Edit and View menus, settings.
#include "engine/random.h"
#include "forms/main/application.h"
#include "forms/main/mainform.h"
#include "tests/forms/zerosource.h"
#include "settings/profilefile.h"
#include "toolkit/appinfo.h"
#include "toolkit/colors.h"
#include "toolkit/controls.h"
#include "toolkit/editbox.h"
#include "forms/sequential/sequentialform.h"
#include "toolkit/helpviewer.h"
#include "toolkit/messages.h"
#include "toolkit/shell.h"
#include "toolkit/screen.h"
#include "toolkit/window.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtMath>
#include <QTest>
#include <deque>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One warning as the form raised it, kept so that a test can compare the title and the text
// separately.
struct Warning
{
    QString title;
    QString text;
};

} // namespace

// Qt Test runs each private slot as a test, with init before it and cleanup after it, and does so
// again for each row of a matching _data slot. No test therefore sees another's form, profile or
// warnings. A new test starts with the form open, active and idle, and has to restore by itself
// whatever cleanup does not reset.
class MainFormTest : public QObject
{
    Q_OBJECT

private:
    // Holds the profile for one test. init replaces it, and the old folder is deleted with its
    // object. A close and a reopen within one test share the folder, which is how stored settings
    // are checked.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<MainForm> form;
    // Filled by the handler that init installs, in the order the warnings are raised. A test that
    // expects none checks that the list is empty.
    QList<Warning> warnings;
    // The engine is given the address of this member, so it has to outlive every draw. It makes
    // draws repeatable: ten left rotations of the list, so four members A B C D come out as C D A
    // B and two members keep their order.
    ZeroSource zero;

    // The stem has to match the name that init passes to setAppLocationForTesting, as the settings
    // tests read the profile through this path.
    QString iniPath() const { return dir->filePath(u"Tessaly.ini"_s); }

    // Waits until the window is active, because the focus and shortcut tests send keys that depend
    // on it. Location, work area and any test density have to be set before the call, since the
    // form takes its settings and its place when it opens. A failed QVERIFY returns from this
    // helper only; the caller continues, with the test marked as failed.
    void openForm()
    {
        form = std::make_unique<MainForm>();
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    // Closes before destroying, because the close is what writes the settings to the profile.
    // Resetting the pointer alone, as cleanup does, skips that step.
    void closeForm()
    {
        form->close();
        form.reset();
    }

    // Gives the result with CR LF line ends, so expected strings are written with \r\n whatever
    // the editor uses inside.
    QString resultText() const { return toolkit::textAsCrLf(form->Text3); }

    // Mode is 0 for the number of groups, 1 for the minimum and 2 for the maximum size. Call it
    // only while idle: the last step clicks the same button that stops a running draw.
    void generate(const QString &members, int mode, const QString &value)
    {
        toolkit::setTextFromCrLf(form->Text1, members);
        form->mnuViewDivideMode[mode]->trigger();
        // Set after the mode, because choosing a mode turns an empty or zero value into 1. The
        // other way round, the rows that test an empty or zero value would reach Generate with a
        // valid 1.
        form->Text2->setText(value);
        QTest::mouseClick(form->Command1, Qt::LeftButton);
    }

    // Reads the button's cancel role, which is on only while a draw runs. The same role lets Esc
    // press the button, so this answer and the behaviour of Esc change together.
    bool running() const { return form->Command1->isCancel(); }

private slots:
    void init()
    {
        // Location and work area come before openForm: the first decides which profile is read,
        // the second where a first start centres the window. The random source can follow, as
        // nothing is drawn until Generate is pressed.
        dir = std::make_unique<QTemporaryDir>();
        toolkit::setAppLocationForTesting(dir->path(), u"Tessaly"_s);
        toolkit::setWorkAreaForTesting(QRect(0, 0, 1920, 1040));
        warnings.clear();
        // Collects warnings instead of showing them, so no message box waits for a user. The
        // handler captures this test object, and cleanup removes it again.
        toolkit::setWarningHandler([this](const QString &title, const QString &text) {
            warnings.append({title, text});
        });
        openForm();
        engine::setRandomSource(&zero);
    }

    // Runs after a failed test too, so an override set halfway does not leak into the next one.
    // The form goes first, while the settings it was opened under still hold; the random source is
    // detached only once no form is left to draw from it.
    void cleanup()
    {
        form.reset();
        engine::setRandomSource(nullptr);
        toolkit::setWarningHandler({});
        toolkit::setFrameMarginsForTesting({});
        toolkit::setWorkAreaForTesting({});
        toolkit::setAppLocationForTesting({}, {});
    }

    void firstStartOpensCentredWithDefaults()
    {
        // At 96 dpi a pixel is 15 twips, so the default 7200 by 5400 is 480 by 360 pixels. Centred
        // in the 1920 by 1040 work area that gives x = (1920 - 480) / 2 = 720 pixels, or 10800
        // twips, and y = (1040 - 360) / 2 = 340 pixels, or 5100 twips.
        const QRect outer = toolkit::outerGeometry(form.get());
        QCOMPARE(toolkit::pixelsToTwipsX(outer.x()), 10800);
        QCOMPARE(toolkit::pixelsToTwipsY(outer.y()), 5100);
        QCOMPARE(toolkit::pixelsToTwipsX(outer.width()), 7200);
        QCOMPARE(toolkit::pixelsToTwipsY(outer.height()), 5400);
        QCOMPARE(form->windowTitle(), u"Tessaly"_s);
        QCOMPARE(form->Label2->text(), u"グループ数(&G)"_s);
        QCOMPARE(form->Text2->text(), u"1"_s);
        QVERIFY(form->mnuViewDispRate[3]->isChecked());
        QCOMPARE(form->Command1->text(), u"生成(&C)"_s);
        QCOMPARE(form->Text3->font().family(), u"MS UI Gothic"_s);
        QCOMPARE(form->Text3->font().pointSize(), 12);
        QCOMPARE(form->Text3->font().weight(), QFont::Normal);
        QCOMPARE(toolkit::foreColor(form->Text3), 0u);
        QCOMPARE(form->ZeroPadding, 0);
    }

    void menuTreeHasItsCaptionsAndShortcuts()
    {
        const QList<QAction *> top = form->menuBar()->actions();
        QStringList titles;
        for (QAction *a : top)
            titles << a->text();
        QCOMPARE(titles, (QStringList{u"ファイル(&F)"_s, u"編集(&E)"_s, u"表示(&V)"_s, u"ヘルプ(&H)"_s}));

        // Flattens one menu into strings: a dash for a separator, otherwise caption, bar and
        // shortcut. An entry without a shortcut still ends in the bar, and a submenu shows up in
        // its parent's list as a plain entry, so one comparison covers order, captions and keys.
        auto captions = [](const QMenu *menu) {
            QStringList list;
            for (const QAction *a : menu->actions())
                list << (a->isSeparator() ? u"-"_s : a->text() + u"|"_s + a->shortcut().toString());
            return list;
        };
        QCOMPARE(captions(form->mnuFile), (QStringList{u"Tessalyの終了(&X)|"_s}));
        QCOMPARE(captions(form->mnuEdit),
                 (QStringList{u"元に戻す(&U)|Ctrl+Z"_s, u"-"_s, u"切り取り(&T)|Ctrl+X"_s, u"コピー(&C)|Ctrl+C"_s,
                              u"貼り付け(&P)|Ctrl+V"_s, u"削除(&D)|Del"_s, u"すべて選択(&A)|Ctrl+A"_s, u"-"_s,
                              u"クリア(&L)|"_s, u"-"_s, u"連続番号(&S)...|"_s}));
        QCOMPARE(captions(form->mnuEditClear),
                 (QStringList{u"メンバー(&M)|"_s, u"分割条件(&D)|"_s, u"結果(&R)|"_s}));
        QCOMPARE(captions(form->mnuView), (QStringList{u"分割条件(&D)|"_s, u"-"_s, u"結果の表示速度(&R)|"_s,
                                                       u"結果用フォント(&F)...|"_s}));
        QCOMPARE(captions(form->mnuViewDivide),
                 (QStringList{u"グループ数(&G)|"_s, u"最小人数(&I)|"_s, u"最大人数(&X)|"_s}));
        QCOMPARE(captions(form->mnuViewRate),
                 (QStringList{u"特急(&S)|"_s, u"急行(&E)|"_s, u"快速(&R)|"_s, u"各停(&L)|"_s}));
        QCOMPARE(captions(form->mnuHelp), (QStringList{u"Tessalyヘルプ(&H)|"_s, u"-"_s, u"Velmora Webページ(&W)|"_s,
                                                       u"-"_s, u"バージョン情報(&A)...|"_s}));
    }

    void layoutFollowsTheClientArea()
    {
        // A frame like the home platform's, so that a 7200 by 5400 outer window has a 6960 by 4575 client.
        const int menuHeight = form->menuBar()->height();
        // The client height of 4575 twips is 305 pixels. From the outer 360 this takes off the
        // client, the menu bar and the 8 pixel bottom edge, and leaves the rest as the top margin.
        // The menu bar's height depends on style and font, so it is measured; above 47 pixels the
        // margin would be negative and the next check fails.
        const int top = 360 - 305 - menuHeight - 8;
        QVERIFY(top >= 0);
        toolkit::setFrameMarginsForTesting(QMargins(8, top, 8, 8));
        toolkit::setOuterGeometry(form.get(), QRect(100, 100, 480, 360));
        // 480 pixels less two side margins of 8 are 464, or 6960 twips. The resize takes effect
        // through events, hence the retry; once the width is right the remaining values are
        // compared directly.
        QTRY_COMPARE(form->ScaleWidth(), 6960);
        QCOMPARE(form->ScaleHeight(), 4575);
        // Text1 takes the client height less 2280, here 4575 - 2280 = 2295. The controls below it
        // keep their distance from the bottom edge, and Text3 fills what is left to the right of
        // 1920 and below 360: 6960 - 1920 = 5040 by 4575 - 360 = 4215.
        QCOMPARE(toolkit::twipsGeometry(form->Text1), QRect(120, 360, 1695, 2295));
        QCOMPARE(toolkit::twipsGeometry(form->Label2).top(), 2880);
        QCOMPARE(toolkit::twipsGeometry(form->Text2).top(), 3120);
        QCOMPARE(toolkit::twipsGeometry(form->Command1).top(), 3600);
        QCOMPARE(toolkit::twipsGeometry(form->Text3), QRect(1920, 360, 5040, 4215));
        QCOMPARE(toolkit::twipsGeometry(form->Line1[0]).width(), 6960);
        // One pixel in twips at 96 dpi: the second line lies directly below the first.
        QCOMPARE(form->Line1[1]->Y1, 15);
    }

    void tooSmallWindowSnapsBack_data()
    {
        QTest::addColumn<int>("widthTwips");
        QTest::addColumn<int>("heightTwips");
        QTest::addColumn<int>("expectedWidth");
        QTest::addColumn<int>("expectedHeight");
        // Each direction is corrected by itself: 6000 wide grows to the minimum of 7200 while the
        // height of 6000, already above 5400, stays.
        QTest::newRow("narrow") << 6000 << 6000 << 7200 << 6000;
        QTest::newRow("low") << 9000 << 4000 << 9000 << 5400;
        QTest::newRow("both") << 3000 << 3000 << 7200 << 5400;
        QTest::newRow("larger is kept") << 9000 << 7500 << 9000 << 7500;
    }

    void tooSmallWindowSnapsBack()
    {
        QFETCH(int, widthTwips);
        QFETCH(int, heightTwips);
        QFETCH(int, expectedWidth);
        QFETCH(int, expectedHeight);
        toolkit::setOuterGeometry(form.get(), QRect(50, 50, toolkit::twipsToPixelsX(widthTwips),
                                                    toolkit::twipsToPixelsY(heightTwips)));
        // The form corrects its size after the resize has been delivered, so the final size is
        // waited for. In the edge checks below, QRect's right and bottom are the last pixel
        // inside, hence the minus 1.
        QTRY_COMPARE(toolkit::pixelsToTwipsX(toolkit::outerGeometry(form.get()).width()), expectedWidth);
        QTRY_COMPARE(toolkit::pixelsToTwipsY(toolkit::outerGeometry(form.get()).height()), expectedHeight);
        // The layout ran for the final size: the result box reaches the client's right and bottom edges.
        QTRY_COMPARE(form->Text3->geometry().right(), form->centralWidget()->width() - 1);
        QCOMPARE(form->Text3->geometry().bottom(), form->centralWidget()->height() - 1);
    }

    void refusedGenerateShowsWarningAndChangesNothing_data()
    {
        QTest::addColumn<QString>("members");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("warning");
        // Ten members, although the text ends in a line break: the empty piece after the last
        // break is not counted, as the upper limit of 10 in the expected messages shows.
        const QString ten = u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n"_s;
        QString many;
        // One more than the limit of 2048. The names are all the same, so repeated names count
        // separately.
        for (int i = 0; i < 2049; ++i)
            many += u"m\r\n"_s;
        // 300 members, enough for the limit of 128 groups to matter. The number of groups is then
        // capped at 128 instead of 300, and the minimum size has to be at least 3, because groups
        // of 2 would make 150 groups while groups of 3 make 100.
        QString three00;
        for (int i = 0; i < 300; ++i)
            three00 += u"x%1\r\n"_s.arg(i);
        QTest::newRow("empty") << QString() << 0 << u"1"_s << u"メンバーを1人以上入力してください。"_s;
        QTest::newRow("only breaks") << u"\r\n\r\n"_s << 0 << u"1"_s << u"メンバーを1人以上入力してください。"_s;
        QTest::newRow("2049") << many << 0 << u"1"_s << u"入力可能なメンバーの人数は最大2048人です。"_s;
        QTest::newRow("groups over members") << ten << 0 << u"11"_s << u"グループ数は1以上10以下の値を入力してください。"_s;
        QTest::newRow("groups over 128") << three00 << 0 << u"129"_s << u"グループ数は1以上128以下の値を入力してください。"_s;
        QTest::newRow("minimum too small") << three00 << 1 << u"2"_s << u"最小人数は3以上300以下の値を入力してください。"_s;
        // The maximum size may go up to 2048 even with ten members, whereas the number of groups
        // and the minimum size stop at the member count. An empty value is refused like a number
        // out of range.
        QTest::newRow("maximum empty") << ten << 2 << QString() << u"最大人数は1以上2048以下の値を入力してください。"_s;
        QTest::newRow("zero") << ten << 1 << u"0"_s << u"最小人数は1以上10以下の値を入力してください。"_s;
    }

    void refusedGenerateShowsWarningAndChangesNothing()
    {
        QFETCH(QString, members);
        QFETCH(int, mode);
        QFETCH(QString, value);
        QFETCH(QString, warning);
        // Stands in for an earlier draw. A refusal has to come before the result box is emptied,
        // so this text must still be there at the end.
        toolkit::setTextFromCrLf(form->Text3, u"earlier result\r\n"_s);
        generate(members, mode, value);
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(warnings[0].title, u"Tessaly"_s);
        QCOMPARE(warnings[0].text, warning);
        QCOMPARE(form->Command1->text(), u"生成(&C)"_s);
        QVERIFY(!running());
        // An interval of 0 is the timer's idle state, so a refused Generate must not have set one.
        QCOMPARE(form->Timer1->interval(), 0);
        QCOMPARE(resultText(), u"earlier result\r\n"_s);
    }

    void fullDrawWritesTheGroupsAndEndsByItself()
    {
        // Speed 1 ticks every 100 ms. The old text checks that an accepted Generate empties the
        // box at once, before the first tick writes anything.
        form->mnuViewDispRate[1]->trigger();
        toolkit::setTextFromCrLf(form->Text3, u"old"_s);
        // The blank line between B and C is no member: four names in two groups make two each, and
        // no empty name appears in the result.
        generate(u"A\r\nB\r\n\r\nC\r\nD\r\n"_s, 0, u"2"_s);
        QVERIFY(running());
        QCOMPARE(form->Command1->text(), u"中止(&C)"_s);
        QCOMPARE(form->Timer1->interval(), 100);
        QCOMPARE(resultText(), QString());
        // Ten left rotations of A B C D leave C D A B.
        QTRY_VERIFY_WITH_TIMEOUT(!running(), 5000);
        QCOMPARE(resultText(), u"[1]\tC\tD\r\n[2]\tA\tB\r\n"_s);
        QCOMPARE(form->Command1->text(), u"生成(&C)"_s);
        QCOMPARE(form->Timer1->interval(), 0);
        // Esc no longer presses the button.
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QVERIFY(!running());
        QCOMPARE(resultText(), u"[1]\tC\tD\r\n[2]\tA\tB\r\n"_s);
    }

    void namesAppearOneIntervalApart()
    {
        form->mnuViewDispRate[2]->trigger();
        QElapsedTimer clock;
        clock.start();
        generate(u"A\r\nB\r\nC\r\nD\r\nE\r\n"_s, 0, u"1"_s);
        QList<qint64> times;
        QString seen;
        // Polls every 5 ms, far below the 200 ms interval of speed 2, so each name is seen as its
        // own change. The comparison follows the wait within the same pass, so the last name is
        // still recorded when the draw ends during that wait.
        while (running() && clock.elapsed() < 5000) {
            QTest::qWait(5);
            if (resultText() != seen) {
                seen = resultText();
                times << clock.elapsed();
            }
        }
        QCOMPARE(times.size(), 5);
        // Never early, and late by no more than a busy machine explains: ticks must not pile up intervals.
        for (int k = 0; k < times.size(); ++k) {
            // For the first name the window is 180 to 600 ms, for the fifth 980 to 1400 ms. The
            // lateness allowed stays at 400 ms instead of growing with k, so a delay added on each
            // tick would show up at the later names.
            QVERIFY2(times[k] >= 200 * (k + 1) - 20, qPrintable(QString::number(times[k])));
            QVERIFY2(times[k] < 200 * (k + 1) + 400, qPrintable(QString::number(times[k])));
        }
    }

    void stopHaltsTheDraw_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("click") << u"click"_s;
        QTest::newRow("Alt+C") << u"alt"_s;
        QTest::newRow("Esc") << u"esc"_s;
    }

    void stopHaltsTheDraw()
    {
        QFETCH(QString, how);
        form->mnuViewDispRate[1]->trigger();
        generate(u"A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\nJ\r\n"_s, 0, u"3"_s);
        // Ten names at 100 ms each take about a second, so a few tabs in the box mean that the
        // draw is under way and still has names to write. Stopping later could meet a draw that
        // ended by itself.
        QTRY_VERIFY(resultText().count(u'\t') >= 3);
        if (how == u"click"_s)
            QTest::mouseClick(form->Command1, Qt::LeftButton);
        else if (how == u"alt"_s)
            QTest::keyClick(form.get(), Qt::Key_C, Qt::AltModifier);
        else
            QTest::keyClick(form->Text1, Qt::Key_Escape);
        // A mnemonic presses the button with a short animation, so the click lands a moment later.
        QTRY_VERIFY(!running());
        QCOMPARE(form->Command1->text(), u"生成(&C)"_s);
        QCOMPARE(form->Timer1->interval(), 0);
        const QString partial = resultText();
        QVERIFY(!partial.isEmpty());
        // Three intervals long: a timer left running would have added names by then.
        QTest::qWait(300);
        QCOMPARE(resultText(), partial);
    }

    void escapeWhileIdleDoesNothing()
    {
        // The list is valid on purpose. If Esc pressed the idle button, a draw would start and
        // running() would be true; with an empty list the same mistake would only raise a warning.
        toolkit::setTextFromCrLf(form->Text1, u"A\r\nB\r\n"_s);
        QTest::keyClick(form->Text1, Qt::Key_Escape);
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QVERIFY(!running());
        QCOMPARE(resultText(), QString());
        QVERIFY(warnings.isEmpty());
    }

    void generateAfterStopStartsAfresh()
    {
        form->mnuViewDispRate[1]->trigger();
        generate(u"A\r\nB\r\nC\r\nD\r\n"_s, 0, u"1"_s);
        QTRY_VERIFY(!resultText().isEmpty());
        // This click stops the first draw. The generate call after it needs an idle button, or its
        // own click would be the stop.
        QTest::mouseClick(form->Command1, Qt::LeftButton);
        generate(u"W\r\nX\r\n"_s, 0, u"2"_s);
        // Read before the event loop can deliver a tick, so it shows that Generate itself removed
        // the names of the stopped draw.
        QCOMPARE(resultText(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!running(), 3000);
        // Ten swaps of two members leave them in place; one name per group, labelled from 1.
        QCOMPARE(resultText(), u"[1]\tW\r\n[2]\tX\r\n"_s);
    }

    void chunksGoWhereTheUserPutsTheCaret()
    {
        // Speed 2 leaves 200 ms between chunks, and each change of the caret below has to fit in
        // that gap. A single group is written without a label, so the chunks are a name and a tab
        // each, and a name and a line break for the last.
        form->mnuViewDispRate[2]->trigger();
        // One group: A B C D in the order ten rotations of four leave: C D A B.
        generate(u"A\r\nB\r\nC\r\nD\r\n"_s, 0, u"1"_s);
        QTRY_COMPARE(resultText(), u"C\t"_s);
        // Click at the very start of the box: the next chunk goes there.
        QTextCursor start = form->Text3->textCursor();
        start.movePosition(QTextCursor::Start);
        QTest::mouseClick(form->Text3->viewport(), Qt::LeftButton, {},
                          form->Text3->cursorRect(start).center() - QPoint(2, 0));
        QTRY_COMPARE(resultText(), u"D\tC\t"_s);
        // Select "C" and the tab after it: the next chunk replaces them.
        QTextCursor selection = form->Text3->textCursor();
        // The box holds D, tab, C, tab, so positions 2 to 4 cover C and its tab. The next name A
        // replaces them, and the caret ends up behind it, where B follows.
        selection.setPosition(2);
        selection.setPosition(4, QTextCursor::KeepAnchor);
        form->Text3->setTextCursor(selection);
        QTRY_COMPARE(resultText(), u"D\tA\t"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!running(), 3000);
        QCOMPARE(resultText(), u"D\tA\tB\r\n"_s);
    }

    void clearingTheResultDuringADrawContinuesInTheEmptyBox()
    {
        form->mnuViewDispRate[2]->trigger();
        generate(u"A\r\nB\r\nC\r\nD\r\n"_s, 0, u"1"_s);
        QTRY_COMPARE(resultText(), u"C\t"_s);
        // Index 3 is the result box. Only the text goes: the draw keeps its place in the order, so
        // C is lost and D, A and B still follow.
        form->mnuEditClearText[3]->trigger();
        QCOMPARE(resultText(), QString());
        QVERIFY(running());
        QTRY_VERIFY_WITH_TIMEOUT(!running(), 3000);
        QCOMPARE(resultText(), u"D\tA\tB\r\n"_s);
    }

    void resultBoxIsReadOnlyYetSelectable()
    {
        toolkit::setTextFromCrLf(form->Text3, u"abc"_s);
        form->Text3->setFocus();
        QTest::keyClicks(form->Text3, u"xyz"_s);
        QCOMPARE(resultText(), u"abc"_s);
        // Typing was ignored above, yet Home and Shift+Right still move and select, so a result
        // can be copied from the keyboard. The cursor width of 0 keeps the caret from being drawn.
        QTest::keyClick(form->Text3, Qt::Key_Home);
        QTest::keyClick(form->Text3, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(toolkit::selectionLength(form->Text3), 1);
        QCOMPARE(form->Text3->cursorWidth(), 0);
    }

    void text2TakesDigitsOnlyAndSelectsAllOnFocus()
    {
        form->Text2->setText(u"12"_s);
        form->Text1->setFocus();
        // Reaching the box with Tab selects its content, so the digit typed next replaces the 12.
        // The letters a and b are dropped, which leaves 7.
        QTest::keyClick(form->Text1, Qt::Key_Tab);
        QTRY_COMPARE(form->Text2->selectedText(), u"12"_s);
        QTest::keyClicks(form->Text2, u"a7b"_s);
        QCOMPARE(form->Text2->text(), u"7"_s);
        // The box holds four characters at most: after the 7 there is room for 1, 2 and 3, and the
        // 4 and 5 are ignored.
        QTest::keyClicks(form->Text2, u"12345"_s);
        QCOMPARE(form->Text2->text(), u"7123"_s);
        // The label's access key moves the focus to the box, selecting it.
        form->Text1->setFocus();
        QTest::keyClick(form.get(), Qt::Key_G, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), form->Text2);
        QTRY_COMPARE(form->Text2->selectedText(), u"7123"_s);
    }

    void labelsAccessKeysMoveTheFocus()
    {
        // Starts on the button, so that both access keys have to move the focus. Shift+Tab from
        // the result box then leads back to the button, which fixes their order in the tab chain.
        form->Command1->setFocus();
        QTest::keyClick(form.get(), Qt::Key_M, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), form->Text1);
        QTest::keyClick(form.get(), Qt::Key_R, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), form->Text3);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), form->Command1);
    }

    void divideModeCommandKeepsOneMarkAndFixesAZeroValue_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("after");
        QTest::newRow("minimum keeps 3") << 1 << u"3"_s << u"最小人数(&I)"_s << u"3"_s;
        QTest::newRow("minimum fixes empty") << 1 << QString() << u"最小人数(&I)"_s << u"1"_s;
        QTest::newRow("maximum fixes 0") << 2 << u"0"_s << u"最大人数(&X)"_s << u"1"_s;
        // The value is judged as a number and not as text, so 0000 counts as zero and becomes 1.
        QTest::newRow("groups fixes 0000") << 0 << u"0000"_s << u"グループ数(&G)"_s << u"1"_s;
        // Mode 0 is already marked on a first start. Triggering a checkable action again would
        // normally clear its mark; here the mark has to stay, and so does the valid 7.
        QTest::newRow("same item again") << 0 << u"7"_s << u"グループ数(&G)"_s << u"7"_s;
    }

    void divideModeCommandKeepsOneMarkAndFixesAZeroValue()
    {
        QFETCH(int, mode);
        QFETCH(QString, before);
        QFETCH(QString, caption);
        QFETCH(QString, after);
        form->Text2->setText(before);
        form->mnuViewDivideMode[mode]->trigger();
        for (int j = 0; j <= 2; ++j)
            QCOMPARE(form->mnuViewDivideMode[j]->isChecked(), j == mode);
        QCOMPARE(form->Label2->text(), caption);
        QCOMPARE(form->Text2->text(), after);
    }

    void paceChangeDuringADrawKeepsTheRunningInterval()
    {
        // Speed 4 ticks once a second, so the draw is still waiting for its first name while the
        // speed is changed. The mark moves at once, but the timer keeps the 1000 ms it was started
        // with.
        form->mnuViewDispRate[4]->trigger();
        generate(u"A\r\nB\r\n"_s, 0, u"1"_s);
        form->mnuViewDispRate[1]->trigger();
        for (int j = 1; j <= 4; ++j)
            QCOMPARE(form->mnuViewDispRate[j]->isChecked(), j == 1);
        QCOMPARE(form->Timer1->interval(), 1000);
        // The first click stops the draw and the second starts a new one, which picks up the speed
        // chosen meanwhile.
        QTest::mouseClick(form->Command1, Qt::LeftButton);
        QTest::mouseClick(form->Command1, Qt::LeftButton);
        QCOMPARE(form->Timer1->interval(), 100);
    }

    void rightClickOnLabel2PopsUpTheDivideMenu()
    {
        const QPoint inside = form->Label2->rect().center();
        QTest::mouseClick(form->Label2, Qt::LeftButton, {}, inside);
        QVERIFY(!form->mnuViewDivide->isVisible());
        QTest::mouseClick(form->Label2, Qt::RightButton, {}, inside);
        QTRY_VERIFY(form->mnuViewDivide->isVisible());
        // Hidden again before the next part, or the last check would find the menu still open from
        // this one.
        form->mnuViewDivide->hide();
        // Released after the pointer has left the label: nothing.
        QTest::mousePress(form->Label2, Qt::RightButton, {}, inside);
        QTest::mouseRelease(form->Label2, Qt::RightButton, {}, QPoint(-20, inside.y()));
        QVERIFY(!form->mnuViewDivide->isVisible());
    }

    void editMenuEnablesByActiveControl_data()
    {
        QTest::addColumn<QString>("active");
        QTest::addColumn<bool>("selectInList");
        QTest::addColumn<bool>("selectInResult");
        QTest::addColumn<bool>("clipboardText");
        QTest::addColumn<bool>("undoable");
        // One letter for each item that must be enabled; a letter that is missing means the item
        // must be disabled. The order of the letters does not matter, as the test only looks for
        // each one.
        QTest::addColumn<QString>("enabled"); // Undo Cut Copy Paste Delete SelectAll as U T C P D A
        QTest::newRow("Text2") << u"Text2"_s << true << true << true << true << u""_s;
        QTest::newRow("Command1") << u"Command1"_s << true << true << true << true << u""_s;
        QTest::newRow("Text3 selected") << u"Text3"_s << false << true << true << false << u"CA"_s;
        // Only the selection in the active box counts. This row and the next select text in just
        // one of the two boxes, so a check of the wrong one would turn Copy on or off wrongly.
        // Paste stays off here although the clipboard has text.
        QTest::newRow("Text3 nothing selected") << u"Text3"_s << true << false << true << true << u"A"_s;
        QTest::newRow("Text1 nothing selected, clipboard, undo") << u"Text1"_s << false << false << true << true << u"UPA"_s;
        QTest::newRow("Text1 nothing selected, empty clipboard") << u"Text1"_s << false << false << false << false << u"A"_s;
        QTest::newRow("Text1 selected") << u"Text1"_s << true << false << false << false << u"TCDA"_s;
    }

    void editMenuEnablesByActiveControl()
    {
        QFETCH(QString, active);
        QFETCH(bool, selectInList);
        QFETCH(bool, selectInResult);
        QFETCH(bool, clipboardText);
        QFETCH(bool, undoable);
        QFETCH(QString, enabled);
        if (clipboardText)
            QApplication::clipboard()->setText(u"clip"_s);
        else
            QApplication::clipboard()->clear();
        // setPlainText also clears the undo history, so Undo is available only if the row types a
        // letter afterwards. The typing needs the focus in Text1, which is why the focus for the
        // row is set last.
        form->Text1->setPlainText(u"alpha"_s);
        if (undoable) {
            form->Text1->setFocus();
            QTest::keyClicks(form->Text1, u"z"_s);
        }
        if (selectInList)
            form->Text1->selectAll();
        toolkit::setTextFromCrLf(form->Text3, u"result"_s);
        if (selectInResult)
            form->Text3->selectAll();
        form->findChild<QWidget *>(active)->setFocus();
        QCOMPARE(form->focusWidget()->objectName(), active);

        // Called directly in place of opening the menu, since this is the step that sets the
        // enabled state of the items from the active control, the selection, the clipboard and the
        // undo history.
        form->mnuEdit_Click();
        const std::pair<QAction *, QChar> items[] = {
            {form->mnuEditUndo, u'U'}, {form->mnuEditCut, u'T'},    {form->mnuEditCopy, u'C'},
            {form->mnuEditPaste, u'P'}, {form->mnuEditDelete, u'D'}, {form->mnuEditAllselect, u'A'},
        };
        for (const auto &[item, letter] : items)
            QVERIFY2(item->isEnabled() == enabled.contains(letter), qPrintable(item->objectName()));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(form->mnuEditClearText[i]->isEnabled());
        QVERIFY(form->mnuEditSequential->isEnabled());
    }

    void disabledShortcutDoesNothing()
    {
        // Select All is disabled on Text2: Ctrl+A leaves its caret alone.
        form->Text2->setText(u"42"_s);
        form->Text2->setFocus();
        form->Text2->deselect();
        form->Text2->setCursorPosition(1);
        QTest::keyClick(form->Text2, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(form->Text2->selectedText(), QString());
        // Copy is disabled with nothing selected in Text3: the clipboard keeps what it had.
        QApplication::clipboard()->setText(u"kept"_s);
        toolkit::setTextFromCrLf(form->Text3, u"result"_s);
        form->Text3->setFocus();
        QTest::keyClick(form->Text3, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), u"kept"_s);
        // Paste is disabled outside Text1, also in Text2.
        form->Text2->setFocus();
        form->Text2->selectAll();
        QTest::keyClick(form->Text2, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form->Text2->text(), u"42"_s);
    }

    void enabledShortcutsActOnTheMemberBox()
    {
        form->Text1->setFocus();
        QTest::keyClicks(form->Text1, u"abc"_s);
        QTest::keyClick(form->Text1, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(toolkit::selectionLength(form->Text1), 3);
        QTest::keyClick(form->Text1, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(form->Text1->toPlainText(), QString());
        QCOMPARE(QApplication::clipboard()->text(), u"abc"_s);
        QTest::keyClick(form->Text1, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(form->Text1, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form->Text1->toPlainText(), u"abcabc"_s);
        // Undo forgets its step: a second Undo has nothing to undo, and the menu shows it disabled.
        QTest::keyClick(form->Text1, Qt::Key_Z, Qt::ControlModifier);
        const QString afterUndo = form->Text1->toPlainText();
        QVERIFY(afterUndo != u"abcabc"_s);
        // The enabled state is refreshed only here, so it has to be requested before Undo is
        // checked.
        form->mnuEdit_Click();
        QVERIFY(!form->mnuEditUndo->isEnabled());
        QTest::keyClick(form->Text1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form->Text1->toPlainText(), afterUndo);
        // Delete with a selection deletes it; without one it stays the ordinary key.
        form->Text1->setPlainText(u"xyz"_s);
        QTextCursor c = form->Text1->textCursor();
        c.setPosition(0);
        form->Text1->setTextCursor(c);
        QTest::keyClick(form->Text1, Qt::Key_Delete);
        QCOMPARE(form->Text1->toPlainText(), u"yz"_s);
    }

    void everyControlHasAnAccessibleName()
    {
        // Changes the caption of Label2, so the names expected below also show that the accessible
        // names of the label and of Text2 follow the mode. Labels and the button keep the access
        // letter in brackets but lose the ampersand; the boxes have the bare caption.
        form->mnuViewDivideMode[1]->trigger();
        const std::pair<QWidget *, QString> expected[] = {
            {form->Label1, u"メンバー(M)"_s}, {form->Text1, u"メンバー"_s},   {form->Label2, u"最小人数(I)"_s},
            {form->Text2, u"最小人数"_s},     {form->Command1, u"生成(C)"_s},  {form->Label3, u"結果(R)"_s},
            {form->Text3, u"結果"_s},      {form->Line1[0], u"区切り線"_s}, {form->Line1[1], u"区切り線"_s},
        };
        for (const auto &[widget, name] : expected) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
            QVERIFY2(iface, qPrintable(widget->objectName()));
            QCOMPARE(iface->text(QAccessible::Name), name);
        }
        for (QMenu *menu : form->findChildren<QMenu *>())
            for (QAction *action : menu->actions())
                QVERIFY2(action->isSeparator() || !action->text().isEmpty(), qPrintable(action->objectName()));

        // The result can be read out: the text interface gives what the box shows.
        form->mnuViewDispRate[1]->trigger();
        // Ten rotations of two names leave A before B. The comparison stops after B, so it does
        // not depend on how the interface reports the line end.
        generate(u"A\r\nB\r\n"_s, 0, u"1"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!running(), 3000);
        QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(form->Text3)->textInterface();
        QVERIFY(text);
        const QString spoken = text->text(0, text->characterCount());
        QVERIFY2(spoken.startsWith(u"A\tB"_s), qPrintable(spoken));
    }

    void layoutHoldsAtEveryScreenDensity_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("lightLineY");
        QTest::newRow("96") << 96.0 << 15;
        QTest::newRow("120") << 120.0 << 12;
        QTest::newRow("144") << 144.0 << 10;
        QTest::newRow("192") << 192.0 << 8; // 7.5 twips per pixel rounds to the even 8
    }

    void layoutHoldsAtEveryScreenDensity()
    {
        QFETCH(double, dpi);
        QFETCH(int, lightLineY);
        // init has already opened a form at the normal density. It is destroyed and the profile
        // removed, so the form opened below starts from the defaults; the new density has to be in
        // place before that.
        form.reset();
        QFile::remove(iniPath());
        toolkit::setLogicalDpiForTesting(dpi, dpi);
        // A failed check returns from the test early, and cleanup does not reset the density, so
        // the guard puts it back on each way out.
        const auto restore = qScopeGuard([] { toolkit::setLogicalDpiForTesting(0, 0); });
        openForm();
        // 15 twips per pixel at 96 dpi and 12 at 120, so the default window of 7200 by 5400 twips
        // is 480 by 360 pixels at the first and 600 by 450 at the second.
        const float perPixel = float(1440.0 / dpi);
        QCOMPARE(toolkit::twipsPerPixelX(), perPixel);
        QCOMPARE(toolkit::twipsToPixelsX(7200), qRound(7200 / perPixel));
        const QRect outer = toolkit::outerGeometry(form.get());
        QCOMPARE(outer.width(), qRound(7200 / perPixel));
        QCOMPARE(outer.height(), qRound(5400 / perPixel));
        QCOMPARE(form->Line1[1]->Y1, lightLineY);

        // Snap-back and layout in twips, whatever a pixel is worth.
        toolkit::setOuterGeometry(form.get(), QRect(0, 0, outer.width() / 2, outer.height() / 2));
        QTRY_COMPARE(toolkit::outerGeometry(form.get()).size(), outer.size());
        const int scaleHeight = form->ScaleHeight();
        // One pixel in twips, rounded up: 15, 12, 10 and 8 for the four rows. A height may be off
        // by one pixel's rounding; an edge adds up a rounded position and a rounded size, and
        // QRect's right and bottom lie one unit inside, so two pixels are allowed there.
        const int twip = qCeil(perPixel);
        QVERIFY(qAbs(toolkit::twipsGeometry(form->Text1).height() - (scaleHeight - 2280)) <= twip);
        QVERIFY(qAbs(toolkit::twipsGeometry(form->Command1).bottom() - (scaleHeight - 240)) <= 2 * twip);
        QVERIFY(qAbs(toolkit::twipsGeometry(form->Text3).right() - form->ScaleWidth()) <= 2 * twip);

        // Nothing clipped: every caption fits its control, the divide value its box.
        for (QLabel *label : {form->Label1, static_cast<QLabel *>(form->Label2), form->Label3}) {
            const QFontMetrics metrics(label->font());
            QVERIFY2(metrics.horizontalAdvance(label->text().remove(u'&')) <= label->contentsRect().width(),
                     qPrintable(label->objectName()));
            QVERIFY2(metrics.height() <= label->contentsRect().height() + 2, qPrintable(label->objectName()));
        }
        const QFontMetrics buttonMetrics(form->Command1->font());
        QVERIFY(buttonMetrics.horizontalAdvance(u"中止(C)"_s) < form->Command1->width());
        QVERIFY(buttonMetrics.height() < form->Command1->height());
        form->Text2->setText(u"8888"_s);
        const QFontMetrics boxMetrics(form->Text2->font());
        QVERIFY(boxMetrics.horizontalAdvance(u"8888"_s) < form->Text2->width());
        QVERIFY2(boxMetrics.ascent() + boxMetrics.descent() <= form->Text2->height(),
                 qPrintable(u"%1 > %2"_s.arg(boxMetrics.ascent() + boxMetrics.descent()).arg(form->Text2->height())));
    }

    void menusOpenTheirDialogsAndPages()
    {
        QStringList opened;
        toolkit::setOpenAddressHandler([&](const QString &address) { opened << address; });
        QStringList dialogs;
        // Takes the place of running the dialog modally: each dialog is noted by name and then
        // answered at once, or the menu command would wait for a user. The sequence dialog is
        // filled with 3 and 1 and accepted, a dialog with a cancel button is cancelled, and others
        // are rejected.
        toolkit::setModalHandler([&](QDialog *dialog) {
            dialogs << dialog->objectName();
            if (auto *sequential = qobject_cast<SequentialForm *>(dialog)) {
                sequential->Text1[0]->setText(u"3"_s);
                sequential->Text1[1]->setText(u"1"_s);
                QTest::mouseClick(sequential->Command1, Qt::LeftButton);
            } else if (auto *fonts = dialog->findChild<QPushButton *>(u"cancelButton"_s)) {
                QTest::mouseClick(fonts, Qt::LeftButton);
            } else {
                dialog->reject();
            }
        });
        toolkit::setSoundHandler([] {});
        // The handlers refer to the local lists opened and dialogs. The guard is declared after
        // them and so runs before they are destroyed, also when a check fails early.
        const auto restore = qScopeGuard([] {
            toolkit::setOpenAddressHandler({});
            toolkit::setModalHandler({});
            toolkit::setSoundHandler({});
        });

        form->Text1->setPlainText(u"old list"_s);
        form->mnuEditSequential->trigger();
        // Counting from 3 to 1 goes downwards, and the generated lines replace the old list
        // instead of being added to it.
        QCOMPARE(toolkit::textAsCrLf(form->Text1), u"3\r\n2\r\n1\r\n"_s);

        const QFont before = form->Text3->font();
        // A colour set beforehand, so that cancelling the font dialog is seen to leave the colour
        // alone as well as the font.
        toolkit::setForeColor(form->Text3, 0x00ff00u);
        form->mnuViewFont->trigger();
        QCOMPARE(form->Text3->font(), before);
        QCOMPARE(toolkit::foreColor(form->Text3), 0x00ff00u);

        form->mnuHelpAbout->trigger();
        QCOMPARE(dialogs, (QStringList{u"SequentialForm"_s, u"FontDialog"_s, u"AboutForm"_s}));

        form->mnuHelpWebpage->trigger();
        QCOMPARE(opened, QStringList{toolkit::loadText(1000)});
        QVERIFY(opened[0].startsWith(u"https://"_s));

        // The help file sits beside the program, here the test's folder.
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + u"/Tessaly.hlp"_s, dir->filePath(u"Tessaly.hlp"_s)));
        form->mnuHelpHelp->trigger();
        QCOMPARE(toolkit::currentHelpTopic(), 0);
        // The help viewer has come to the front, and F1 has to go to the main window. The menu
        // command shows topic 0, while F1 from the main window shows topic 3.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_F1);
        QCOMPARE(toolkit::currentHelpTopic(), 3);
        // The viewer goes with the main window.
        closeForm();
        // The value -1 means that no viewer is open.
        QCOMPARE(toolkit::currentHelpTopic(), -1);
    }

    void clearEmptiesOneBoxOnly_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("members") << 1;
        QTest::newRow("divide value") << 2;
        QTest::newRow("result") << 3;
    }

    void clearEmptiesOneBoxOnly()
    {
        QFETCH(int, index);
        form->Text1->setPlainText(u"a"_s);
        form->Text2->setText(u"5"_s);
        toolkit::setTextFromCrLf(form->Text3, u"r"_s);
        // Chosen while the box holds a valid 5, so the value stays as it is. Afterwards the mark
        // has to survive, and clearing the divide value has to leave the box empty, not at 1.
        form->mnuViewDivideMode[1]->trigger();
        form->mnuEditClearText[index]->trigger();
        QCOMPARE(form->Text1->toPlainText().isEmpty(), index == 1);
        QCOMPARE(form->Text2->text().isEmpty(), index == 2);
        QCOMPARE(form->Text3->toPlainText().isEmpty(), index == 3);
        QVERIFY(form->mnuViewDivideMode[1]->isChecked());
    }

    void settingsSurviveACloseAndAStart()
    {
        toolkit::setOuterGeometry(form.get(), QRect(-300, 200, 600, 450));
        // Waits for the size to settle before the window is maximized later, because this normal
        // geometry is what has to be stored and restored.
        QTRY_COMPARE(toolkit::outerGeometry(form.get()).width(), 600);
        form->mnuViewDivideMode[2]->trigger();
        form->Text2->setText(u"6"_s);
        form->mnuViewDispRate[2]->trigger();
        QFont f(u"Noto Serif"_s, 20);
        f.setItalic(true);
        f.setUnderline(true);
        f.setWeight(QFont::Bold);
        form->Text3->setFont(f);
        toolkit::setForeColor(form->Text3, 0x0000ffu);
        form->ZeroPadding = 1;
        form->showMaximized();
        QTRY_VERIFY(form->isMaximized());
        form->mnuFileExit->trigger();
        QTRY_VERIFY(!form->isVisible());
        form.reset();

        const QString ini = iniPath();
        // The normal place is stored, not the maximized one, in twips of 15 to the pixel: -300
        // gives -4500, 200 gives 3000, 600 gives 9000 and 450 gives 6750. A position left of the
        // screen is kept. The fallback of 0 differs from each expected value, so a missing key
        // fails the check.
        QCOMPARE(settings::readProfileInt(ini, u"Window", u"PosX", 0), -4500);
        QCOMPARE(settings::readProfileInt(ini, u"Window", u"PosY", 0), 3000);
        QCOMPARE(settings::readProfileInt(ini, u"Window", u"Width", 0), 9000);
        QCOMPARE(settings::readProfileInt(ini, u"Window", u"Height", 0), 6750);
        // 2 is the maximized state. Further down, italic is stored as -1 for true, and the colour
        // 0x0000ff as the decimal number 255.
        QCOMPARE(settings::readProfileInt(ini, u"Window", u"WindowState", 0), 2);
        QCOMPARE(settings::readProfileInt(ini, u"DispFont", u"Weight", 0), 700);
        QCOMPARE(settings::readProfileInt(ini, u"DispFont", u"Italic", 0), -1);
        QCOMPARE(settings::readProfileInt(ini, u"DispFont", u"Color", 0), 255);

        // The folder is still the same, so this start reads what the exit wrote. It opens
        // maximized, and only after showNormal can the stored normal place be compared.
        openForm();
        QTRY_VERIFY(form->isMaximized());
        form->showNormal();
        QTRY_VERIFY(!form->isMaximized());
        QTRY_COMPARE(toolkit::pixelsToTwipsX(toolkit::outerGeometry(form.get()).x()), -4500);
        const QRect normal = toolkit::outerGeometry(form.get());
        QCOMPARE(toolkit::pixelsToTwipsX(normal.x()), -4500);
        QCOMPARE(toolkit::pixelsToTwipsY(normal.y()), 3000);
        QCOMPARE(toolkit::pixelsToTwipsX(normal.width()), 9000);
        QCOMPARE(toolkit::pixelsToTwipsY(normal.height()), 6750);
        QVERIFY(form->mnuViewDivideMode[2]->isChecked());
        QCOMPARE(form->Label2->text(), u"最大人数(&X)"_s);
        QCOMPARE(form->Text2->text(), u"6"_s);
        QVERIFY(form->mnuViewDispRate[2]->isChecked());
        const QFont g = form->Text3->font();
        QCOMPARE(g.family(), u"Noto Serif"_s);
        QCOMPARE(g.pointSize(), 20);
        QVERIFY(g.italic());
        QVERIFY(g.underline());
        QVERIFY(!g.strikeOut());
        QCOMPARE(g.weight(), QFont::Bold);
        QCOMPARE(toolkit::foreColor(form->Text3), 0x0000ffu);
        QCOMPARE(form->ZeroPadding, 1);
    }

    void emptyDivideValueKeepsTheStoredOne()
    {
        form->Text2->setText(u"9"_s);
        // The first close stores 9, and the reopened form shows it. The second close finds the box
        // empty and has to leave the stored 9 alone, where writing the empty value would lose it.
        closeForm();
        openForm();
        QCOMPARE(form->Text2->text(), u"9"_s);
        form->Text2->clear();
        closeForm();
        QCOMPARE(settings::readProfileInt(iniPath(), u"Divide", u"Value", 0), 9);
    }
};

int main(int argc, char **argv)
{
    // The application object has to exist before any widget, and prepareApplication runs before
    // init opens the first form. The result of qExec becomes the exit code, which is not zero when
    // a test fails.
    QApplication app(argc, argv);
    tessaly::prepareApplication(app);
    MainFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mainform_test.moc"
