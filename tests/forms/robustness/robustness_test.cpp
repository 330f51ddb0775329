// The window under abuse: a whole fast draw with the user interfering, huge pastes, odd names, bad files.
#include "engine/random.h"
#include "forms/main/application.h"
#include "forms/main/mainform.h"
#include "tests/forms/zerosource.h"
#include "toolkit/appinfo.h"
#include "toolkit/controls.h"
#include "toolkit/editbox.h"
#include "toolkit/messages.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <memory>

using namespace Qt::StringLiterals;

class RobustnessTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<MainForm> form;
    QStringList warnings;

    void openForm()
    {
        form = std::make_unique<MainForm>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    bool running() const { return form->Command1->isCancel(); }

    void writeSettingsFile(const QByteArray &bytes)
    {
        QFile file(dir->filePath(u"Tessaly.ini"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        toolkit::setAppLocationForTesting(dir->path(), u"Tessaly"_s);
        warnings.clear();
        toolkit::setWarningHandler([this](const QString &, const QString &text) { warnings << text; });
    }

    void cleanup()
    {
        form.reset();
        engine::setRandomSource(nullptr);
        toolkit::setWarningHandler({});
        toolkit::setAppLocationForTesting({}, {});
    }

    void fullFastDrawWithTheUserInterfering()
    {
        openForm();
        QString members;
        for (int i = 1; i <= 2048; ++i)
            members += u"m%1\r\n"_s.arg(i, 4, 10, QChar(u'0'));
        toolkit::setTextFromCrLf(form->Text1, members);
        form->mnuViewDispRate[1]->trigger();
        form->mnuViewDivideMode[0]->trigger();
        form->Text2->setText(u"128"_s);

        // Every insertion into the result box is one tick's chunk: it must hold exactly one member.
        QStringList inserted;
        QTextDocument *doc = form->Text3->document();
        connect(doc, &QTextDocument::contentsChange, this, [&](int position, int, int added) {
            // Emptying the box reports its one remaining (empty) paragraph as added; that is no chunk.
            const QString text = doc->toRawText().mid(position, added);
            if (!text.isEmpty())
                inserted << text;
        });
        QTest::mouseClick(form->Command1, Qt::LeftButton);
        QVERIFY(running());
        inserted.clear(); // emptying the box at Generate is not a tick

        QRandomGenerator random(7);
        QElapsedTimer clock;
        clock.start();
        int round = 0;
        while (running() && clock.elapsed() < 300000) {
            QTest::qWait(int(random.bounded(50, 400)));
            switch (round++ % 6) {
            case 0: {
                const QRect area = form->Text3->viewport()->rect();
                QTest::mouseClick(form->Text3->viewport(), Qt::LeftButton, {},
                                  QPoint(random.bounded(area.width()), random.bounded(area.height())));
                break;
            }
            case 1: {
                QTextCursor c = form->Text3->textCursor();
                const int length = doc->characterCount() - 1;
                c.setPosition(length > 0 ? random.bounded(length) : 0);
                c.setPosition(qMin(length, c.position() + 3), QTextCursor::KeepAnchor);
                form->Text3->setTextCursor(c);
                break;
            }
            case 2:
                form->mnuEditClearText[3]->trigger();
                break;
            case 3:
                form->mnuViewDispRate[1 + random.bounded(4)]->trigger();
                break;
            case 4:
                form->mnuViewDivideMode[random.bounded(3)]->trigger();
                break;
            default:
                form->Text3->setFocus();
                QTest::keyClick(form->Text3, Qt::Key_End, Qt::ControlModifier);
                break;
            }
            // The pace chosen during the draw does not touch the running interval.
            if (running())
                QCOMPARE(form->Timer1->interval(), 100);
        }
        QVERIFY2(!running(), "the draw did not end by itself");
        QCOMPARE(form->Command1->text(), u"生成(&C)"_s);
        QCOMPARE(inserted.size(), 2048);
        QSet<QString> seen;
        for (const QString &chunk : inserted) {
            const auto found = QRegularExpression(u"m\\d{4}"_s).globalMatch(chunk);
            QStringList names;
            for (auto it = found; it.hasNext();)
                names << it.next().captured();
            QCOMPARE(names.size(), 1);
            QVERIFY2(!seen.contains(names[0]), qPrintable(names[0]));
            seen.insert(names[0]);
        }
        QCOMPARE(seen.size(), 2048);
    }

    void hugePasteIsRefusedQuickly_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("lineLength");
        QTest::newRow("200,000 lines") << 200000 << 8;
        QTest::newRow("10 MB in 2100 lines") << 2100 << 5000;
    }

    void hugePasteIsRefusedQuickly()
    {
        QFETCH(int, lines);
        QFETCH(int, lineLength);
        openForm();
        QString text;
        text.reserve(qsizetype(lines) * (lineLength + 2));
        const QString line = QString(lineLength, u'名');
        for (int i = 0; i < lines; ++i)
            text += line + u"\r\n"_s;
        toolkit::setTextFromCrLf(form->Text1, text);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(form->Command1, Qt::LeftButton);
        const qint64 took = clock.elapsed();
        QCOMPARE(warnings, QStringList{u"入力可能なメンバーの人数は最大2048人です。"_s});
        QVERIFY2(took < 1000, qPrintable(u"%1 ms"_s.arg(took)));
        QVERIFY(!running());
        // Still responsive: a timer set now fires on time.
        bool fired = false;
        QTimer::singleShot(50, this, [&] { fired = true; });
        clock.restart();
        QTRY_VERIFY_WITH_TIMEOUT(fired, 2000);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(u"%1 ms"_s.arg(clock.elapsed())));
    }

    void oddNamesGoThroughUnchanged()
    {
        openForm();
        ZeroSource zero;
        engine::setRandomSource(&zero);
        const QStringList names = {
            u"tab\there"_s,
            u"ctl\u0001\u001f\u007f"_s,
            u"עברית"_s,
            u"العربية"_s,
            u"\U0001F600\U0001F468\u200D\U0001F469\u200D\U0001F467"_s,
            u"e\u0301\u0323"_s,
            u"\u00A0nbsp\u00A0"_s,
            u" "_s,
        };
        toolkit::setTextFromCrLf(form->Text1, names.join(u"\r\n"_s) + u"\r\n"_s);
        QCOMPARE(toolkit::textAsCrLf(form->Text1), names.join(u"\r\n"_s) + u"\r\n"_s);
        form->mnuViewDispRate[1]->trigger();
        form->mnuViewDivideMode[2]->trigger();
        form->Text2->setText(u"1"_s);
        QTest::mouseClick(form->Command1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!running(), 5000);
        // With every fraction 0 each pass rotates the list left by one; ten passes over eight names.
        QString expected;
        for (int k = 0; k < names.size(); ++k)
            expected += u"[%1]\t"_s.arg(k + 1) + names[(k + 10) % names.size()] + u"\r\n"_s;
        QCOMPARE(toolkit::textAsCrLf(form->Text3), expected);
    }

    void damagedSettingsFileOpensWithDefaults_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray garbage(65536, '\0');
        QRandomGenerator random(99);
        for (char &c : garbage)
            c = char(random.bounded(256));
        QTest::newRow("garbage") << garbage;
        QTest::newRow("NUL bytes") << QByteArray(100000, '\0');
        QTest::newRow("one 100 MB line") << QByteArray(100 * 1024 * 1024, 'x');
        QTest::newRow("every value out of range")
            << QByteArray("[Window]\nPosX=99999999999\nPosY=-99999999999\nWidth=-5\nHeight=0\nWindowState=9\n"
                          "[Divide]\nMode=-1\nValue=abc\n[DispRate]\nTrain=70000\n"
                          "[DispFont]\nName=\nItalic=x\nSize=-12\nStrikethru=\nUnderline=\nWeight=0\nColor=\n"
                          "[Sequential]\nZeroPadding=2\n");
    }

    void damagedSettingsFileOpensWithDefaults()
    {
        QFETCH(QByteArray, bytes);
        writeSettingsFile(bytes);
        bytes.clear();
        openForm();
        QVERIFY(form->isVisible());
        QVERIFY(form->mnuViewDivideMode[0]->isChecked());
        QCOMPARE(form->Label2->text(), u"グループ数(&G)"_s);
        QVERIFY(form->mnuViewDispRate[3]->isChecked());
        QCOMPARE(form->Text3->font().family(), u"MS UI Gothic"_s);
        QCOMPARE(form->Text3->font().pointSize(), 12);
        QCOMPARE(form->Text3->font().weight(), QFont::Normal);
        QCOMPARE(form->ZeroPadding, 0);
        QCOMPARE(form->windowState(), Qt::WindowNoState);
        // And the window still works.
        toolkit::setTextFromCrLf(form->Text1, u"A\r\nB\r\n"_s);
        QTest::mouseClick(form->Command1, Qt::LeftButton);
        QVERIFY(warnings.isEmpty() || warnings.last().contains(u"グループ数"_s));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tessaly::prepareApplication(app);
    RobustnessTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "robustness_test.moc"
