#include "engine/resultwriter.h"

using namespace Qt::StringLiterals;

namespace engine {

qint32 intervalForSpeed(qint32 displaySpeed)
{
    switch (displaySpeed) {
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
    GroupIndex = 0;
    NextMember = 1;
    FilledInGroup = 0;
    CurrentGroupSize = plan.ShortGroups > 0 ? qint16(plan.GroupSize - 1) : plan.GroupSize;
}

TickResult ResultWriter::tick(const MemberList &list, const DivisionPlan &plan)
{
    TickResult result;
    // Only a plan that does not fit the list gets here; end rather than read past it.
    if (NextMember < 1 || NextMember > list.Members.size()) {
        result.ended = true;
        return result;
    }
    if (FilledInGroup == 0 && plan.GroupCount > 1)
        result.chunk = u"[%1]\t"_s.arg(GroupIndex + 1);
    result.chunk += list.Members.at(NextMember - 1);
    ++NextMember;
    ++FilledInGroup;
    if (FilledInGroup == CurrentGroupSize) {
        FilledInGroup = 0;
        result.chunk += u"\r\n"_s;
        ++GroupIndex;
        if (GroupIndex == plan.ShortGroups)
            CurrentGroupSize = plan.GroupSize;
        result.ended = NextMember > list.MemberCount;
    } else {
        result.chunk += u'\t';
    }
    return result;
}

} // namespace engine
