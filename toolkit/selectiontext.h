// What Copy, Cut and a drag of a box's selection carry: plain text only, every character as the box
// holds it, line ends as this platform writes them.
#pragma once

#include <QPlainTextEdit>
#include <QString>

class QMimeData;
class QTextCursor;

namespace toolkit {

// Line breaks of a box's text, in any of the forms a text document keeps them, as this platform writes
// them: CR LF on Windows, LF elsewhere.
QString withPlatformLineEnds(const QString &text);

// The clipboard or drag data for a selection of a text document, or for text a view holds itself.
QMimeData *mimeDataFromSelection(const QTextCursor &selection);
QMimeData *mimeDataFromText(const QString &text);

// A multi-line text box whose Copy, Cut and drags carry the plain text of the selection only.
class TextBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData *createMimeDataFromSelection() const override;
};

} // namespace toolkit
