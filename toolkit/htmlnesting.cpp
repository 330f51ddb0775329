#include "toolkit/htmlnesting.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace toolkit {

namespace {

enum class Kind
{
    Other,
    Table,
    Section,
    Row,
    Cell,
    HeaderCell,
    Caption,
    List,
    ListTerm,
    Body,
    Head,
    Paragraph,
    ListItem,
    Empty
};

Kind kindOf(const QString &tag)
{
    struct Entry
    {
        QLatin1StringView tag;
        Kind kind;
    };
    static const Entry table[] = {
        {"table"_L1, Kind::Table},   {"thead"_L1, Kind::Section},   {"tbody"_L1, Kind::Section},
        {"tfoot"_L1, Kind::Section}, {"tr"_L1, Kind::Row},          {"td"_L1, Kind::Cell},
        {"th"_L1, Kind::HeaderCell}, {"caption"_L1, Kind::Caption}, {"dl"_L1, Kind::List},
        {"dd"_L1, Kind::ListTerm},   {"dt"_L1, Kind::ListTerm},     {"body"_L1, Kind::Body},
        {"qt"_L1, Kind::Body},       {"head"_L1, Kind::Head},       {"p"_L1, Kind::Paragraph},
        {"li"_L1, Kind::ListItem},   {"img"_L1, Kind::Empty},       {"hr"_L1, Kind::Empty},
        {"br"_L1, Kind::Empty},      {"meta"_L1, Kind::Empty},
    };
    for (const Entry &e : table)
        if (tag == e.tag)
            return e.kind;
    return Kind::Other;
}

// Where an element may stand; anywhere else the reader closes open elements until it fits.
bool allowedIn(Kind kind, Kind parent)
{
    switch (kind) {
    case Kind::ListTerm:
        return parent == Kind::List;
    case Kind::Row:
        return parent == Kind::Table || parent == Kind::Section;
    case Kind::Cell:
    case Kind::HeaderCell:
        return parent == Kind::Row;
    case Kind::Section:
    case Kind::Caption:
        return parent == Kind::Table;
    case Kind::Body:
        return parent != Kind::Head;
    default:
        return true;
    }
}

class NestingScan
{
public:
    NestingScan(const QString &html, int maxTables, int maxElements)
        : text(html), len(html.size()), maxTables(maxTables), maxElements(maxElements)
    {
    }

    bool run()
    {
        while (pos < len && within) {
            if (text.at(pos++) == u'<')
                tag();
        }
        return within;
    }

private:
    struct Open
    {
        QString tag;
        Kind kind;
    };

    bool hasPrefix(QChar c, qsizetype ahead = 0) const
    {
        return pos + ahead < len && text.at(pos + ahead) == c;
    }

    void eatSpace()
    {
        while (pos < len && text.at(pos).isSpace() && text.at(pos) != QChar::ParagraphSeparator)
            ++pos;
    }

    // An entity inside a word: numeric ones that name ASCII are decoded as the reader does, any other is
    // kept as written, so two names the reader tells apart are never taken for one.
    QString entity()
    {
        const qsizetype start = pos;
        qsizetype length = 0;
        while (pos < len) {
            const QChar c = text.at(pos++);
            if (c.isSpace() || pos - start > 9) {
                pos = start;
                return u"&"_s;
            }
            if (c == u';')
                break;
            ++length;
        }
        QStringView name = QStringView(text).mid(start, length);
        if (name.size() > 1 && name.at(0) == u'#') {
            QStringView digits = name.mid(1);
            int base = 10;
            if (!digits.isEmpty() && digits.at(0).toLower() == u'x') {
                digits = digits.mid(1);
                base = 16;
            }
            bool ok = false;
            const uint code = digits.toUInt(&ok, base);
            if (ok && code > 0 && code < 0x80)
                return QString(QChar(char16_t(code)));
        }
        return u'&' + QStringView(text).mid(start, pos - start).toString();
    }

    QString word()
    {
        QString result;
        if (hasPrefix(u'"')) {
            ++pos;
            while (pos < len) {
                const QChar c = text.at(pos++);
                if (c == u'"')
                    break;
                result += c == u'&' ? entity() : QString(c);
            }
        } else if (hasPrefix(u'\'')) {
            ++pos;
            while (pos < len) {
                const QChar c = text.at(pos++);
                if (c == u'\'' && text.at(pos - 2) != u'\\')
                    break;
                result += c;
            }
        } else {
            while (pos < len) {
                const QChar c = text.at(pos++);
                if (c == u'>' || (c == u'/' && hasPrefix(u'>')) || c == u'<' || c == u'=' || c.isSpace()) {
                    --pos;
                    break;
                }
                result += c == u'&' ? entity() : QString(c);
            }
        }
        return result;
    }

    void skipAttributes()
    {
        while (pos < len) {
            eatSpace();
            if (hasPrefix(u'>') || hasPrefix(u'/'))
                break;
            if (word().isEmpty())
                break;
            eatSpace();
            if (hasPrefix(u'=')) {
                ++pos;
                eatSpace();
                word();
            }
        }
    }

    void tag()
    {
        eatSpace();
        if (hasPrefix(u'!')) {
            ++pos;
            if (hasPrefix(u'-') && hasPrefix(u'-', 1)) {
                const qsizetype end = text.indexOf("-->"_L1, pos + 2);
                pos = end >= 0 ? end + 3 : len;
            } else {
                skipPast(u'>');
            }
            return;
        }
        if (hasPrefix(u'/')) {
            ++pos;
            const QString name = word().toLower().trimmed();
            skipPast(u'>');
            close(name);
            return;
        }
        const QString name = word().toLower();
        if (pos < len && text.at(pos).isSpace())
            skipAttributes();
        bool closed = false;
        while (pos < len && text.at(pos) != u'>') {
            if (text.at(pos) == u'/')
                closed = true;
            ++pos;
        }
        ++pos;
        // A nameless element is never a parent: the reader hangs what follows on the element above it.
        if (!name.isEmpty())
            open(name, closed);
    }

    void skipPast(QChar end)
    {
        while (pos < len && text.at(pos++) != end) {
        }
    }

    bool hasOpen(Kind kind) const
    {
        for (const Open &o : stack)
            if (o.kind == kind)
                return true;
        return false;
    }

    void open(const QString &name, bool closed)
    {
        const Kind kind = kindOf(name);
        // Cells and rows outside a table get the table (and row) the reader supplies.
        if (kind == Kind::Cell && !hasOpen(Kind::Row)) {
            push(u"table"_s, Kind::Table);
            push(u"tr"_s, Kind::Row);
        } else if (kind == Kind::Row && !hasOpen(Kind::Table)) {
            push(u"table"_s, Kind::Table);
        }
        // A paragraph or item right inside another of its kind ends that one. (The reader also lets a
        // paragraph end inline elements up to an open paragraph; which elements are inline can hang on
        // style sheets, so they are kept open here.)
        if ((kind == Kind::Paragraph || kind == Kind::ListItem) && !stack.isEmpty() &&
            stack.last().kind == kind)
            pop();
        while (!stack.isEmpty() && !allowedIn(kind, stack.last().kind))
            pop();
        if (kind != Kind::Empty && !closed)
            push(name, kind);
    }

    void close(const QString &name)
    {
        for (qsizetype i = stack.size() - 1; i >= 0; --i) {
            if (stack.at(i).tag == name) {
                while (stack.size() > i)
                    pop();
                return;
            }
        }
    }

    void push(const QString &name, Kind kind)
    {
        stack.append({name, kind});
        tables += kind == Kind::Table;
        if (tables > maxTables || stack.size() > maxElements)
            within = false;
    }

    void pop()
    {
        tables -= stack.last().kind == Kind::Table;
        stack.removeLast();
    }

    const QString &text;
    const qsizetype len;
    const int maxTables;
    const int maxElements;
    qsizetype pos = 0;
    QList<Open> stack;
    int tables = 0;
    bool within = true;
};

} // namespace

bool htmlNestingWithin(const QString &html, int maxTables, int maxElements)
{
    return NestingScan(html, maxTables, maxElements).run();
}

} // namespace toolkit
