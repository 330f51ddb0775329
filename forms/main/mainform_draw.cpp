// MainForm's draw: Generate, Stop and the paced writer's tick.
#include "forms/main/mainform.h"

#include "engine/numeric.h"
#include "engine/random.h"
#include "toolkit/appinfo.h"
#include "toolkit/controls.h"
#include "toolkit/editbox.h"
#include "toolkit/messages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

void MainForm::Command1_Click()
{
    if (Command1->isCancel()) {
        Stop();
        return;
    }
    Generate();
}

void MainForm::Stop()
{
    Timer1->setInterval(0);
    Command1->setCancel(false);
    Command1->setText(toolkit::loadText(1010));
}

void MainForm::Generate()
{
    if (const auto warning = engine::parseMembers(toolkit::textAsCrLf(Text1), memberList)) {
        toolkit::showWarning(this, *warning);
        return;
    }
    const qint16 mode = checkedDivideMode();
    const qint16 value = engine::numericValue16(Text2->text());
    const engine::PlanResult result = engine::makePlan(memberList.memberCount, mode, value);
    if (!result.plan) {
        ShowRangeWarning(result.lo, result.hi);
        return;
    }
    plan = *result.plan;

    Command1->setCancel(true);
    Command1->setText(toolkit::loadText(1011));
    engine::shuffleMembers(memberList);
    toolkit::hideCaret(Text3);
    Text3->clear();
    writer.start(plan);
    // With no pace marked (only a damaged settings file does that) the middle pace stands in.
    const qint16 rate = checkedDispRate();
    Timer1->setInterval(engine::intervalForPace(rate > 0 ? rate : 3));
}

void MainForm::ShowRangeWarning(qint32 lo, qint32 hi)
{
    toolkit::showWarning(this, engine::rangeWarningText(Label2->text(), lo, hi));
}

void MainForm::Timer1_Timer()
{
    const engine::TickResult tick = writer.tick(memberList, plan);
    if (tick.ended)
        Stop();
    toolkit::replaceSelection(Text3, tick.chunk);
}

qint16 MainForm::checkedDivideMode() const
{
    for (qint16 i = 0; i <= 2; ++i)
        if (mnuViewDivideMode[i]->isChecked())
            return i;
    return -1;
}

qint16 MainForm::checkedDispRate() const
{
    for (qint16 i = 1; i <= 4; ++i)
        if (mnuViewDispRate[i]->isChecked())
            return i;
    return 0;
}
