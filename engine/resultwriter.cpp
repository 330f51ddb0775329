#include "engine/resultwriter.h"

using namespace Qt::StringLiterals;

namespace engine {

qint32 intervalForPace(qint32 pace)
{
    switch (pace) {
    case 1:
        return 100;
    case 2:
        return 200;
    case 3:
        return 500;
    case 4:
        return 1000;
    default:
        return 0;
    }
}

void ResultWriter::start(const DivisionPlan &plan)
{
    groupIndex = 0;
    nextMember = 0;
    filledInGroup = 0;
    // The short groups come first; with none, the first group is already a full one.
    currentGroupSize = plan.shortGroups > 0 ? qint16(plan.groupSize - 1) : plan.groupSize;
}

TickResult ResultWriter::tick(const MemberList &list, const DivisionPlan &plan)
{
    TickResult result;
    // Only a plan that does not fit the list gets here; end rather than read past it.
    if (nextMember < 0 || nextMember >= list.members.size()) {
        result.ended = true;
        return result;
    }
    if (filledInGroup == 0 && plan.groupCount > 1)
        result.chunk = u"[%1]\t"_s.arg(groupIndex + 1);
    result.chunk += list.members.at(nextMember);
    ++nextMember;
    ++filledInGroup;
    if (filledInGroup == currentGroupSize) {
        filledInGroup = 0;
        result.chunk += u"\r\n"_s;
        ++groupIndex;
        if (groupIndex == plan.shortGroups)
            currentGroupSize = plan.groupSize;
        result.ended = nextMember >= list.memberCount;
    } else {
        result.chunk += u'\t';
    }
    return result;
}

} // namespace engine
