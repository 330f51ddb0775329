// The help viewer and the help file: topics opened, links kept inside the file, a missing file survived.
#include "dialogtests.h"

#include "toolkit/appinfo.h"
#include "toolkit/helpviewer.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

QTextBrowser *browser()
{
    QWidget *viewer = toolkit::helpViewer();
    return viewer ? viewer->findChild<QTextBrowser *>() : nullptr;
}

struct Links
{
    QStringList anchors;
    QStringList hrefs;
};

Links linksOf(const QTextDocument *document)
{
    Links links;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            links.anchors += format.anchorNames();
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                links.hrefs += format.anchorHref();
        }
    }
    return links;
}

} // namespace

class HelpViewerTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { toolkit::setHelpFilePath(QStringLiteral(TESSALY_HELP_SOURCE)); }
    void cleanup() { toolkit::closeHelp(); }

    void opensAtItsTopics_data();
    void opensAtItsTopics();
    void oneViewerReused();
    void helpFileHoldsEveryTopic();
    void linksStayInsideTheFile_data();
    void linksStayInsideTheFile();
    void missingFileShowsAnEmptyViewer();
    void emptyPathMeansBesideTheProgram();
    void usableOverAModalDialog();
    void closeHelpEndsTheViewer();
    void screenshot();
};

void HelpViewerTest::opensAtItsTopics_data()
{
    QTest::addColumn<int>("asked"); // 0: the list of topics
    QTest::addColumn<int>("shown");
    QTest::newRow("list of topics") << 0 << 0;
    QTest::newRow("main window") << 3 << 3;
    QTest::newRow("sequential numbers dialog") << 5 << 5;
    QTest::newRow("a topic the file lacks") << 42 << 0;
}

void HelpViewerTest::opensAtItsTopics()
{
    QFETCH(int, asked);
    QFETCH(int, shown);
    QCOMPARE(toolkit::currentHelpTopic(), -1);
    if (asked == 0)
        toolkit::showHelpTopics(nullptr);
    else
        toolkit::showHelpTopic(nullptr, asked);
    QVERIFY(toolkit::helpViewer());
    QCOMPARE(toolkit::helpViewer()->objectName(), u"HelpViewer"_s);
    QVERIFY(toolkit::helpViewer()->isVisible());
    QCOMPARE(toolkit::currentHelpTopic(), shown);
}

void HelpViewerTest::oneViewerReused()
{
    toolkit::showHelpTopics(nullptr);
    QPointer<QWidget> first = toolkit::helpViewer();
    toolkit::showHelpTopic(nullptr, 3);
    toolkit::showHelpTopic(nullptr, 5);
    QCOMPARE(toolkit::helpViewer(), first.data());
    QCOMPARE(toolkit::currentHelpTopic(), 5);
    int viewers = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        viewers += w->objectName() == u"HelpViewer"_s;
    QCOMPARE(viewers, 1);
}

void HelpViewerTest::helpFileHoldsEveryTopic()
{
    toolkit::showHelpTopics(nullptr);
    QVERIFY(browser());
    const Links links = linksOf(browser()->document());
    QVERIFY(links.anchors.contains(u"contents"_s));
    for (int topic = 1; topic <= 8; ++topic)
        QVERIFY2(links.anchors.contains(u"topic%1"_s.arg(topic)), qPrintable(QString::number(topic)));
    QVERIFY(!links.hrefs.isEmpty());
    for (const QString &href : links.hrefs) {
        QVERIFY2(href.startsWith(u'#'), qPrintable(href));
        QVERIFY2(links.anchors.contains(href.mid(1)), qPrintable(href));
    }
    const QString text = browser()->toPlainText();
    for (const QString &word : {u"グループ数"_s, u"最小人数"_s, u"最大人数"_s, u"特急"_s, u"急行"_s,
                                u"快速"_s, u"各停"_s, u"連続番号"_s, u"ゼロ・パディング"_s})
        QVERIFY2(text.contains(word), qPrintable(word));
}

void HelpViewerTest::linksStayInsideTheFile_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("topicAfter");
    QTest::newRow("topic inside the file") << u"#topic4"_s << 4;
    QTest::newRow("back to the list of topics") << u"#contents"_s << 0;
    QTest::newRow("web page") << u"https://www.example.com/"_s << 3;
    QTest::newRow("local file") << u"file:///etc/hostname"_s << 3;
    QTest::newRow("another file's topic") << u"other.hlp#topic2"_s << 3;
    QTest::newRow("mail") << u"mailto:someone@example.com"_s << 3;
}

void HelpViewerTest::linksStayInsideTheFile()
{
    QFETCH(QString, link);
    QFETCH(int, topicAfter);
    TestSeams seams;
    toolkit::showHelpTopic(nullptr, 3);
    const QString before = browser()->toHtml();
    emit browser()->anchorClicked(QUrl(link));
    QCOMPARE(toolkit::currentHelpTopic(), topicAfter);
    QCOMPARE(browser()->toHtml(), before);
    QVERIFY(browser()->source().isEmpty());
    QVERIFY(seams.opened.isEmpty());
}

void HelpViewerTest::missingFileShowsAnEmptyViewer()
{
    const QString missing = u"/nonexistent-folder/Tessaly.hlp"_s;
    toolkit::setHelpFilePath(missing);
    TestSeams seams;
    toolkit::showHelpTopics(nullptr);
    toolkit::showHelpTopic(nullptr, 3);
    QVERIFY(toolkit::helpViewer()->isVisible());
    QCOMPARE(toolkit::currentHelpTopic(), -1);
    QVERIFY(browser()->toPlainText().contains(missing));
    emit browser()->anchorClicked(QUrl(u"#topic5"_s));
    QCOMPARE(toolkit::currentHelpTopic(), -1);
    QVERIFY(seams.warnings.isEmpty());

    toolkit::setHelpFilePath(QStringLiteral(TESSALY_HELP_SOURCE));
    toolkit::showHelpTopic(nullptr, 5);
    QCOMPARE(toolkit::currentHelpTopic(), 5);
}

void HelpViewerTest::emptyPathMeansBesideTheProgram()
{
    TestSeams seams;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath(u"Tessaly.hlp"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        u"<p><a name=\"contents\">目次</a></p><p><a name=\"topic3\">beside the program</a></p>"_s.toUtf8());
    file.close();
    toolkit::setAppLocationForTesting(folder.path(), u"Renamed"_s);
    toolkit::setHelpFilePath(QString());
    toolkit::showHelpTopic(nullptr, 3);
    QCOMPARE(toolkit::currentHelpTopic(), 3);
    QVERIFY(browser()->toPlainText().contains(u"beside the program"_s));
}

// A modal dialog blocks input to other windows; the viewer opened from it still takes keys.
void HelpViewerTest::usableOverAModalDialog()
{
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    toolkit::showHelpTopics(&dialog);
    QWidget *viewer = toolkit::helpViewer();
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    browser()->setFocus();
    QScrollBar *bar = browser()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(0);
    QTest::keyClick(viewer->windowHandle(), Qt::Key_End);
    QTRY_VERIFY(bar->value() > 0);

    dialog.hide();
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->windowHandle()->transientParent(), nullptr);
}

void HelpViewerTest::closeHelpEndsTheViewer()
{
    toolkit::showHelpTopic(nullptr, 3);
    QPointer<QWidget> viewer = toolkit::helpViewer();
    toolkit::closeHelp();
    QVERIFY(!viewer);
    QCOMPARE(toolkit::currentHelpTopic(), -1);
    toolkit::closeHelp();
}

void HelpViewerTest::screenshot()
{
    toolkit::showHelpTopic(nullptr, 4);
    QVERIFY(QTest::qWaitForWindowExposed(toolkit::helpViewer()));
    saveShot(toolkit::helpViewer(), u"helpviewer-topic4"_s);
    toolkit::showHelpTopics(nullptr);
    saveShot(toolkit::helpViewer(), u"helpviewer-contents"_s);
}

QObject *makeHelpViewerTest()
{
    return new HelpViewerTest;
}

#include "helpviewer_test.moc"
