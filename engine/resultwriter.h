// Deals the shuffled members into group lines, one member per timer tick.
#pragma once

#include "engine/divisionplan.h"
#include "engine/memberlist.h"

#include <QString>

namespace engine {

// Timer interval of a pace, 1 (fastest) to 4; 0 for anything else.
qint32 intervalForSpeed(qint32 displaySpeed);

struct TickResult
{
    QString chunk;
    bool ended = false; // this tick wrote the last member
};

struct ResultWriter
{
    qint16 GroupIndex = 0;
    qint32 NextMember = 1;
    qint16 FilledInGroup = 0;
    qint16 CurrentGroupSize = 0;

    void start(const DivisionPlan &plan);
    TickResult tick(const MemberList &list, const DivisionPlan &plan);
};

} // namespace engine
