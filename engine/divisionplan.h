// Turning a member count and a divide condition into group sizes, or the range a refusal names.
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace engine {

enum DivideMode : qint16 {
    GroupCountMode = 0,
    MinimumMembersMode = 1,
    MaximumMembersMode = 2,
};

struct DivisionPlan
{
    qint16 GroupCount = 0;
    qint16 GroupSize = 0;
    qint16 ShortGroups = 0; // groups of GroupSize - 1, written first
};

struct PlanResult
{
    std::optional<DivisionPlan> plan;
    qint32 lo = 0; // the range the warning names when plan is empty
    qint32 hi = 0;
};

// A mode outside 0 to 2 is taken as the number of groups.
PlanResult makePlan(qint32 memberCount, qint16 mode, qint16 value);

// The warning built from the divide label's caption, less its access-key suffix.
QString rangeWarningText(const QString &label2Caption, qint32 lo, qint32 hi);

} // namespace engine
