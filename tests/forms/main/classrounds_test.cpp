// The rounds of a class in the main window: every draw to its end kept in the class, the next draw avoiding
// the class's own rounds (the history file untouched), absentees out of plan and rounds, forgetting and
// taking back per class, これまでの組み合わせ, and the items held during a draw.
#include "forms/classes/classdialogs.h"
#include "forms/common/drawrun.h"
#include "forms/main/classsession.h"
#include "forms/main/mainwindow.h"
#include "forms/main/repeatavoider.h"
#include "settings/classfile.h"
#include "settings/historyfile.h"
#include "tests/forms/main/classdata.h"
#include "tests/forms/mainwindowfixture.h"
#include "tests/support/seams.h"
#include "toolkit/editbox.h"
#include "toolkit/messages.h"

#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// With a divide condition of its own, so that the settings file's plays no part.
settings::ClassData classOf(const QString &name, const QStringList &members)
{
    settings::ClassData data = tests::classOf(name, members);
    data.divide = settings::ClassDivide{0, 2, {}};
    return data;
}

settings::ClassRound roundOf(const QDateTime &at, QList<QStringList> groups)
{
    return {at, std::move(groups), {}};
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// The result text's groups, each sorted, the groups sorted: the partition it shows.
QList<QStringList> groupsIn(const QString &result)
{
    QList<QStringList> groups;
    for (const QString &line : result.split(u"\r\n"_s, Qt::SkipEmptyParts)) {
        QStringList names = line.split(u'\t');
        if (names.front().startsWith(u'['))
            names.removeFirst();
        names.sort();
        groups.append(names);
    }
    std::sort(groups.begin(), groups.end());
    return groups;
}

QList<QStringList> sortedGroups(QList<QStringList> groups)
{
    for (QStringList &group : groups)
        group.sort();
    std::sort(groups.begin(), groups.end());
    return groups;
}

} // namespace

class ClassRoundsWindowTest : public QObject, protected MainWindowFixture
{
    Q_OBJECT

    ClassSession *session() const { return form->session(); }
    QString classPath() const { return dir->filePath(u"3年2組.tessaly"_s); }
    QString historyPath() const { return dir->filePath(u"Tessaly.history"_s); }
    QAction *avoidRepeats() const { return action(u"avoidRepeatsAction"_s); }
    QAction *takeBack() const { return action(u"takeBackRoundAction"_s); }
    QAction *pastRounds() const { return action(u"pastRoundsAction"_s); }
    RepeatAvoider *avoider() const { return child<RepeatAvoider>(form.get(), u"repeatAvoider"_s); }

    void openClass(const settings::ClassData &data)
    {
        QCOMPARE(settings::writeClassFile(classPath(), data), settings::ClassWrite::Written);
        QVERIFY(form->openClassFile(classPath()));
        waitForClass();
    }

    // The class is read on a worker, then its rounds.
    void waitForClass() { QTRY_VERIFY(form->openClass() && avoider()->usesClass() && avoider()->isRead()); }

    settings::ClassData saved()
    {
        // Twice: a change made while a save was in flight goes in the save after it.
        for (int save = 0; save < 2; ++save) {
            session()->saveNow();
            session()->settleForTesting();
        }
        return settings::readClassFile(classPath()).data;
    }

    // The draw to its end, and what it posted on the way (the round kept in the class).
    QString drawToEnd()
    {
        MainWindowFixture::drawToEnd();
        QCoreApplication::processEvents();
        return resultText();
    }

    // Question boxes answered OK or キャンセル from now on, their text kept in asked.
    QString asked;
    void answer(bool ok)
    {
        toolkit::setModalHandler([this, ok](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            QVERIFY(box);
            asked = box->text();
            QCOMPARE(box->defaultButton()->text(), u"キャンセル"_s);
            QTest::mouseClick(child<QPushButton>(box, ok ? u"okButton"_s : u"cancelButton"_s),
                              Qt::LeftButton);
        });
    }

    static QStringList namesOf(int count)
    {
        QStringList names;
        for (int i = 1; i <= count; ++i)
            names << u"生徒%1"_s.arg(i, 2, 10, QLatin1Char('0'));
        return names;
    }

private slots:
    void init() { setUpWindow(); }
    void cleanup() { tearDownWindow(); }

    void everyDrawToItsEndIsARoundOfTheClass()
    {
        openClass(classOf(u"3年2組"_s, namesOf(8)));
        // With the option off as with it on; the history file is never written.
        QVERIFY(!avoidRepeats()->isChecked());
        const QString first = drawToEnd();
        QCOMPARE(form->openClass()->rounds.size(), 1);
        QCOMPARE(sortedGroups(form->openClass()->rounds[0].groups), groupsIn(first));
        QVERIFY(form->openClass()->rounds[0].at.secsTo(QDateTime::currentDateTime()) < 3600);
        avoidRepeats()->trigger();
        const QString second = drawToEnd();
        const settings::ClassData written = saved();
        QCOMPARE(written.rounds.size(), 2);
        QCOMPARE(sortedGroups(written.rounds[1].groups), groupsIn(second));
        // A draw stopped part-way is no round.
        QTest::mouseClick(generateButton(), Qt::LeftButton);
        QTRY_VERIFY(!drawRun()->isAwaiting());
        emit drawTimer()->timeout();
        QTest::mouseClick(generateButton(), Qt::LeftButton);
        QVERIFY(!running());
        QCoreApplication::processEvents();
        QCOMPARE(form->openClass()->rounds.size(), 2);
        QVERIFY(!QFile::exists(historyPath()));
    }

    void theNextDrawKeepsApartWhoMetInTheClassNotInTheHistoryFile()
    {
        // Without the class, the history file would rule out the one round left.
        engine::DrawHistory other;
        other.drawn.append({{{u"A"_s, u"D"_s}, {u"B"_s, u"C"_s}}});
        QVERIFY(settings::writeHistory(historyPath(), other));
        const QByteArray historyBefore = fileBytes(historyPath());
        avoidRepeats()->trigger();
        QTRY_VERIFY(avoider()->isRead());

        settings::ClassData data = classOf(u"3年2組"_s, {u"A"_s, u"B"_s, u"C"_s, u"D"_s});
        const QDateTime week = QDateTime::currentDateTime().addDays(-14);
        data.rounds = {roundOf(week, {{u"A"_s, u"B"_s}, {u"C"_s, u"D"_s}}),
                       roundOf(week.addDays(7), {{u"A"_s, u"C"_s}, {u"B"_s, u"D"_s}})};
        openClass(data);
        for (int draw = 0; draw < 3; ++draw) {
            QCOMPARE(groupsIn(drawToEnd()), (QList<QStringList>{{u"A"_s, u"D"_s}, {u"B"_s, u"C"_s}}));
            // Taken back, the same round is the one left again.
            if (draw < 2) {
                answer(true);
                takeBack()->trigger();
                QCOMPARE(form->openClass()->rounds.size(), 2);
            }
        }
        QCOMPARE(form->openClass()->rounds.size(), 3);
        form->closeClass();
        // Back without the class, the history file's rounds rule again, and the file is as it was.
        QCOMPARE(avoider()->history().drawn().size(), std::size_t(1));
        QCOMPARE(fileBytes(historyPath()), historyBefore);
    }

    void absenteesTakeNoPartInThePlanOrTheRound()
    {
        settings::ClassData data = classOf(u"3年2組"_s, namesOf(9));
        data.absent = {QDate::currentDate(), {u"生徒03"_s}, {}};
        openClass(data);
        avoidRepeats()->trigger();
        for (int draw = 0; draw < 3; ++draw) {
            const QList<QStringList> groups = groupsIn(drawToEnd());
            // 8 present in 2 groups: the plan is for those present.
            QCOMPARE(groups.size(), 2);
            QCOMPARE(groups[0].size() + groups[1].size(), 8);
            const settings::ClassRound &round = form->openClass()->rounds.back();
            for (const QStringList &group : round.groups) {
                QCOMPARE(group.size(), 4);
                QVERIFY(!group.contains(u"生徒03"_s));
            }
        }
        QCOMPARE(form->openClass()->rounds.size(), 3);
    }

    void aWeekWithAbsenteesIsPlannedWithTheClasssLaterRounds()
    {
        // 16 in 4×4 has its plane of five rounds; two absent leave fourteen, whose round the planner plans
        // with the class's four others, and the draw takes it.
        settings::ClassData data = classOf(u"3年2組"_s, namesOf(16));
        data.absent = {QDate::currentDate(), {u"生徒03"_s, u"生徒11"_s}, {}};
        openClass(data);
        divideValueBox()->setText(u"4"_s);
        avoidRepeats()->trigger();
        QStringList present = namesOf(16);
        present.removeAll(u"生徒03"_s);
        present.removeAll(u"生徒11"_s);
        const auto blockOf = [&](const QStringList &members) {
            for (const engine::PlannedBlock &block : avoider()->history().toPlain().planned)
                if (block.members == members)
                    return block;
            return engine::PlannedBlock{};
        };
        QTRY_VERIFY(!avoider()->isPlanning() && blockOf(present).rounds.size() == 1 &&
                    blockOf(namesOf(16)).rounds.size() == 4);
        const engine::Round week = blockOf(present).rounds.front();
        QCOMPARE(groupsIn(drawToEnd()), sortedGroups(week.groups));
    }

    void thePlansAndWhatThePlannerSpentAreKeptInTheClass()
    {
        openClass(classOf(u"3年2組"_s, namesOf(16)));
        divideValueBox()->setText(u"4"_s);
        avoidRepeats()->trigger();
        drawToEnd();
        // 16 in 4×4: the planner reaches the bound and its run is recorded with its plan.
        QTRY_VERIFY(!avoider()->isPlanning() &&
                    form->openClass()->planned.toString().startsWith(u"\\p\n"_s) &&
                    form->openClass()->planned.toString().contains(u"\n\\s\n"_s));
        const settings::ClassData written = saved();
        const engine::CompactHistory history = settings::classHistory(written);
        QCOMPARE(history.drawn().size(), std::size_t(1));
        QCOMPARE(history.planned().size(), std::size_t(1));
        QVERIFY(!history.planned().front().rounds.empty());
        QCOMPARE(history.plannerRecords().size(), 1);
        // Opened again, the class's own plan serves the draw.
        form->closeClass();
        QVERIFY(form->openClassFile(classPath()));
        waitForClass();
        QCOMPARE(avoider()->history().planned().size(), std::size_t(1));
        QCOMPARE(avoider()->history().plannerRecords(), history.plannerRecords());
    }

    void forgettingForgetsThatClassOnly()
    {
        engine::DrawHistory other;
        other.drawn.append({{{u"A"_s, u"D"_s}, {u"B"_s, u"C"_s}}});
        QVERIFY(settings::writeHistory(historyPath(), other));
        const QByteArray historyBefore = fileBytes(historyPath());
        settings::ClassData data = classOf(u"3年2組"_s, {u"A"_s, u"B"_s, u"C"_s, u"D"_s});
        data.rounds = {
            roundOf(QDateTime::currentDateTime().addDays(-7), {{u"A"_s, u"B"_s}, {u"C"_s, u"D"_s}})};
        data.planned = u"\\p\n2\t2\nA\tB\tC\tD\n\nA\tC\nB\tD\n"_s;
        openClass(data);
        QCOMPARE(avoider()->history().planned().size(), std::size_t(1));

        answer(false);
        action(u"forgetHistoryAction"_s)->trigger();
        QCOMPARE(asked, u"3年2組の組み合わせの履歴を消去しますか?"_s);
        QCOMPARE(form->openClass()->rounds.size(), 1);
        answer(true);
        action(u"forgetHistoryAction"_s)->trigger();
        QVERIFY(form->openClass()->rounds.isEmpty());
        QVERIFY(!form->openClass()->hasPlanned());
        QVERIFY(avoider()->history().isEmpty());
        const settings::ClassData written = saved();
        QVERIFY(written.rounds.isEmpty());
        QVERIFY(!written.hasPlanned());
        QCOMPARE(fileBytes(historyPath()), historyBefore);
    }

    void takingBackAsksByTheRoundsTimeAndForgetsIt()
    {
        settings::ClassData data = classOf(u"3年2組"_s, namesOf(6));
        const QDateTime at(QDate(2026, 12, 22), QTime(10, 15));
        data.rounds = {roundOf(at.addDays(-7), {namesOf(6).mid(0, 3), namesOf(6).mid(3)}),
                       roundOf(at, {namesOf(6).mid(1, 3), namesOf(6).mid(4) + namesOf(6).mid(0, 1)})};
        openClass(data);
        // Enabled with the option off too: the class keeps its rounds either way.
        QVERIFY(!avoidRepeats()->isChecked());
        QVERIFY(takeBack()->isEnabled());
        answer(false);
        takeBack()->trigger();
        QCOMPARE(asked, u"12月22日 10:15 の組み合わせを取り消しますか?"_s);
        QCOMPARE(form->openClass()->rounds.size(), 2);
        answer(true);
        takeBack()->trigger();
        QCOMPARE(form->openClass()->rounds.size(), 1);
        QCOMPARE(avoider()->history().drawn().size(), std::size_t(1));
        QCOMPARE(saved().rounds, QList<settings::ClassRound>{data.rounds[0]});
        takeBack()->trigger();
        QVERIFY(form->openClass()->rounds.isEmpty());
        QVERIFY(!takeBack()->isEnabled());
    }

    void pastRoundsListTheClassRoundsNewestFirst()
    {
        QVERIFY(!pastRounds()->isEnabled());
        const QList<QAction *> view = menu(u"viewMenu"_s)->actions();
        QCOMPARE(view.value(view.indexOf(avoidRepeats()) + 1), pastRounds());
        QCOMPARE(pastRounds()->text(), u"これまでの組み合わせ(&O)..."_s);

        settings::ClassData data = classOf(u"3年2組"_s, {u"A"_s, u"B"_s, u"C"_s});
        const QDateTime at(QDate::currentDate(), QTime(10, 15));
        data.rounds = {roundOf(at.addDays(-1), {{u"A"_s, u"B"_s}, {u"C"_s}}),
                       roundOf(at, {{u"A"_s, u"C"_s}, {u"B"_s}})};
        openClass(data);
        QVERIFY(pastRounds()->isEnabled());
        QStringList listed;
        QString shown;
        toolkit::setModalHandler([&](QDialog *dialog) {
            auto *list = child<QListWidget>(dialog, u"roundList"_s);
            for (int row = 0; row < list->count(); ++row)
                listed.append(list->item(row)->text());
            list->setCurrentRow(0);
            shown = child<QPlainTextEdit>(dialog, u"roundText"_s)->toPlainText();
            dialog->reject();
        });
        pastRounds()->trigger();
        QCOMPARE(listed, (QStringList{forms::roundCaption(at), forms::roundCaption(at.addDays(-1))}));
        QCOMPARE(shown, u"[1]\tA\tC\n[2]\tB\n"_s);
        form->closeClass();
        QVERIFY(!pastRounds()->isEnabled());
    }

    void theNewItemsWaitForTheDraw()
    {
        settings::ClassData data = classOf(u"3年2組"_s, namesOf(8));
        data.rounds = {roundOf(QDateTime::currentDateTime(), {namesOf(8).mid(0, 4), namesOf(8).mid(4)})};
        openClass(data);
        avoidRepeats()->trigger();
        QVERIFY(takeBack()->isEnabled() && pastRounds()->isEnabled());
        QTest::mouseClick(generateButton(), Qt::LeftButton);
        QVERIFY(running());
        QVERIFY(!takeBack()->isEnabled() && !pastRounds()->isEnabled());
        QTRY_VERIFY(!drawRun()->isAwaiting());
        QVERIFY(!takeBack()->isEnabled() && !pastRounds()->isEnabled());
        for (int tick = 0; tick < 4096 && running(); ++tick)
            emit drawTimer()->timeout();
        QVERIFY(takeBack()->isEnabled() && pastRounds()->isEnabled());
        QCoreApplication::processEvents();
        QCOMPARE(form->openClass()->rounds.size(), 2);
    }

    void roundsMergedFromACopyChangedElsewhereAreAvoidedToo()
    {
        openClass(classOf(u"3年2組"_s, {u"A"_s, u"B"_s, u"C"_s, u"D"_s}));
        avoidRepeats()->trigger();
        // Another computer drew two rounds, saved later than anything here.
        settings::ClassData theirs = classOf(u"3年2組"_s, {u"A"_s, u"B"_s, u"C"_s, u"D"_s});
        const QDateTime now = QDateTime::currentDateTime();
        theirs.rounds = {roundOf(now.addSecs(-120), {{u"A"_s, u"B"_s}, {u"C"_s, u"D"_s}}),
                         roundOf(now.addSecs(-60), {{u"A"_s, u"C"_s}, {u"B"_s, u"D"_s}})};
        theirs.saved = now.addSecs(3600);
        QCOMPARE(settings::writeClassFile(classPath(), theirs), settings::ClassWrite::Written);
        form->changeClass([](settings::ClassData &data) { data.absent = {QDate::currentDate(), {}, {}}; });
        session()->saveNow();
        session()->settleForTesting();
        QCoreApplication::processEvents();
        QCOMPARE(form->openClass()->rounds.size(), 2);
        QTRY_VERIFY(avoider()->isRead());
        QCOMPARE(groupsIn(drawToEnd()), (QList<QStringList>{{u"A"_s, u"D"_s}, {u"B"_s, u"C"_s}}));
    }
};

QTEST_MAIN(ClassRoundsWindowTest)
#include "classrounds_test.moc"
