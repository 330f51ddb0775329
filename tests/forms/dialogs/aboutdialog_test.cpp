// The about box: its texts and places, where it opens, its sound, its keys and the support-page link.
#include "dialogtests.h"
#include "tests/support/widgets.h"

#include "forms/about/aboutdialog.h"
#include "forms/common/placement.h"
#include "toolkit/appinfo.h"
#include "toolkit/colors.h"
#include "toolkit/controls.h"
#include "toolkit/screen.h"

#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One pointer event on the link, as the label receives it while a button holds it captured.
struct Step
{
    QEvent::Type type;
    Qt::MouseButton button;   // the button pressed or released; NoButton for a move
    Qt::MouseButtons buttons; // the buttons held after the event
    enum Where
    {
        Inside,
        RightBottomEdge,
        JustOutsideRight,
        Outside
    } where;
    bool borderAfter;
};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

namespace {

toolkit::MouseLabel *supportLink(const QWidget *dialog)
{
    return child<toolkit::MouseLabel>(dialog, QStringLiteral("supportLink"));
}

QPoint pointOf(const QWidget *label, Step::Where where)
{
    switch (where) {
    case Step::Inside:
        return label->rect().center();
    case Step::RightBottomEdge:
        return {label->width(), label->height()};
    case Step::JustOutsideRight:
        return {label->width() + 1, label->height() / 2};
    case Step::Outside:
        break;
    }
    return {label->width() + 40, -30};
}

Step press(Qt::MouseButton b, Qt::MouseButtons held, Step::Where w, bool border)
{
    return {QEvent::MouseButtonPress, b, held, w, border};
}

Step move(Qt::MouseButtons held, Step::Where w, bool border)
{
    return {QEvent::MouseMove, Qt::NoButton, held, w, border};
}

Step release(Qt::MouseButton b, Qt::MouseButtons held, Step::Where w, bool border)
{
    return {QEvent::MouseButtonRelease, b, held, w, border};
}

} // namespace

class AboutDialogTest : public QObject
{
    Q_OBJECT

private slots:

    void controlsSitWherePlaced_data();
    void controlsSitWherePlaced();
    void showsTheVersionRecord();
    void placedOverTheMainWindow();
    void soundsOncePerOpening();
    void closingKeys_data();
    void closingKeys();
    void linkInsideItsFrame_data();
    void linkInsideItsFrame();
    void link_data();
    void link();
    void screenshot();
};

void AboutDialogTest::controlsSitWherePlaced_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::newRow("frame") << u"frame"_s << QRect(240, 120, 3495, 1935);
    QTest::newRow("iconLabel") << u"iconLabel"_s << QRect(600, 360, 615, 615);
    QTest::newRow("productLabel") << u"productLabel"_s << QRect(1320, 360, 1815, 255);
    QTest::newRow("versionLabel") << u"versionLabel"_s << QRect(1320, 720, 1815, 255);
    QTest::newRow("copyrightLabel") << u"copyrightLabel"_s << QRect(240, 1080, 3015, 255);
    QTest::newRow("okButton") << u"okButton"_s << QRect(1320, 2280, 1335, 330);
}

void AboutDialogTest::controlsSitWherePlaced()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    TestSeams seams;
    OwnerWindow owner;
    AboutDialog form(&owner.window);
    QCOMPARE(form.windowTitle(), u"バージョン情報"_s);
    QCOMPARE(QSize(toolkit::pixelsToTwipsX(form.width()), toolkit::pixelsToTwipsY(form.height())),
             QSize(3960, 2805));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(form.parentWidget(), nullptr);
    auto *control = form.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(toolkit::twipsGeometry(control), twips);
    if (qobject_cast<QLabel *>(control) && control != child<QLabel>(&form, u"iconLabel"_s))
        QVERIFY2(control->sizeHint().width() <= control->width(), "text clipped");
}

void AboutDialogTest::showsTheVersionRecord()
{
    TestSeams seams;
    OwnerWindow owner;
    owner.window.setWindowIcon(QIcon(u":/icons/tessaly-32.png"_s));
    AboutDialog form(&owner.window);

    QCOMPARE(child<QLabel>(&form, u"productLabel"_s)->text(), u"Tessaly"_s);
    QVERIFY(child<QLabel>(&form, u"productLabel"_s)->font().bold());
    QCOMPARE(child<QLabel>(&form, u"productLabel"_s)->font().pointSize(), 12);
    QCOMPARE(child<QLabel>(&form, u"versionLabel"_s)->text(), u"Version 1.00"_s);
    QCOMPARE(child<QLabel>(&form, u"copyrightLabel"_s)->text(), toolkit::legalCopyright());
    QCOMPARE(child<QLabel>(&form, u"iconLabel"_s)->pixmap().size(), QSize(32, 32));

    // The link: the support address in pure blue, underlined, sized to its text and centred in the frame.
    QCOMPARE(supportLink(&form)->text(), toolkit::loadText(1000));
    QVERIFY(!supportLink(&form)->text().isEmpty());
    QCOMPARE(toolkit::colorRefFromColor(supportLink(&form)->palette().color(QPalette::WindowText)),
             0x00FF0000u);
    QVERIFY(supportLink(&form)->font().underline());
    QCOMPARE(supportLink(&form)->toolTip(), u"サポートページへ"_s);
    QVERIFY(!supportLink(&form)->isOutlined());
    QVERIFY(supportLink(&form)->width() >=
            supportLink(&form)->fontMetrics().horizontalAdvance(supportLink(&form)->text()) + 2);
    QVERIFY(qAbs(supportLink(&form)->geometry().center().x() -
                 child<QFrame>(&form, u"frame"_s)->width() / 2) <= 1);
    QCOMPARE(toolkit::twipsGeometry(supportLink(&form)).top(), 1440);

    // OK is the default and the cancel button, and the only control that takes the focus.
    QVERIFY(child<toolkit::CommandButton>(&form, u"okButton"_s)->isDefault());
    QVERIFY(child<toolkit::CommandButton>(&form, u"okButton"_s)->isCancel());
    const QWidget *okButton = child<toolkit::CommandButton>(&form, u"okButton"_s);
    for (QWidget *control : form.findChildren<QWidget *>())
        if (control != okButton)
            QVERIFY2(control->focusPolicy() == Qt::NoFocus, qPrintable(control->objectName()));
}

// Main window at 1000, 1000 twips, 7200 x 5400 outer, client height 4590: the box (3960 wide) goes to
// 2620, 1810. At 144 dpi every figure is a whole number of pixels (10 twips each); the menu row makes up
// the difference between outer and client height, whatever frame the platform draws.
void AboutDialogTest::placedOverTheMainWindow()
{
    TestSeams seams;
    toolkit::setLogicalDpiForTesting(144, 144);
    OwnerWindow owner;
    auto *menuRow = new QWidget;
    owner.window.setMenuWidget(menuRow);
    owner.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner.window));
    const QRect inner = owner.window.geometry();
    const QRect outer = owner.window.frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    owner.window.setGeometry(QRect(100, 100, 720, 540).marginsRemoved(frame));
    menuRow->setFixedHeight(owner.window.height() - 459);
    QTRY_COMPARE(owner.window.frameGeometry(), QRect(100, 100, 720, 540));
    QTRY_COMPARE(owner.window.centralWidget()->height(), 459);

    AboutDialog form(&owner.window);
    QCOMPARE(toolkit::pixelsToTwipsX(form.frameGeometry().width()), 3960);
    const QPoint place = form.frameGeometry().topLeft();
    QCOMPARE(QPoint(toolkit::pixelsToTwipsX(place.x()), toolkit::pixelsToTwipsY(place.y())),
             QPoint(2620, 1810));
}

void AboutDialogTest::soundsOncePerOpening()
{
    TestSeams seams;
    OwnerWindow owner;
    QList<int> soundsWhileOpen;
    toolkit::setModalHandler([&](QDialog *dialog) {
        soundsWhileOpen.append(seams.sounds);
        QTest::mouseClick(child<QPushButton>(dialog, u"okButton"_s), Qt::LeftButton);
    });
    showAboutDialog(&owner.window);
    showAboutDialog(&owner.window);
    QCOMPARE(soundsWhileOpen, QList<int>({1, 2}));
    QCOMPARE(seams.sounds, 2);
}

void AboutDialogTest::closingKeys_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("OK clicked") << u"click"_s << int(QDialog::Accepted);
    QTest::newRow("Enter") << u"enter"_s << int(QDialog::Accepted);
    QTest::newRow("Escape") << u"escape"_s << int(QDialog::Accepted);
    QTest::newRow("close box") << u"close"_s << int(QDialog::Rejected);
}

void AboutDialogTest::closingKeys()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    TestSeams seams;
    OwnerWindow owner;
    QPointer<QDialog> shown;
    bool visibleAfter = true;
    int resultAfter = -1;
    toolkit::setModalHandler([&](QDialog *dialog) {
        shown = dialog;
        QVERIFY(dialog->isModal());
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto *form = qobject_cast<AboutDialog *>(dialog);
        QCOMPARE(QApplication::focusWidget(), child<toolkit::CommandButton>(form, u"okButton"_s));
        if (how == u"click"_s)
            QTest::mouseClick(child<toolkit::CommandButton>(form, u"okButton"_s), Qt::LeftButton);
        else if (how == u"enter"_s)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else if (how == u"escape"_s)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            dialog->close();
        visibleAfter = dialog->isVisible();
        resultAfter = dialog->result();
    });
    showAboutDialog(&owner.window);
    QVERIFY(!visibleAfter);
    QCOMPARE(resultAfter, result);
    QVERIFY(!shown);
    QVERIFY(seams.opened.isEmpty());
}

void AboutDialogTest::link_data()
{
    using S = Step;
    const auto L = Qt::LeftButton, R = Qt::RightButton, M = Qt::MiddleButton;
    const Qt::MouseButtons none = Qt::NoButton, LR = Qt::LeftButton | Qt::RightButton;
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("opens");

    QTest::newRow("press and release on the link")
        << QList<Step>{press(L, L, S::Inside, true), release(L, none, S::Inside, false)} << 1;
    QTest::newRow("drag off, release outside")
        << QList<Step>{press(L, L, S::Inside, true), move(L, S::Outside, false),
                       release(L, none, S::Outside, false)}
        << 0;
    QTest::newRow("drag off and back")
        << QList<Step>{press(L, L, S::Inside, true), move(L, S::Outside, false), move(L, S::Inside, true),
                       release(L, none, S::Inside, false)}
        << 1;
    QTest::newRow("right and bottom edge count as inside")
        << QList<Step>{press(L, L, S::Inside, true), move(L, S::Outside, false),
                       move(L, S::RightBottomEdge, true), release(L, none, S::RightBottomEdge, false)}
        << 1;
    QTest::newRow("one pixel past the edge is outside")
        << QList<Step>{press(L, L, S::Inside, true), move(L, S::JustOutsideRight, false),
                       release(L, none, S::JustOutsideRight, false)}
        << 0;
    QTest::newRow("right button") << QList<Step>{press(R, R, S::Inside, false), move(R, S::Inside, false),
                                                 release(R, none, S::Inside, false)}
                                  << 0;
    QTest::newRow("middle button") << QList<Step>{press(M, M, S::Inside, false),
                                                  release(M, none, S::Inside, false)}
                                   << 0;
    QTest::newRow("left then right held: moves change nothing, left release opens")
        << QList<Step>{press(L, L, S::Inside, true), press(R, LR, S::Inside, true),
                       move(LR, S::Outside, true), release(L, R, S::Outside, false),
                       release(R, none, S::Outside, false)}
        << 1;
    QTest::newRow("off the link, then both held back on it")
        << QList<Step>{press(L, L, S::Inside, true),    move(L, S::Outside, false),
                       press(R, LR, S::Outside, false), move(LR, S::Inside, false),
                       release(L, R, S::Inside, false), release(R, none, S::Inside, false)}
        << 0;
}

void AboutDialogTest::link()
{
    QFETCH(QList<Step>, steps);
    QFETCH(int, opens);
    TestSeams seams;
    OwnerWindow owner;
    AboutDialog form(&owner.window);
    QList<bool> borderWhenOpened;
    toolkit::setOpenAddressHandler([&](const QString &address) {
        seams.opened.append(address);
        borderWhenOpened.append(supportLink(&form)->isOutlined());
    });
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    for (int i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        const QPoint at = pointOf(supportLink(&form), step.where);
        QMouseEvent event(step.type, at, supportLink(&form)->mapToGlobal(at), step.button, step.buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(supportLink(&form), &event);
        QVERIFY2(supportLink(&form)->isOutlined() == step.borderAfter, qPrintable(u"step %1"_s.arg(i)));
    }
    QCOMPARE(seams.opened, QStringList(opens, toolkit::loadText(1000)));
    QCOMPARE(borderWhenOpened, QList<bool>(opens, false));
    QVERIFY(form.isVisible());
}

void AboutDialogTest::linkInsideItsFrame_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QString>("address"); // null: the build's own
    const QString longAddress =
        u"https://www.velmora.example/tessaly/support/questions-and-answers/getting-started/"_s;
    for (double dpi : {96.0, 120.0, 144.0, 192.0}) {
        QTest::newRow(qPrintable(u"%1 dpi"_s.arg(dpi))) << dpi << QString();
        QTest::newRow(qPrintable(u"%1 dpi, a long address"_s.arg(dpi))) << dpi << longAddress;
    }
}

// Armed or not, the link lies wholly inside the frame's border at every screen density; an address too
// long for it is shortened in the middle, and the link still opens the whole address.
void AboutDialogTest::linkInsideItsFrame()
{
    QFETCH(double, dpi);
    QFETCH(QString, address);
    TestSeams seams;
    toolkit::setLogicalDpiForTesting(dpi, dpi);
    toolkit::setTextForTesting(1000, address);
    address = toolkit::loadText(1000);
    OwnerWindow owner;
    AboutDialog form(&owner.window);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *frame = child<QFrame>(&form, u"frame"_s);
    toolkit::MouseLabel *link = supportLink(&form);
    for (bool armed : {false, true}) {
        link->setOutlined(armed);
        QVERIFY2(frame->contentsRect().contains(link->geometry()),
                 qPrintable(u"link %1 px wide at %2, inside of the frame %3 px"_s.arg(link->width())
                                .arg(link->x())
                                .arg(frame->contentsRect().width())));
    }
    link->setOutlined(false);
    QVERIFY(qAbs(link->geometry().center().x() - frame->width() / 2) <= 1);
    const QString shown = link->text();
    QVERIFY2(shown == address || (shown.contains(u'…') && shown.startsWith(u"https://www."_s)),
             qPrintable(shown));
    QVERIFY(link->fontMetrics().horizontalAdvance(shown) <= link->contentsRect().width());
    const QPoint at = link->rect().center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, link->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(link, &event);
    }
    QCOMPARE(seams.opened, QStringList{address});
}

void AboutDialogTest::screenshot()
{
    SKIP_UNLESS_PICTURES_WANTED();
    TestSeams seams;
    OwnerWindow owner;
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(u":/icons/tessaly-%1.png"_s.arg(size), QSize(size, size));
    owner.window.setWindowIcon(icon);
    AboutDialog form(&owner.window);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    saveShot(&form, u"aboutdialog"_s);
    const QPoint at = supportLink(&form)->rect().center();
    QMouseEvent down(QEvent::MouseButtonPress, at, supportLink(&form)->mapToGlobal(at), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(supportLink(&form), &down);
    saveShot(&form, u"aboutdialog-armed"_s);
}

QObject *makeAboutDialogTest()
{
    return new AboutDialogTest;
}

#include "aboutdialog_test.moc"
