// The draw history file: its text form, the round trip, the damage that makes it count as no history.
#include "settings/historyfile.h"
#include "tests/settings/filehelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

class HistoryFileTest : public ::testing::Test
{
protected:
    QString path() const { return folder.filePath(u"Tessaly.history"_s); }
    QTemporaryDir folder;
};

engine::DrawHistory sample()
{
    engine::DrawHistory history;
    history.drawn.append({{{u"A"_s, u"B"_s}, {u"C"_s, u"D"_s}}});
    history.drawn.append({{{u"A"_s, u"C"_s}, {u"B"_s, u"D"_s}}});
    history.planned.append(
        {{2, 2}, {u"A"_s, u"B"_s, u"C"_s, u"D"_s}, {{{{u"A"_s, u"D"_s}, {u"B"_s, u"C"_s}}}}});
    return history;
}

} // namespace

TEST(HistoryPath, TheSettingsFilesFolderAndBaseName)
{
    EXPECT_EQ(settings::historyPathFor(u"/opt/tessaly/Tessaly.ini"_s), u"/opt/tessaly/Tessaly.history"_s);
    EXPECT_EQ(settings::historyPathFor(u"/home/u/.config/My.App.ini"_s), u"/home/u/.config/My.App.history"_s);
}

TEST(HistoryText, RoundsAreParagraphsAndPlansFollowTheirMark)
{
    EXPECT_EQ(settings::encodeHistory(sample()), QByteArray("A\tB\nC\tD\n\n"
                                                            "A\tC\nB\tD\n\n"
                                                            "\\p\n2\t2\nA\tB\tC\tD\n\n"
                                                            "A\tD\nB\tC\n"));
    EXPECT_EQ(settings::encodeHistory({}), QByteArray());
}

TEST(HistoryText, EveryNameSurvivesTheRoundTrip)
{
    engine::DrawHistory history;
    const QStringList names{u"a\\b"_s,   u"tab\there"_s, u"cr\rlf\n"_s, u"\\p"_s,
                            u" 空白 "_s, u"\\t"_s,       u"Ünï 😀"_s};
    history.drawn.append({{names.mid(0, 4), names.mid(4)}});
    history.planned.append({{3, 4}, engine::memberSet(names), {{{names.mid(4), names.mid(0, 4)}}}});
    const QByteArray text = settings::encodeHistory(history);
    EXPECT_TRUE(text.contains("a\\\\b\ttab\\there\tcr\\rlf\\n\t\\\\p\n"));
    EXPECT_EQ(settings::decodeHistory(text), history);
}

TEST(HistoryText, DamageCountsAsNoHistory)
{
    const char *damaged[] = {
        "A\t\xff\xfe\n",                         // not UTF-8
        "A\\x\tB\n",                             // unknown escape
        "A\tB\\\n",                              // a backslash at the end
        "A\t\tB\n",                              // an empty name
        "\tA\n",                                 // an empty name first
        "\\p\n2\t2\n",                           // a block header without its members
        "\\p\n2\t2\nA\tB\tC\tD\nE\n",            // a header of four lines
        "\\p\n0\t4\nA\tB\tC\tD\n",               // a group of none
        "\\p\n2\tx\nA\tB\tC\tD\n",               // a size that is no number
        "\\p\n+2\t2\nA\tB\tC\tD\n",              // a sign
        "\\p\n02\t2\nA\tB\tC\tD\n",              // a leading zero
        "\\p\n3\t2\nA\tB\tC\tD\n",               // sizes that do not add up
        "\\p\n2\t2\nA\tB\tC\tC\n",               // a member twice
        "\\p\n2\t2\nA\tB\tC\tD\n\nA\tB\tC\nD\n", // a round of other sizes
        "\\p\n2\t2\nA\tB\tC\tD\n\nA\tE\nB\tC\n", // a stranger in a planned round
        "\\p\n2\t2\nA\tB\tC\tD\n\nA\tA\nB\tC\n", // someone twice in a planned round
        "A\tB\n\\p\n",                           // the mark inside a round
    };
    for (const char *text : damaged)
        EXPECT_EQ(settings::decodeHistory(QByteArrayView(text)), std::nullopt) << text;
}

TEST(HistoryText, EditorLineEndsAndBlankRunsAreRead)
{
    const QByteArray crlf = settings::encodeHistory(sample()).replace("\n", "\r\n");
    EXPECT_EQ(settings::decodeHistory(crlf), sample());
    EXPECT_EQ(settings::decodeHistory("\xEF\xBB\xBF"
                                      "A\tB\n\n\n\nC\tD\n")
                  .value()
                  .drawn.size(),
              2);
    EXPECT_EQ(settings::decodeHistory("\n\n"), engine::DrawHistory{});
    // A first name that starts with the mark itself keeps it.
    engine::DrawHistory marked;
    marked.drawn.append({{{QChar(0xFEFF) + u"A"_s, u"B"_s}}});
    EXPECT_EQ(settings::decodeHistory(settings::encodeHistory(marked)), marked);
}

TEST(HistoryText, OnlyTheLastRoundsAndBlocksAreKept)
{
    QByteArray text;
    for (int i = 0; i < engine::MaxDrawnRounds + 10; ++i)
        text += "r" + QByteArray::number(i) + "\tx\n\n";
    for (int i = 0; i < engine::MaxPlannedBlocks + 4; ++i)
        text += "\\p\n1\t1\nb" + QByteArray::number(i) + "\ty\n\nb" + QByteArray::number(i) + "\ny\n\n";
    const std::optional<engine::DrawHistory> history = settings::decodeHistory(text);
    ASSERT_TRUE(history);
    ASSERT_EQ(history->drawn.size(), engine::MaxDrawnRounds);
    EXPECT_EQ(history->drawn.front().groups[0][0], u"r10"_s);
    ASSERT_EQ(history->planned.size(), engine::MaxPlannedBlocks);
    EXPECT_EQ(history->planned.front().members.front(), u"b4"_s);
}

TEST_F(HistoryFileTest, SavedAndReadBack)
{
    settings::HistoryFile file(path());
    EXPECT_EQ(file.load(), engine::DrawHistory{});
    EXPECT_EQ(file.status(), settings::HistoryStatus::Missing);
    ASSERT_TRUE(file.save(sample()));
    settings::HistoryFile again(path());
    EXPECT_EQ(again.load(), sample());
    EXPECT_EQ(again.status(), settings::HistoryStatus::Loaded);
    // Nothing is left beside it.
    EXPECT_EQ(settings::test::entriesOf(folder.path()), QStringList{u"Tessaly.history"_s});
}

TEST_F(HistoryFileTest, ADamagedFileIsKeptUntilTheHistoryIsForgotten)
{
    const QByteArray damaged = "A\t\tB\n";
    ASSERT_TRUE(settings::test::putFile(path(), damaged));
    settings::HistoryFile file(path());
    EXPECT_EQ(file.load(), engine::DrawHistory{});
    EXPECT_EQ(file.status(), settings::HistoryStatus::Damaged);
    EXPECT_FALSE(file.save(sample()));
    EXPECT_EQ(settings::test::fileBytes(path()), damaged);

    ASSERT_TRUE(file.replace({}));
    EXPECT_EQ(settings::test::fileBytes(path()), QByteArray());
    EXPECT_TRUE(file.save(sample()));
    EXPECT_EQ(settings::readHistory(path()).history, sample());
}

TEST_F(HistoryFileTest, WhatCannotBeReadIsDamaged)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"Tessaly.history"_s));
    EXPECT_EQ(settings::readHistory(path()).status, settings::HistoryStatus::Damaged);
    EXPECT_FALSE(settings::writeHistory(path(), sample()));
    EXPECT_EQ(settings::readHistory({}).status, settings::HistoryStatus::Damaged);
    // A missing folder is made; one that is a file cannot be.
    EXPECT_TRUE(settings::writeHistory(folder.filePath(u"made/Tessaly.history"_s), sample()));
    ASSERT_TRUE(settings::test::putFile(folder.filePath(u"plain"_s), "x"));
    EXPECT_FALSE(settings::writeHistory(folder.filePath(u"plain/Tessaly.history"_s), sample()));
}
