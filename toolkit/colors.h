// Colours in the stored 32-bit form (red in the low byte, then green, then blue) and a box's text colour.
#pragma once

#include <QColor>

class QWidget;

namespace toolkit {

QColor colorFromColorRef(quint32 value);
quint32 colorRefFromColor(const QColor &color);

quint32 foreColor(const QWidget *box);
void setForeColor(QWidget *box, quint32 value);

} // namespace toolkit
