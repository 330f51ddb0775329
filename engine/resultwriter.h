// Deals the shuffled members into group lines, one member per timer tick.
#pragma once

#include "engine/divisionplan.h"
#include "engine/memberlist.h"

#include <QString>

namespace engine {

// Timer interval of a pace, 1 (fastest) to 4; 0 for anything else.
qint32 intervalForPace(qint32 pace);

struct TickResult
{
    QString chunk;
    bool ended = false; // this tick wrote the last member
};

struct ResultWriter
{
    qint16 groupIndex = 0;
    qint32 nextMember = 0; // index into the member list
    qint16 filledInGroup = 0;
    qint16 currentGroupSize = 0;

    void start(const DivisionPlan &plan);
    TickResult tick(const MemberList &list, const DivisionPlan &plan);
};

} // namespace engine
