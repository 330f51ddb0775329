// A read-only text view for the draw's result: tab-separated cells, each laid out once, so a tick costs the
// same however much text the view already holds.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>
#include <memory>
#include <vector>

class QMimeData;
class QTextLayout;

namespace toolkit {

class ResultView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit ResultView(QWidget *parent = nullptr);
    ~ResultView() override;

    // Text with LF line breaks; CR, U+2028 and U+2029 each break a line too, as they do in a QPlainTextEdit.
    QString toPlainText() const;
    void setPlainText(const QString &text);
    void clear();
    // Replaces the selection (or inserts at the caret) and leaves the caret after the new text.
    void insertText(const QString &text);

    // Positions count characters, a line break as one.
    int characterCount() const { return length; }
    int caretPosition() const { return caret; }
    int anchorPosition() const { return anchor; }
    int selectionStart() const { return qMin(caret, anchor); }
    int selectionEnd() const { return qMax(caret, anchor); }
    bool hasSelection() const { return caret != anchor; }
    QString selectedText() const;
    QString textRange(int from, int to) const;
    // Moves the caret to position; the anchor stays where it is when keepAnchor is set.
    void setCaretPosition(int position, bool keepAnchor = false);
    void setSelection(int anchor, int caret);
    void selectAll();
    void copy() const;

    // The caret is painted this many pixels wide while the view has the focus; 0 hides it.
    int cursorWidth() const { return caretPixels; }
    void setCursorWidth(int width);

    // Where a caret at position would stand, in viewport coordinates, and the fractional x of it.
    QRect caretRect(int position) const;
    qreal caretX(int position) const;
    int positionAt(const QPoint &viewportPoint) const;
    void ensureCaretVisible();

    int lineCount() const;
    QRect lineRect(int line) const; // viewport coordinates, full text width

signals:
    void textInserted(int position, const QString &text);
    void selectionChanged();
    void caretPositionChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    struct Cell;
    struct Line;

    // Layout.
    void layoutCell(Cell &cell, const Line &line) const;
    void placeCells(Line &line, size_t fromCell);
    void measureLine(Line &line) const;
    void buildLine(Line &line, const QString &text) const;
    void relayoutAll();
    void restackFrom(int line);
    void updateScrollBars();
    qint64 nextTabStop(qint64 x) const { return (x / tab64 + 1) * tab64; }
    std::vector<Cell> cellsOf(const Line &line, int from, int to) const;
    int offsetYFor(int topLine) const;

    // Positions.
    int lineOf(int position) const;
    int cellOf(const Line &line, int offset) const;
    qreal cellLeft(const Line &line, const Cell &cell) const; // content x of the cell's left edge
    int topOf(int line) const { return lineTops[size_t(line)]; }
    int lineAtY(int contentY) const;
    QPoint contentOffset() const; // content to viewport

    // Editing.
    void replaceRange(int from, int to, const QString &text);
    void moveCaret(int position, bool keepAnchor, bool remember = true);
    void repaintLines(int first, int last);
    void repaintSelectionChange(int oldStart, int oldEnd);

    // Keyboard and mouse helpers.
    int nextPosition(int position, bool word) const;
    int previousPosition(int position, bool word) const;
    int verticalMove(int position, int lines) const;
    void selectWordAt(int position);
    void selectLineAt(int position);
    QMimeData *selectionMime() const;
    void startDrag();

    // Accessibility.
    void notifyInsert(int position, const QString &text);
    void notifyCaret();
    void notifySelection();

    std::vector<Line> lines;
    std::vector<int> lineStarts; // position of each line's first character
    std::vector<int> lineTops;   // content y of each line, one more entry for the bottom
    int length = 0;
    int caret = 0;
    int anchor = 0;
    qreal rememberedX = -1;
    qint64 widest64 = 0;    // the widest line, 1/64 pixel
    qint64 tab64 = 80 * 64; // tab stop distance, in 1/64 pixel like the text engine's fixed point
    qint64 plainAscent = 0; // metrics of the font itself, which a tab or an empty line has
    qint64 plainDescent = 0;
    qint64 plainLeading = 0;
    int shownOffsetY = 0; // the vertical pixel offset the viewport currently shows
    int caretPixels = 1;

    enum class Drag
    {
        None,
        Select,
        Words,
        Lines,
        Pending
    };
    Drag dragMode = Drag::None;
    int dragOriginStart = 0; // the word or line a double or triple click selected
    int dragOriginEnd = 0;
    QPoint pressPoint;
    QPoint dragPoint; // where the mouse is while a selection is dragged past the edge
    QBasicTimer autoScroll;
    qint64 lastDoubleClick = -1;
    QPoint doubleClickPoint;

    friend class ResultViewAccessible;
};

} // namespace toolkit
