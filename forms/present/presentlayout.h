// The presentation view's fit rule: from the screen, the group sizes and the widest name to one type size and
// the place of every card, header and name.
#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class PresentLayout
{
public:
    // Type sizes in pixels; below minimumPixels names are cut with an ellipsis instead.
    static constexpr int minimumPixels = 12;

    // The name of the list that is widest in the given face.
    static QString widestName(const QStringList &names, const QFont &face);

    // Lays out for the area (logical pixels). One header per card only when there is more than one group.
    void fit(const QSizeF &area, const QList<int> &groupSizes, const QFont &face, const QString &widest);

    int pixelSize() const { return pixels; }
    QFont nameFont() const { return names; }
    QFont headerFont() const { return headers; }
    int groupCount() const { return int(sizes.size()); }
    int groupSize(int group) const { return sizes.at(group); }
    bool hasHeaders() const { return sizes.size() > 1; }
    int gridColumns() const { return columns; }
    int gridRows() const { return rows; }
    int columnsPerCard() const { return nameColumns; }
    int rowsPerCard() const { return nameRows; }
    qreal borderWidth() const { return border; }
    qreal lineHeight() const { return pitch; }

    QRectF cardRect(int group) const;
    QRectF headerRect(int group) const; // empty for a single group
    QRectF nameRect(int group, int index) const;
    // The names of a card whose boxes meet the rectangle: first and one past the last index, column by
    // column.
    QList<std::pair<int, int>> namesMeeting(int group, const QRectF &rect) const;
    // Cards whose rectangles meet the rectangle.
    QList<int> cardsMeeting(const QRectF &rect) const;
    // The text a name is shown with: whole when it fits its box, else cut with an ellipsis.
    QString shownName(const QString &name) const;

    // The header as shown: cut like a name only where the cards are narrower than the smallest type allows.
    QString shownHeader(int group) const;
    static QString headerText(int group) { return QStringLiteral("[%1]").arg(group + 1); }

private:
    QList<int> sizes;
    QSizeF area;
    QFont names;
    QFont headers;
    int pixels = minimumPixels;
    int columns = 1, rows = 1, nameColumns = 1, nameRows = 1;
    qreal margin = 0, gap = 0, padX = 0, padY = 0, pitch = 0, columnGap = 0, border = 1;
    qreal cellWidth = 0, cellHeight = 0, columnWidth = 0;
};
