// The history as the program holds it: each name once, rounds as indexes into the name table, and the pair
// counts of the member sets in use kept up to date as rounds come and go.
#pragma once

#include "engine/plannerrecord.h"
#include "engine/repeatavoidance.h"
#include "engine/roundplanner.h"

#include <QHash>

#include <memory>
#include <vector>

namespace engine {

class CompactHistory
{
public:
    struct DrawnRound
    {
        QList<int> sizes;          // its groups' sizes in order
        std::vector<qint32> names; // indexes into the name table, the groups one after another
    };
    struct Block
    {
        QList<int> sizes;
        std::vector<qint32> members;             // sorted by name, each once
        std::vector<std::vector<qint32>> rounds; // each the block's groups one after another
        int layer = 1;                           // a round fits while none of its pairs has met this often
    };

    qint32 intern(const QString &name);
    // -1 for a name no round holds.
    qint32 find(const QString &name) const { return index.value(name, -1); }
    const QString &nameAt(qint32 i) const { return names[i]; }
    qint32 nameCount() const { return qint32(names.size()); }
    // Names keep their indexes while this stays the same: only dropUnusedNames renumbers them.
    quint64 nameTable() const { return tableId; }

    const std::vector<DrawnRound> &drawn() const { return drawnRounds; }
    const std::vector<Block> &planned() const { return blocks; }
    // What the planner has spent per member set and plan, kept with the plans it made.
    const QList<PlannerRecord> &plannerRecords() const { return records; }
    void setPlannerRecords(QList<PlannerRecord> kept) { records = std::move(kept); }
    bool isEmpty() const { return drawnRounds.empty() && blocks.empty() && records.isEmpty(); }
    // The serial of the oldest drawn round; each round recorded takes the next one.
    qint64 firstSerial() const { return oldestSerial; }
    qint64 endSerial() const { return oldestSerial + qint64(drawnRounds.size()); }

    // As the file has them, no limit applied: a drawn round appended, a block after any earlier one of the
    // same members and sizes, which it replaces (a block without rounds only removes that one).
    void appendDrawn(DrawnRound round);
    void appendPlanned(Block block);

    // A draw that ran to its end: appended (the last 200 kept) and dropped from the plans that held it.
    void recordDrawn(const QStringList &order, const QList<int> &sizes);
    // The rounds, people indexes into the sorted member set, as the block for these members and sizes, the
    // most recent of the last 20; no rounds removes the block.
    void storePlanned(const QStringList &people, const QList<int> &sizes,
                      const std::vector<SlotRound> &rounds, int layer = 1);
    void dropOldestDrawn();
    void dropOldestPlanned();
    void dropOldestRecord();
    // The newest drawn round forgotten as if it had not been drawn: its pairs no longer counted and the
    // planned rounds its recording took from the plans put back (those of the last round recorded only). A
    // round taken back moves the serials on, so counts made before it are not kept. False with no round.
    bool dropNewestDrawn();

    // Names no round or block holds any longer are dropped from the table (indexes change).
    void dropUnusedNames();

    DrawHistory toPlain() const;
    static CompactHistory fromPlain(const DrawHistory &history);

    // Pair counts over the drawn rounds for this member set (sorted, each once), if they are kept.
    std::shared_ptr<const PairCounts> countsFor(const QStringList &people) const;
    // Keeps counts made over the rounds from firstSerial to endSerial; from now on they follow the rounds.
    void keepCounts(const QStringList &people, qint64 fromSerial, qint64 toSerial,
                    std::shared_ptr<const PairCounts> counts);

private:
    struct Tally
    {
        QStringList people;
        std::shared_ptr<const PairCounts> counts;
    };
    void tallyRound(const DrawnRound &round, int by);

    static quint64 newTableId();

    QStringList names;
    QHash<QString, qint32> index;
    quint64 tableId = newTableId();
    std::vector<DrawnRound> drawnRounds;
    std::vector<Block> blocks;
    std::vector<Block> takenByNewest; // the planned rounds the newest drawn round took, per block
    QList<PlannerRecord> records;
    qint64 oldestSerial = 0;
    std::vector<Tally> tallies; // the most recently kept last
};

// Counts of a member set over the drawn rounds, the newest first; incomplete when the budget ran out.
struct CountedPairs
{
    std::shared_ptr<const PairCounts> counts;
    bool complete = false;
    bool cancelled = false;
};
CountedPairs countPairs(const QStringList &people, const CompactHistory &history, const SearchBudget &budget);

// Generate's choice on the compact history; counts are the member set's kept counts, or null to count
// them within the budget (then handed back in counted when complete).
AvoidingDraw drawAvoidingRepeats(const QStringList &members, const QList<int> &sizes,
                                 const CompactHistory &history, std::shared_ptr<const PairCounts> counts,
                                 quint64 seed, const SearchBudget &budget, CountedPairs *counted = nullptr);

// The planner run round by round: each longer schedule is handed over as soon as it is found, so that a
// cancelled planner has lost only the round it was working on. The first hand-over carries the counts.
struct PlanStep
{
    QStringList people;
    QList<int> sizes;
    std::vector<SlotRound> rounds;
    std::shared_ptr<const PairCounts> counts;
    int layer = 1; // of the rounds, as PlannerStats has it
    // With a week planned: its round for those present (indexes into presentPeople, sorted), planned
    // together with the rounds above, which are then the later weeks'.
    QStringList presentPeople = {};
    QList<int> presentSizes = {};
    SlotRound week = {};
};
// This week's members when they are not the members planned for (some absent, some new): their round is
// planned together with the later rounds of the members, none of them meeting anyone again.
struct PlanWeekOf
{
    QStringList present;
    QList<int> sizes;
};
void planInSteps(const QStringList &members, const QList<int> &sizes, const CompactHistory &history,
                 std::shared_ptr<const PairCounts> counts, quint64 seed, const SearchBudget &budget,
                 const std::function<void(const PlanStep &)> &handOver, const PlanWeekOf *week = nullptr);

// With no class open, the class as the last rounds show it: those present, and whoever was in one of the
// last few rounds of which most are present (another class's rounds are passed over). The present alone
// when they are less than PlanServesShareThousandths of it, or too many to plan a week with.
QStringList recentClassOf(const QStringList &present, const CompactHistory &history);

} // namespace engine
