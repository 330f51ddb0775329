#include "settings/profilefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>
#include <limits>
#include <optional>

namespace settings {

namespace {

#ifdef Q_OS_WIN
constexpr QByteArrayView platformLineBreak = "\r\n";
#else
constexpr QByteArrayView platformLineBreak = "\n";
#endif

constexpr QByteArrayView utf8Bom = "\xEF\xBB\xBF";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// The whole file in memory, or mapped; closing it before a replacement lets the rename succeed everywhere.
class ProfileBytes
{
public:
    enum class Status
    {
        Missing,
        Unreadable,
        Loaded
    };

    explicit ProfileBytes(const QString &path) : m_file(path)
    {
        const QFileInfo info(path);
        if (!info.exists()) {
            m_status = path.isEmpty() ? Status::Unreadable : Status::Missing;
            return;
        }
        // Anything but a regular file (a folder, a pipe, a device) could block or never end.
        if (!info.isFile() || !m_file.open(QIODevice::ReadOnly)) {
            m_status = Status::Unreadable;
            return;
        }
        // Read, not mapped: a map faults when another program shortens the file under it.
        m_copy = m_file.readAll();
        m_bytes = m_copy;
        m_status = Status::Loaded;
    }

    Status status() const { return m_status; }
    QByteArrayView bytes() const { return m_bytes; }

    void close()
    {
        m_bytes = {};
        m_file.close();
        m_copy.clear();
    }

private:
    QFile m_file;
    QByteArray m_copy;
    QByteArrayView m_bytes;
    Status m_status = Status::Missing;
};

struct Span
{
    qsizetype begin = 0;
    qsizetype end = 0;

    qsizetype size() const { return end - begin; }
    QByteArrayView in(QByteArrayView text) const { return text.sliced(begin, size()); }
};

Span trimmed(QByteArrayView text, qsizetype begin, qsizetype end)
{
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return {begin, end};
}

struct Line
{
    qsizetype begin;
    qsizetype end;  // before the line break
    qsizetype next; // after the line break
};

Line lineAt(QByteArrayView text, qsizetype pos)
{
    const char *data = text.data();
    const qsizetype size = text.size();
    qsizetype end = pos;
    while (end < size && !isLineBreak(data[end]))
        ++end;
    qsizetype next = end;
    if (next < size)
        next += (data[next] == '\r' && next + 1 < size && data[next + 1] == '\n') ? 2 : 1;
    return {pos, end, next};
}

enum class LineKind
{
    Ignored,
    Section,
    Entry
};

struct ParsedLine
{
    LineKind kind = LineKind::Ignored;
    Span name;
    Span value; // trimmed, quotes included; for a line without '=', empty at the name's end
    bool hasEquals = false;
};

ParsedLine parseLine(QByteArrayView text, const Line &line)
{
    const Span content = trimmed(text, line.begin, line.end);
    if (content.size() == 0 || text[content.begin] == ';')
        return {};
    const char *data = text.data();
    if (data[content.begin] == '[') {
        const void *close = std::memchr(data + content.begin + 1, ']', size_t(content.size() - 1));
        if (close) {
            const qsizetype closePos = static_cast<const char *>(close) - data;
            return {LineKind::Section, trimmed(text, content.begin + 1, closePos), {}, false};
        }
    }
    const void *equals = std::memchr(data + content.begin, '=', size_t(content.size()));
    if (!equals)
        return {LineKind::Entry, content, {content.end, content.end}, false};
    const qsizetype equalsPos = static_cast<const char *>(equals) - data;
    Span value{equalsPos + 1, content.end};
    while (value.begin < value.end && isBlank(data[value.begin]))
        ++value.begin;
    return {LineKind::Entry, trimmed(text, content.begin, equalsPos), value, true};
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool namesMatch(QByteArrayView raw, QStringView wanted)
{
    if (isAscii(wanted) && isAscii(raw)) {
        if (raw.size() != wanted.size())
            return false;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (asciiLower(raw[i]) != asciiLower(char(wanted[i].unicode())))
                return false;
        }
        return true;
    }
    // Every character takes at most 4 bytes, so a far longer name cannot match; this spares decoding a huge
    // line only to compare it.
    if (raw.size() > 4 * (wanted.size() + 1))
        return false;
    return QStringView(QString::fromUtf8(raw)).compare(wanted, Qt::CaseInsensitive) == 0;
}

qsizetype bomSize(QByteArrayView text)
{
    return text.startsWith(utf8Bom) ? utf8Bom.size() : 0;
}

struct Location
{
    bool sectionFound = false;
    bool keyFound = false;
    ParsedLine entry;
    // Where a new key of the section goes: after the last key line, or after the header.
    qsizetype insertAt = 0;
    bool insertNeedsBreak = false;
};

Location locate(QByteArrayView text, QStringView section, QStringView key)
{
    Location location;
    bool inSection = false;
    const auto anchorAfter = [&location](const Line &line) {
        location.insertAt = line.next;
        location.insertNeedsBreak = line.next == line.end;
    };
    for (qsizetype pos = bomSize(text); pos < text.size();) {
        const Line line = lineAt(text, pos);
        pos = line.next;
        const ParsedLine parsed = parseLine(text, line);
        if (parsed.kind == LineKind::Section) {
            if (inSection)
                break;
            if (namesMatch(parsed.name.in(text), section)) {
                inSection = true;
                location.sectionFound = true;
                anchorAfter(line);
            }
        } else if (inSection && parsed.kind == LineKind::Entry) {
            anchorAfter(line);
            if (namesMatch(parsed.name.in(text), key)) {
                location.keyFound = true;
                location.entry = parsed;
                break;
            }
        }
    }
    return location;
}

Span unquoted(QByteArrayView text, Span value)
{
    if (value.size() >= 2) {
        const char first = text[value.begin];
        if ((first == '"' || first == '\'') && text[value.end - 1] == first)
            return {value.begin + 1, value.end - 1};
    }
    return value;
}

// The raw value of the key, quotes dropped; nullopt when the key is not there.
std::optional<QByteArrayView> findValue(const ProfileBytes &file, QStringView section, QStringView key)
{
    if (file.status() != ProfileBytes::Status::Loaded)
        return std::nullopt;
    const QByteArrayView text = file.bytes();
    const Location location = locate(text, section, key);
    if (!location.keyFound)
        return std::nullopt;
    return unquoted(text, location.entry.value).in(text);
}

qint32 parseInt(QByteArrayView value)
{
    qsizetype i = 0;
    while (i < value.size() && isBlank(value[i]))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 magnitude = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (value[i] - '0');
        if (magnitude >= limit) {
            magnitude = limit;
            break;
        }
    }
    if (negative)
        return qint32(-magnitude);
    return qint32(qMin(magnitude, limit - 1));
}

QByteArrayView lineBreakOf(QByteArrayView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            return "\n";
        if (text[i] == '\r')
            return (i + 1 < text.size() && text[i + 1] == '\n') ? QByteArrayView("\r\n")
                                                                : QByteArrayView("\r");
    }
    return platformLineBreak;
}

bool hasOuterBlanks(QStringView text)
{
    return !text.isEmpty() &&
           (text.front() == u' ' || text.front() == u'\t' || text.back() == u' ' || text.back() == u'\t');
}

bool breaksLines(QStringView text)
{
    return text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar(0));
}

// A name that is not valid UTF-16 would go into the file altered, where no lookup by it could find it again.
bool isWritableSection(QStringView section)
{
    return !breaksLines(section) && !section.contains(u']') && !hasOuterBlanks(section) &&
           section.isValidUtf16();
}

bool isWritableKey(QStringView key)
{
    return !key.isEmpty() && !breaksLines(key) && !key.contains(u'=') && !hasOuterBlanks(key) &&
           key.front() != u';' && key.front() != u'[' && key.isValidUtf16();
}

// The value's bytes on the line, quoted when reading would otherwise drop its outer blanks or quotes.
QByteArray encodedValue(QStringView value)
{
    const QByteArray utf8 = value.toUtf8();
    const bool quotedAlready =
        utf8.size() >= 2 && (utf8.front() == '"' || utf8.front() == '\'') && utf8.back() == utf8.front();
    if (quotedAlready || hasOuterBlanks(value))
        return '"' + utf8 + '"';
    return utf8;
}

bool replaceFile(const QString &path, ProfileBytes &source, qsizetype cutBegin, qsizetype cutEnd,
                 QByteArrayView insertion)
{
    const QByteArrayView text = source.bytes();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const auto put = [&out](QByteArrayView bytes) {
        return bytes.isEmpty() || out.write(bytes.data(), bytes.size()) == bytes.size();
    };
    const bool written = put(text.first(cutBegin)) && put(insertion) && put(text.sliced(cutEnd));
    source.close();
    // An uncommitted QSaveFile removes its temporary file and leaves the old one as it was.
    return written && out.commit();
}

} // namespace

qint32 readProfileInt(const QString &path, QStringView section, QStringView key, qint32 defaultValue)
{
    const ProfileBytes file(path);
    const std::optional<QByteArrayView> value = findValue(file, section, key);
    if (!value || value->isEmpty())
        return defaultValue;
    return parseInt(*value);
}

QString readProfileString(const QString &path, QStringView section, QStringView key,
                          const QString &defaultValue, int bufferSize)
{
    if (bufferSize <= 1)
        return {};
    const qsizetype maxBytes = bufferSize - 1;
    const ProfileBytes file(path);
    const std::optional<QByteArrayView> value = findValue(file, section, key);
    if (!value) {
        const qsizetype nul = defaultValue.indexOf(QChar(0));
        return truncateUtf8(QStringView(defaultValue).first(nul < 0 ? defaultValue.size() : nul), maxBytes);
    }
    QByteArrayView raw = *value;
    if (const void *nul = std::memchr(raw.data(), 0, size_t(raw.size())))
        raw = raw.first(static_cast<const char *>(nul) - raw.data());
    // Decoded text is never shorter in UTF-8 than the bytes it came from, so a few bytes past the limit
    // suffice, and a huge value is not decoded whole.
    raw = raw.first(qMin(raw.size(), maxBytes + 3));
    return truncateUtf8(QString::fromUtf8(raw), maxBytes);
}

bool writeProfileString(const QString &path, QStringView section, QStringView key, const QString &value)
{
    QStringView text = value;
    // The value goes over as a C string would: up to its first NUL.
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
        text = text.first(nul);
    if (!isWritableSection(section) || !isWritableKey(key) || breaksLines(text))
        return false;

    ProfileBytes file(path);
    if (file.status() == ProfileBytes::Status::Unreadable)
        return false;
    const QByteArrayView bytes = file.bytes();
    const QByteArray valueBytes = encodedValue(text);
    const Location location = locate(bytes, section, key);

    if (location.keyFound) {
        const Span old = location.entry.value;
        if (!location.entry.hasEquals)
            return replaceFile(path, file, old.begin, old.end, '=' + valueBytes);
        if (old.in(bytes) == valueBytes)
            return true;
        return replaceFile(path, file, old.begin, old.end, valueBytes);
    }

    const QByteArrayView lineBreak = lineBreakOf(bytes);
    const QByteArray entry = key.toUtf8() + '=' + valueBytes + lineBreak.toByteArray();
    if (location.sectionFound) {
        // A lone CR put just before an LF would join it into one CR LF, and the empty line that the LF ends
        // would be gone; ending the new line as that empty line does keeps both.
        if (lineBreak == "\r" && bytes.sliced(location.insertAt).startsWith('\n'))
            return replaceFile(path, file, location.insertAt, location.insertAt, entry.chopped(1) + '\n');
        const QByteArray insertion = location.insertNeedsBreak ? lineBreak.toByteArray() + entry : entry;
        return replaceFile(path, file, location.insertAt, location.insertAt, insertion);
    }
    QByteArray insertion;
    if (bytes.size() > bomSize(bytes) && !isLineBreak(bytes.back()))
        insertion += lineBreak.toByteArray();
    insertion += '[' + section.toUtf8() + ']' + lineBreak.toByteArray() + entry;
    return replaceFile(path, file, bytes.size(), bytes.size(), insertion);
}

bool writeProfileInt(const QString &path, QStringView section, QStringView key, qint32 value)
{
    return writeProfileString(path, section, key, QString::number(value));
}

QString truncateUtf8(QStringView text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        qsizetype units = 1;
        qsizetype size = 3;
        if (c < 0x80) {
            size = 1;
        } else if (c < 0x800) {
            size = 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            size = 4;
            units = 2;
        }
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += units;
    }
    return text.first(i).toString();
}

} // namespace settings
