// The presentation view: the draw full screen for the room, one card per group, following the draw name by
// name.
#pragma once

#include "forms/present/presentlayout.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QStaticText>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPainter;

namespace toolkit {
class ScreenSaverHold;
}

class PresentView : public QWidget
{
    Q_OBJECT
public:
    explicit PresentView(QWidget *parent = nullptr);
    ~PresentView() override;

    // The result's face and colours; takes effect at the next draw or showing.
    void setLook(const QFont &face, const QColor &text, const QColor &background);

    // A draw begins: the type size is chosen now, from the plan and the widest name, and stays for the draw.
    // The interval paces the newest name's highlight.
    void startDraw(const QList<int> &groupSizes, const QString &widestName, int intervalMs);
    // The next name in the order the draw writes them; an empty one keeps its place blank.
    void addName(const QString &name);
    // The draw has ended or was stopped: no card is marked any more.
    void endDraw();
    // A whole result at once, as after a draw (no highlight).
    void showResult(const QList<int> &groupSizes, const QString &widestName, const QStringList &drawn);
    // No groups at all.
    void clearDraw();

    // How long the pointer may rest before it hides, and how long the key hint stays; tests shorten them.
    void setIdleTimes(int pointerIdleMs, int keyHintMs);
    int pointerIdleTime() const { return pointerTimer.interval(); }
    int keyHintTime() const { return hintTimer.interval(); }

    // What the view shows, for the accessibility interface and for tests.
    const PresentLayout &layout() const { return fitted; }
    int namesShown() const { return int(entries.size()); }
    QString nameAt(int group, int index) const;
    int fillingGroup() const;    // the card the next name goes to; -1 when no draw runs
    int highlightedName() const; // the newest name while its highlight lasts, else -1
    int highlightFadeTime() const { return fadeMs; }
    bool keyHintVisible() const;
    bool isScreenSaverHeld() const;
    QString text() const { return accessibleText; }
    int textOffsetOf(int entry) const { return entries.at(entry).offset; }
    int entryAt(const QPointF &point) const;
    QRectF entryRect(int entry) const;

signals:
    void generateOrStopPressed();
    void escapePressed();
    void leavePressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Entry
    {
        QString name;
        QStaticText shown;
        int group = 0;
        int index = 0;
        int offset = 0; // where the name starts in the accessible text
    };

    void refit();
    void prepare(Entry &entry) const;
    void place(const QString &name);
    std::pair<int, int> nextSlot() const;
    qreal highlightStrength() const;
    QRect highlightRect(int entry) const;
    void fadeStep();
    void updateCardFrame(int group);
    void paintCard(QPainter &painter, int group, const QRegion &region);

    PresentLayout fitted;
    QList<int> plan;
    QString widest;
    QList<int> groupStarts; // index of each group's first name in entries
    QList<Entry> entries;
    qreal textTop = 0;
    QString accessibleText;
    QFont face;
    QColor textColour;
    QColor backgroundColour;
    QColor cardColour;
    QColor frameColour;
    QColor accentColour;
    bool drawing = false;
    int fadeMs = 0;
    QElapsedTimer sinceNewest;
    QTimer fadeTimer;
    QTimer pointerTimer;
    QTimer hintTimer;
    QLabel *keyHint = nullptr;
    toolkit::ScreenSaverHold *screenSaver = nullptr;
};
