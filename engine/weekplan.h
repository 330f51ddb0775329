// This week's round for the members present, planned together with later rounds for the whole class: all of
// them repeat-free and clear of the history, so that what a week with absentees or newcomers needs spoils no
// later week.
#pragma once

#include "engine/roundplanner.h"

#include <functional>
#include <optional>

namespace engine {

struct WeekPlan
{
    SlotRound week;               // people present, slot by slot of the week's sizes
    std::vector<SlotRound> later; // the whole class, slot by slot of the class's sizes
};
using WeekHandOver = std::function<void(const WeekPlan &)>;

// A week that may come next: who is present, in what sizes.
struct WeekScenario
{
    std::vector<int> present;
    QList<int> sizes;
};

// people: the class, as indexes 0 to people - 1; present: those here this week (indexes, each once);
// weekSizes and classSizes: the plans for them. history: pairs met at least once do not meet again.
// weekStarts (present people slot by slot, the best first) and laterStart are where the search goes on
// from; a start that does not fit is left out. Of the week's rounds found from the starts, the one after
// which the most of nextWeeks still have a round that repeats nobody is taken. The later rounds grow one at
// a time up to maxLater; handOver gets each longer plan as soon as it holds. Returns the longest found, or
// nothing when no week's round is repeat-free.
std::optional<WeekPlan> planWeek(int people, const std::vector<int> &present, const QList<int> &weekSizes,
                                 const QList<int> &classSizes, const PairCounts &history,
                                 const std::vector<SlotRound> &weekStarts,
                                 const std::vector<SlotRound> &laterStart, int maxLater,
                                 const std::vector<WeekScenario> &nextWeeks, quint64 seed,
                                 const SearchBudget &budget, const WeekHandOver &handOver = {});

// Next weeks as the last ones came: count weeks of the people, each with as many absent (at least one) as one
// of the weeks in absent, in turn, chosen at random, in as many groups.
std::vector<WeekScenario> foreseenWeeks(int people, const std::vector<int> &absent, int groups, int count,
                                        quint64 seed);
inline constexpr int NextWeeksForeseen = 24;

// Above this many people in the class a week is not planned with it: the draw fits the class's plan alone.
inline constexpr int WeekPlanPeopleLimit = 256;

} // namespace engine
