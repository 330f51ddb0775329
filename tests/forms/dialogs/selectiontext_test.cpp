// Copy, Cut and drags of a text box: plain text only, every character as the box holds it.
#include "dialogtests.h"

#include "toolkit/selectiontext.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A tab, no-break and ideographic spaces, full-width and combining characters, an emoji.
const QString boxText = u"Ab\u00A0c\t田中\u3000一郎\nx\u0301y 😀\n\nlast"_s;

QString platformForm(QString text)
{
#ifdef Q_OS_WIN
    text.replace(u"\n"_s, u"\r\n"_s);
#endif
    return text;
}

// The box's text with every character as it holds it.
QString heldText(const QPlainTextEdit *box)
{
    return box->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

} // namespace

class SelectionTextTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        window.reset(new QWidget);
        box = new toolkit::TextBox(window.get());
        box->setGeometry(0, 0, 300, 200);
        box->setPlainText(boxText);
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        box->setFocus();
        QApplication::clipboard()->clear();
    }
    void cleanup() { window.reset(); }

    void copyAndCutCarryPlainTextOnly_data();
    void copyAndCutCarryPlainTextOnly();
    void dragCarriesPlainTextOnly();
    void lineEndsAsThisPlatformWritesThem_data();
    void lineEndsAsThisPlatformWritesThem();

private:
    std::unique_ptr<QWidget> window;
    toolkit::TextBox *box = nullptr;
};

void SelectionTextTest::copyAndCutCarryPlainTextOnly_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("left"); // the box's text afterwards
    QTest::newRow("copy") << int(Qt::Key_C) << boxText;
    QTest::newRow("cut") << int(Qt::Key_X) << QString();
}

void SelectionTextTest::copyAndCutCarryPlainTextOnly()
{
    QFETCH(int, key);
    QFETCH(QString, left);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key(key), Qt::ControlModifier);
    const QMimeData *data = QApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->formats(), QStringList{u"text/plain"_s});
    QCOMPARE(data->text(), platformForm(boxText));
    QCOMPARE(heldText(box), left);
}

// Dragging the selection out of the box hands the same plain text to wherever it is dropped.
void SelectionTextTest::dragCarriesPlainTextOnly()
{
    box->selectAll();
    const QRect first = box->cursorRect(QTextCursor(box->document()));
    const QPoint inside = first.center() + QPoint(first.width() + 2, 0);
    QTest::mousePress(box->viewport(), Qt::LeftButton, {}, inside);
    QTest::mouseMove(box->viewport(), inside + QPoint(60, 40));
    // The offscreen platform ends a drag at once; the drag object stays with the box.
    const QList<QDrag *> drags = box->findChildren<QDrag *>();
    QCOMPARE(drags.size(), 1);
    const QStringList formats = drags.first()->mimeData()->formats();
    const QString text = drags.first()->mimeData()->text();
    QCOMPARE(formats, QStringList{u"text/plain"_s});
    QCOMPARE(text, platformForm(boxText));
    QCOMPARE(heldText(box), boxText);
}

void SelectionTextTest::lineEndsAsThisPlatformWritesThem_data()
{
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("carried"); // with LF where the platform's line end stands
    QTest::newRow("paragraph separator") << u"a\u2029b"_s << u"a\nb"_s;
    QTest::newRow("line separator") << u"a\u2028b"_s << u"a\nb"_s;
    QTest::newRow("CR LF") << u"a\r\nb\r\n"_s << u"a\nb\n"_s;
    QTest::newRow("LF") << u"a\nb"_s << u"a\nb"_s;
    QTest::newRow("blank lines kept") << u"a\r\n\r\n\nb"_s << u"a\n\n\nb"_s;
    QTest::newRow("no line end") << u"a\tb\u00A0c"_s << u"a\tb\u00A0c"_s;
}

void SelectionTextTest::lineEndsAsThisPlatformWritesThem()
{
    QFETCH(QString, held);
    QFETCH(QString, carried);
    std::unique_ptr<QMimeData> data(toolkit::mimeDataFromText(held));
    QCOMPARE(data->formats(), QStringList{u"text/plain"_s});
    QCOMPARE(data->text(), platformForm(carried));
}

QObject *makeSelectionTextTest()
{
    return new SelectionTextTest;
}

#include "selectiontext_test.moc"
