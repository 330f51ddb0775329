#include "forms/common/controlroutines.h"

#include "engine/numeric.h"
#include "toolkit/controls.h"
#include "toolkit/editbox.h"
#include "toolkit/screen.h"

#include <QMainWindow>

namespace GroupGeneral {

void SetNumberOnly(QLineEdit *box, bool on)
{
    toolkit::setDigitsOnly(box, on);
}

void SelectAllText(QWidget *box)
{
    toolkit::selectAllText(box);
}

void FitSeparatorLines(const std::array<toolkit::LineControl *, 2> &Line1, const QWidget *client)
{
    const int scaleWidth = toolkit::pixelsToTwipsX(client->width());
    Line1[0]->setEnds(0, Line1[0]->Y1, scaleWidth, Line1[0]->Y1);
    const int y = int(engine::roundHalfEven(double(Line1[0]->Y1) + double(toolkit::twipsPerPixelY())));
    Line1[1]->setEnds(0, y, scaleWidth, y);
}

void PlaceDialog(QWidget *dialog, const QMainWindow *mainForm)
{
    const QRect outer = mainForm->frameGeometry();
    const double mainLeft = toolkit::pixelsToTwipsX(outer.x());
    const double mainTop = toolkit::pixelsToTwipsY(outer.y());
    const double mainWidth = toolkit::pixelsToTwipsX(outer.width());
    const double mainHeight = toolkit::pixelsToTwipsY(outer.height());
    const QWidget *client = mainForm->centralWidget();
    const double scaleHeight = toolkit::pixelsToTwipsY(client ? client->height() : outer.height());
    const double dialogWidth = toolkit::pixelsToTwipsX(dialog->frameGeometry().width());

    const int d = int(engine::roundHalfEven(mainWidth - dialogWidth));
    const int half = d / 2;
    const double left = mainLeft + half;
    const double top = (mainHeight + mainTop) - scaleHeight;
    dialog->move(toolkit::twipsToPixelsX(left), toolkit::twipsToPixelsY(top));
}

} // namespace GroupGeneral
