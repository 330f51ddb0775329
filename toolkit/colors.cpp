#include "toolkit/colors.h"

#include <QPalette>
#include <QWidget>

namespace toolkit {

QColor colorFromColorRef(quint32 value)
{
    return QColor(int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff));
}

quint32 colorRefFromColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return quint32(rgb.red()) | (quint32(rgb.green()) << 8) | (quint32(rgb.blue()) << 16);
}

quint32 foreColor(const QWidget *box)
{
    return colorRefFromColor(box->palette().color(QPalette::Active, QPalette::Text));
}

void setForeColor(QWidget *box, quint32 value)
{
    QPalette palette = box->palette();
    const QColor color = colorFromColorRef(value);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Text, color);
    box->setPalette(palette);
}

} // namespace toolkit
