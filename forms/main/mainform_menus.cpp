// MainForm's View, Help and File menus, the divide label's pop-up and Text2's select-on-focus.
#include "forms/main/mainform.h"

#include "forms/about/aboutform.h"
#include "forms/common/controlroutines.h"
#include "forms/common/fontchooser.h"
#include "engine/numeric.h"
#include "toolkit/appinfo.h"
#include "toolkit/colors.h"
#include "toolkit/controls.h"
#include "toolkit/editbox.h"
#include "toolkit/helpviewer.h"
#include "toolkit/screen.h"
#include "toolkit/shell.h"

#include <QAction>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

void MainForm::mnuViewDivideMode_Click(qint16 index)
{
    if (index < 0 || index > 2)
        return;
    for (qint16 j = 0; j <= 2; ++j)
        mnuViewDivideMode[j]->setChecked(j == index);
    Label2->setText(mnuViewDivideMode[index]->text());
    Text2->setAccessibleName(Label2->text().chopped(4));
    if (engine::numericValue(Text2->text()) == 0.0)
        Text2->setText(u"1"_s);
}

void MainForm::mnuViewDispRate_Click(qint16 index)
{
    if (index < 1 || index > 4)
        return;
    for (qint16 j = 1; j <= 4; ++j)
        mnuViewDispRate[j]->setChecked(j == index);
}

void MainForm::mnuViewFont_Click()
{
    quint32 colour = toolkit::foreColor(Text3);
    QFont font = Text3->font();
    GroupGeneral::ChooseDisplayFont(font, colour, this);
    Text3->setFont(font);
    toolkit::fitTabStops(Text3);
    toolkit::setForeColor(Text3, colour);
}

void MainForm::Label2_MouseUp(int button, int x, int y)
{
    const QRect box = toolkit::twipsGeometry(Label2);
    if (x < 0 || x > box.width() || y < 0 || y > box.height() || button != 2)
        return;
    mnuViewDivide->popup(QCursor::pos());
}

void MainForm::Text2_GotFocus()
{
    GroupGeneral::SelectAllText(Text2);
}

void MainForm::mnuHelpHelp_Click()
{
    toolkit::showHelpTopics(this);
}

void MainForm::mnuHelpWebpage_Click()
{
    toolkit::openAddress(this, toolkit::loadText(1000));
}

void MainForm::mnuHelpAbout_Click()
{
    showAboutForm(this);
}

void MainForm::mnuFileExit_Click()
{
    close();
}
