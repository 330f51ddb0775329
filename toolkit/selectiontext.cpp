#include "toolkit/selectiontext.h"

#include <QMimeData>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace toolkit {

QString withPlatformLineEnds(const QString &text)
{
#ifdef Q_OS_WIN
    const QString lineEnd = u"\r\n"_s;
#else
    const QString lineEnd = u"\n"_s;
#endif
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            result += lineEnd;
            ++i;
        } else if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            result += lineEnd;
        } else {
            result += c;
        }
    }
    return result;
}

QMimeData *mimeDataFromText(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(withPlatformLineEnds(text));
    return data;
}

QMimeData *mimeDataFromSelection(const QTextCursor &selection)
{
    // selectedText() keeps every character of the document (no-break spaces included); the document's
    // own export turns them into blanks and adds rich formats a spreadsheet might take instead.
    return mimeDataFromText(selection.selectedText());
}

QMimeData *TextBox::createMimeDataFromSelection() const
{
    return mimeDataFromSelection(textCursor());
}

} // namespace toolkit
