// Draws with a class's rules: a class of 32 over ten weeks with rules drawn from each seed, and 2048 members
// with fifty apart pairs and a balanced column. Each draw as Generate makes it: the rule search with the
// pairs met in the earlier weeks, on this thread, its CPU time measured.
#include "base/cpuclock.h"
#include "engine/divisionplan.h"
#include "engine/repeatavoidance.h"
#include "engine/rules.h"
#include "engine/rulesplanner.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Names are 生徒 and a four-digit number counted from 1, so 生徒0001 stands at index 0. Other code
// here reads the number back with mid(2), which skips the two characters of 生徒: a longer or
// shorter prefix would break it. Odd numbers are 男 and even ones 女, which setKinds relies on too.
QList<engine::RuleMember> classOf(int people)
{
    QList<engine::RuleMember> list;
    for (int i = 0; i < people; ++i) {
        engine::RuleMember m;
        m.name = u"生徒%1"_s.arg(i + 1, 4, 10, QChar(u'0'));
        m.values.insert(u"性別"_s, i % 2 ? u"女"_s : u"男"_s);
        list.append(m);
    }
    return list;
}

// The plan is dereferenced without a check, so the two numbers must be a division makePlan
// accepts, and groups must fit a qint16.
QList<int> sizesOf(int people, int groups)
{
    return engine::groupSizes(*engine::makePlan(people, engine::DivideMode::GroupCount, qint16(groups)).plan);
}

// 4 apart sets of 2 to 3 members, 2 together pairs disjoint from them, 性別 balanced, one role open to all.
engine::RuleSet randomRules(const QList<engine::RuleMember> &list, std::mt19937_64 &random, bool together)
{
    // Shuffled indices into the list; next walks along them, so no member lands in two sets. The
    // sets take at most 4 × 3 + 2 × 2 = 16 members, which the list must have.
    std::vector<int> people(std::size_t(list.size()));
    for (int i = 0; i < int(people.size()); ++i)
        people[std::size_t(i)] = i;
    std::shuffle(people.begin(), people.end(), random);
    std::size_t next = 0;
    engine::RuleSet rules;
    for (int s = 0; s < 4; ++s) {
        QStringList set;
        const int size = 2 + int(random() % 2);
        for (int k = 0; k < size; ++k)
            set.append(list[people[next++]].name);
        rules.apart.append(set);
    }
    for (int s = 0; s < 2; ++s) {
        if (together)
            rules.together.append({list[people[next]].name, list[people[next + 1]].name});
        // Stepped whether or not the pair is added. No random number depends on together either,
        // so a seed gives the same apart sets with and without the pairs, and the two ten-week
        // runs can be compared seed by seed.
        next += 2;
    }
    rules.balance = {u"性別"_s};
    rules.roles = {{u"班長"_s, {}}};
    return rules;
}

// The sets' kinds as the ceiling depends on them: 男 or 女 for each member, apart sets then together pairs, a
// set with both counting against the ceiling (each member meets two of the other value a week).
QString setKinds(const engine::RuleSet &rules)
{
    // Works on classOf's names alone: 生徒0007 gives 7, which is odd, so 男.
    const auto kind = [](const QStringList &set) {
        QString text;
        for (const QString &name : set)
            text += name.mid(2).toInt() % 2 ? u'男' : u'女';
        return text;
    };
    QStringList apart, together;
    for (const QStringList &set : rules.apart)
        apart.append(kind(set));
    for (const QStringList &set : rules.together)
        together.append(kind(set));
    return u"apart %1; together %2"_s.arg(apart.join(u' '),
                                          together.isEmpty() ? u"none"_s : together.join(u' '));
}

// The planner's budget between two weeks (--planner-ms=N); the program gives it
// engine::PlannerCpuNanoseconds.
qint64 plannerCpuNanoseconds = 1'000'000'000;
// Seeds 1 to this many (--seeds=N).
quint64 seedCount = 10;

// Takes a copy, so sorting leaves the caller's values in seed order. With an even count it gives
// the upper of the two middle values: index 5, the sixth smallest, of ten. No values give 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The drawn round out of the plan: the rounds left are the plan of the weeks to come.
void dropDrawn(engine::RulePlan &plan, const QList<QStringList> &groups,
               const QList<engine::RuleMember> &list, const QList<int> &sizes)
{
    // Names are sorted within each group and then the groups among themselves, on both sides, so
    // rounds compare by who sits together and not by the order of seats or groups. With members A
    // to D and sizes 2 and 2, the round 3, 2, 0, 1 reads DC, AB and becomes AB, CD, equal to a
    // draw of BA, CD.
    QList<QStringList> drawn = groups;
    for (QStringList &group : drawn)
        group.sort();
    std::sort(drawn.begin(), drawn.end());
    // A draw that matches no planned round removes nothing, and the plan stays whole.
    std::erase_if(plan.rounds, [&](const engine::SlotRound &round) {
        QList<QStringList> planned;
        // A round holds list indices laid end to end, group after group; at runs on across the
        // groups, so sizes must be the ones the plan was made with.
        int at = 0;
        for (int size : sizes) {
            QStringList group;
            for (int k = 0; k < size; ++k)
                group.append(list[round[std::size_t(at++)]].name);
            group.sort();
            planned.append(group);
        }
        std::sort(planned.begin(), planned.end());
        return planned == drawn;
    });
}

void classOverTenWeeks(bool together)
{
    const QList<engine::RuleMember> list = classOf(32);
    const QList<int> sizes = sizesOf(32, 8);
    std::vector<double> repeatFree, bounds, slowest, planning;
    int weeksKept = 0, weeks = 0, turnsEven = 0, fromPlan = 0, turnsEvenPlanned = 0, atCeiling = 0;
    for (quint64 seed = 1; seed <= seedCount; ++seed) {
        std::mt19937_64 random(seed);
        const engine::RuleSet rules = randomRules(list, random, together);
        // The history of one seed's class: pairs met, role turns and the plan start empty here and
        // carry over from week to week. Declared outside the seed loop, they would leak one
        // class's past into the next.
        engine::PairCounts met(32);
        engine::RoleTurns turns;
        engine::RulePlan plan;
        // Taken while met is still empty, so the ceiling is that of the whole run and not of the
        // weeks left.
        bounds.push_back(engine::rulesRoundBound(list, sizes, rules, met));
        // The first week whose draw has a repeat cost; 0 while there has been none.
        int firstRepeat = 0;
        double longest = 0;
        double planned = 0;
        for (int week = 1; week <= 10; ++week) {
            // The planner between the weeks, as the program runs it after each draw.
            engine::SearchBudget planBudget;
            planBudget.maxCpuNanoseconds = plannerCpuNanoseconds;
            const qint64 planStart = base::threadCpuNanoseconds();
            // The rounds left from last week go in and the new plan replaces them; in week 1 there
            // are none. Turns and met must already hold the earlier weeks. The generator is called
            // once here and once for the draw, so the seeds handed out do not shift with how a
            // search went.
            plan = engine::planScheduleWithRules(list, sizes, rules, turns, met, plan.rounds, -1, random(),
                                                 planBudget);
            // Nanoseconds to milliseconds, summed over the ten weeks; the draw below is timed
            // apart from it, so slowest has no planner time in it.
            planned += double(base::threadCpuNanoseconds() - planStart) / 1e6;

            engine::SearchBudget budget;
            budget.maxCpuNanoseconds = engine::RuleSearchCpuNanoseconds;
            const qint64 before = base::threadCpuNanoseconds();
            const engine::RuleDraw draw =
                engine::drawWithRules(list, sizes, rules, turns, &met, plan, random(), budget);
            longest = std::max(longest, double(base::threadCpuNanoseconds() - before) / 1e6);
            ++weeks;
            fromPlan += draw.fromPlan;
            const QList<QStringList> groups = engine::roundFromOrder(draw.order, sizes).groups;
            // A week counts when the search reports success and the groups, checked again on their
            // own, keep the rules.
            weeksKept += draw.found && engine::groupsKeepRules(groups, list, rules);
            // A together pair meets every week by the rules; it is no repeat.
            if (draw.repeatCost > 0 && firstRepeat == 0)
                firstRepeat = week;
            // Adds this week's pairs for the next week's planner and draw, so it has to follow the
            // draw. A group of 4 gives 6 pairs. The number in the name less 1 is the member's
            // index in the list, which is what met counts by.
            for (const QStringList &group : groups)
                for (int i = 0; i < int(group.size()); ++i)
                    for (int j = i + 1; j < int(group.size()); ++j)
                        met.add(group[i].mid(2).toInt() - 1, group[j].mid(2).toInt() - 1);
            // Turns are kept by role and then by member name; an empty roleOf means the member in
            // that seat holds no role this week.
            for (int i = 0; i < int(draw.order.size()); ++i)
                if (!draw.roleOf[i].isEmpty())
                    ++turns[draw.roleOf[i]][draw.order[i]];
            // The start value, 1048576, lies far above what ten weeks can reach. Members with no
            // turn yet must count, so the loop goes over the whole list and value gives 0 for a
            // name not stored. If eight members have led once and the rest not at all, most is 1
            // and fewest 0, which passes as even.
            int fewest = 1 << 20, most = 0;
            for (const engine::RuleMember &m : list) {
                fewest = std::min(fewest, turns[u"班長"_s].value(m.name));
                most = std::max(most, turns[u"班長"_s].value(m.name));
            }
            turnsEven += most - fewest <= 1;
            turnsEvenPlanned += draw.fromPlan && most - fewest <= 1;
            // Must come before the next planning call, which is given the rounds left: a round
            // just drawn would otherwise go back in as one still to come.
            dropDrawn(plan, groups, list, sizes);
        }
        // A first repeat in week 4 means 3 weeks without one; no repeat at all gives the full 10.
        repeatFree.push_back(firstRepeat == 0 ? 10 : firstRepeat - 1);
        // Both vectors get one entry per seed, so the two back() values belong to the same seed.
        atCeiling += repeatFree.back() >= bounds.back();
        slowest.push_back(longest);
        planning.push_back(planned);
        // The byte array from toUtf8 lives to the end of this statement, so the pointer from
        // constData holds while printf reads it.
        std::printf(
            "  seed %2llu: repeat-free weeks %.0f, ceiling %.0f (%s); planner %.0f ms CPU over the 10 "
            "weeks\n",
            static_cast<unsigned long long>(seed), repeatFree.back(), bounds.back(),
            setKinds(rules).toUtf8().constData(), planned);
    }
    // fromPlan is passed twice on purpose: first as the total for the even planned weeks, then as
    // the count of planned rounds drawn. The arguments must keep the order of the format.
    std::printf(
        "32 in 8 groups, random rules%s, 10 weeks x %llu seeds, with the planner: rules kept %d of %d weeks; "
        "role "
        "turns within one of each other %d of %d weeks (%d of the %d planned ones); planned rounds drawn %d; "
        "repeat-free weeks median "
        "%.0f "
        "(min %.0f), the ceiling median %.0f, %d of %llu seeds at their ceiling; slowest Generate median "
        "%.1f ms CPU (max %.1f); planner "
        "median %.0f ms CPU per seed (max %.0f)\n",
        together ? "" : " without the together pairs", static_cast<unsigned long long>(seedCount), weeksKept,
        weeks, turnsEven, weeks, turnsEvenPlanned, fromPlan, fromPlan, median(repeatFree),
        *std::min_element(repeatFree.begin(), repeatFree.end()), median(bounds), atCeiling,
        static_cast<unsigned long long>(seedCount), median(slowest),
        *std::max_element(slowest.begin(), slowest.end()), median(planning),
        *std::max_element(planning.begin(), planning.end()));
}

void largeClass()
{
    const QList<engine::RuleMember> list = classOf(2048);
    const QList<int> sizes = sizesOf(2048, 128);
    std::vector<double> times;
    int kept = 0;
    // Ten seeds whatever --seeds says; the text printed below names that number too.
    for (quint64 seed = 1; seed <= 10; ++seed) {
        std::mt19937_64 random(seed);
        engine::RuleSet rules;
        rules.balance = {u"性別"_s};
        // The picks are independent, so pairs can share a member, unlike the disjoint sets of
        // randomRules. Braces evaluate from left to right, which keeps the pairs the same for a
        // given seed.
        for (int k = 0; k < 50; ++k)
            rules.apart.append({list[int(random() % 2048)].name, list[int(random() % 2048)].name});
        engine::SearchBudget budget;
        budget.maxCpuNanoseconds = engine::RuleSearchCpuNanoseconds;
        const qint64 before = base::threadCpuNanoseconds();
        // No turns, no met pairs and no plan: each draw stands alone, without a history to avoid.
        const engine::RuleDraw draw =
            engine::drawWithRules(list, sizes, rules, {}, nullptr, random(), budget);
        times.push_back(double(base::threadCpuNanoseconds() - before) / 1e6);
        const QList<QStringList> groups = engine::roundFromOrder(draw.order, sizes).groups;
        kept += draw.found && engine::groupsKeepRules(groups, list, rules);
    }
    // The class size, the seeds and the budget of 1000 ms are written out in the text; changing
    // the values above or RuleSearchCpuNanoseconds means changing them here as well.
    std::printf(
        "2048 in 128 groups, 50 apart pairs and 性別 balanced, 10 seeds: rules kept %d of 10; Generate "
        "median %.1f ms CPU (max %.1f; budget 1000)\n",
        kept, median(times), *std::max_element(times.begin(), times.end()));
}

// The rule sets of the draw tests' table, each drawn from 20 seeds with Generate's 1 s of CPU: found in every
// one, and how long the slowest took.
void testTableCases()
{
    // One member per letter: "CDE" is the set C, D, E. Capital letters only, as lettered names its
    // members.
    const auto names = [](const char *letters) {
        QStringList set;
        for (const char *c = letters; *c; ++c)
            set.append(QString(QChar(u'A' + (*c - 'A'))));
        return set;
    };
    // The first 26 members are A to Z, and later ones get a number to stay distinct: index 26 is
    // A2 and index 31 is F2. A single letter in a rule therefore means one of the first 26.
    const auto lettered = [](int people) {
        QList<engine::RuleMember> list;
        for (int i = 0; i < people; ++i) {
            engine::RuleMember m;
            m.name = QString(QChar(u'A' + i % 26)) + (i >= 26 ? QString::number(i / 26 + 1) : QString());
            m.values.insert(u"性別"_s, i % 2 ? u"女"_s : u"男"_s);
            list.append(m);
        }
        return list;
    };
    // Uses A to N, each in one set, so a case with these rules needs at least 14 members.
    engine::RuleSet classRules;
    classRules.apart = {names("AB"), names("CDE"), names("FGH"), names("IJ")};
    classRules.together = {names("KL"), names("MN")};
    classRules.balance = {u"性別"_s};
    classRules.roles = {{u"班長"_s, {}}};
    // Read the 16 letters as a square with rows ABCD, EFGH, IJKL and MNOP. The rows and the first
    // two columns, AEIM and BFJN, are apart sets, so each of the 4 groups must take one member
    // from each row and one from each of those columns. A, F, K, P is such a group.
    engine::RuleSet latin;
    latin.apart = {names("ABCD"), names("AEIM"), names("EFGH"), names("BFJN"), names("IJKL"), names("MNOP")};
    struct Case
    {
        const char *what;
        int people;
        int groups;
        engine::RuleSet rules;
    };
    // Takes its lists by value and moves them into the rules; roles stay empty.
    const auto only = [](QList<QStringList> apart, QList<QStringList> together, QStringList balance) {
        engine::RuleSet r;
        r.apart = std::move(apart);
        r.together = std::move(together);
        r.balance = std::move(balance);
        return r;
    };
    const std::vector<Case> cases = {
        {"an apart pair, 12 in 3", 12, 3, only({names("AB")}, {}, {})},
        {"three spread over three groups, 9 in 3", 9, 3, only({names("ABC")}, {}, {})},
        {"a together pair, 12 in 4", 12, 4, only({}, {names("AB")}, {})},
        {"a together set filling a group, 12 in 3", 12, 3, only({}, {names("ABCD")}, {})},
        {"a balanced column, 16 in 4", 16, 4, only({}, {}, {u"性別"_s})},
        {"a balanced column, 30 in 8", 30, 8, only({}, {}, {u"性別"_s})},
        {"apart sets only a Latin square keeps, 16 in 4", 16, 4, latin},
        {"a class's rules, 32 in 8", 32, 8, classRules},
        {"a class's rules, 30 in 8", 30, 8, classRules},
    };
    for (const Case &c : cases) {
        const QList<engine::RuleMember> list = lettered(c.people);
        const QList<int> sizes = sizesOf(c.people, c.groups);
        int found = 0;
        double slowest = 0;
        // The seed goes straight to the draw, with no generator between, as the rules here are
        // fixed and not random.
        for (quint64 seed = 1; seed <= 20; ++seed) {
            engine::SearchBudget budget;
            budget.maxCpuNanoseconds = engine::RuleSearchCpuNanoseconds;
            const qint64 before = base::threadCpuNanoseconds();
            const engine::RuleDraw draw =
                engine::drawWithRules(list, sizes, c.rules, {}, nullptr, seed, budget);
            slowest = std::max(slowest, double(base::threadCpuNanoseconds() - before) / 1e6);
            // Counted as in the ten-week run: reported as found and confirmed by checking the
            // groups.
            found += draw.found &&
                     engine::groupsKeepRules(engine::roundFromOrder(draw.order, sizes).groups, list, c.rules);
        }
        std::printf("  %s: found %d of 20, slowest %.1f ms CPU\n", c.what, found, slowest);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Read before the runs, since both settings are globals that classOverTenWeeks uses. The
    // numbers 8 and 13 are the lengths of the two prefixes, "=" included, and must follow any
    // renaming. Milliseconds become nanoseconds, so 500 gives 500,000,000. Other arguments are
    // ignored.
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(u"--seeds="_s))
            seedCount = arg.mid(8).toULongLong();
        else if (arg.startsWith(u"--planner-ms="_s))
            plannerCpuNanoseconds = arg.mid(13).toLongLong() * 1'000'000;
    }
    classOverTenWeeks(true);
    classOverTenWeeks(false);
    largeClass();
    std::printf("The draw tests' rule sets with Generate's budget of 1 s CPU, 20 seeds each:\n");
    testTableCases();
    return 0;
}
