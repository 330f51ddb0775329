#include "settings/historyfile.h"

#include "engine/memberlist.h"
#include "settings/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace settings {

namespace {

const QString blockMark = u"\\p"_s;

QString escaped(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        switch (c.unicode()) {
        case u'\\':
            out += u"\\\\";
            break;
        case u'\t':
            out += u"\\t";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\n':
            out += u"\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<QString> unescaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i].unicode()) {
        case u'\\':
            out += u'\\';
            break;
        case u't':
            out += u'\t';
            break;
        case u'r':
            out += u'\r';
            break;
        case u'n':
            out += u'\n';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// Tab-separated names, none empty.
std::optional<QStringList> namesOf(QStringView line)
{
    QStringList names;
    for (const QStringView field : line.split(u'\t')) {
        std::optional<QString> name = unescaped(field);
        if (!name || name->isEmpty())
            return std::nullopt;
        names.append(*name);
    }
    return names;
}

QString lineOf(const QStringList &names)
{
    QStringList fields;
    fields.reserve(names.size());
    for (const QString &name : names)
        fields.append(escaped(name));
    return fields.join(u'\t');
}

std::optional<QList<int>> sizesOf(QStringView line)
{
    QList<int> sizes;
    int total = 0;
    for (const QStringView field : line.split(u'\t')) {
        // Plain decimal digits, no sign, blank or leading zero.
        if (field.isEmpty() || field.size() > 4 || field.front() == u'0' ||
            !std::all_of(field.begin(), field.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        const int size = field.toInt();
        if (size > engine::maxMembers)
            return std::nullopt;
        total += size;
        sizes.append(size);
        if (sizes.size() > engine::maxGroups || total > engine::maxMembers)
            return std::nullopt;
    }
    return sizes;
}

std::optional<engine::Round> roundOf(const QList<QStringView> &lines)
{
    engine::Round round;
    for (const QStringView line : lines) {
        std::optional<QStringList> names = namesOf(line);
        if (!names)
            return std::nullopt;
        round.groups.append(*names);
    }
    return round;
}

// Every member once, in groups of the block's sizes in order.
bool fitsBlock(const engine::Round &round, const engine::PlannedBlock &block, const QSet<QString> &members)
{
    if (round.groups.size() != block.sizes.size())
        return false;
    QSet<QString> seen;
    for (qsizetype g = 0; g < round.groups.size(); ++g) {
        if (round.groups[g].size() != block.sizes[g])
            return false;
        for (const QString &name : round.groups[g]) {
            if (!members.contains(name) || seen.contains(name))
                return false;
            seen.insert(name);
        }
    }
    return true;
}

} // namespace

QString historyPathFor(const QString &settingsPath)
{
    const QFileInfo info(settingsPath);
    return info.dir().filePath(info.completeBaseName() + u".history"_s);
}

QByteArray encodeHistory(const engine::DrawHistory &history)
{
    QStringList paragraphs;
    const auto roundText = [](const engine::Round &round) {
        QStringList lines;
        for (const QStringList &group : round.groups)
            lines.append(lineOf(group));
        return lines.join(u'\n');
    };
    for (const engine::Round &round : history.drawn)
        paragraphs.append(roundText(round));
    for (const engine::PlannedBlock &block : history.planned) {
        if (block.rounds.isEmpty())
            continue;
        QStringList sizes;
        for (const int size : block.sizes)
            sizes.append(QString::number(size));
        paragraphs.append(blockMark + u'\n' + sizes.join(u'\t') + u'\n' + lineOf(block.members));
        for (const engine::Round &round : block.rounds)
            paragraphs.append(roundText(round));
    }
    if (paragraphs.isEmpty())
        return {};
    const QString text = paragraphs.join(u"\n\n") + u'\n';
    // Reading drops one byte order mark at the start; a first name that begins with one keeps it so.
    if (text.startsWith(QChar(0xFEFF)))
        return "\xEF\xBB\xBF" + text.toUtf8();
    return text.toUtf8();
}

std::optional<engine::DrawHistory> decodeHistory(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;

    // Paragraphs of non-empty lines; a CR before a line's LF is what an editor's line ends leave, not a
    // name's.
    QList<QList<QStringView>> paragraphs;
    bool open = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty()) {
            open = false;
            continue;
        }
        if (!open)
            paragraphs.append(QList<QStringView>());
        paragraphs.back().append(line);
        open = true;
    }

    engine::DrawHistory history;
    qsizetype block = -1;
    QSet<QString> blockMembers;
    for (const QList<QStringView> &paragraph : paragraphs) {
        if (paragraph.front() == blockMark) {
            if (paragraph.size() != 3)
                return std::nullopt;
            std::optional<QList<int>> sizes = sizesOf(paragraph[1]);
            std::optional<QStringList> members = namesOf(paragraph[2]);
            if (!sizes || !members)
                return std::nullopt;
            blockMembers = QSet<QString>(members->begin(), members->end());
            qsizetype total = 0;
            for (const int size : *sizes)
                total += size;
            if (blockMembers.size() != members->size() || total != members->size())
                return std::nullopt;
            history.planned.append(engine::PlannedBlock{*sizes, engine::memberSet(*members), {}});
            block = history.planned.size() - 1;
            continue;
        }
        std::optional<engine::Round> round = roundOf(paragraph);
        if (!round)
            return std::nullopt;
        if (block >= 0) {
            if (!fitsBlock(*round, history.planned[block], blockMembers))
                return std::nullopt;
            history.planned[block].rounds.append(*round);
        } else {
            history.drawn.append(*round);
        }
    }

    if (history.drawn.size() > engine::MaxDrawnRounds)
        history.drawn.remove(0, history.drawn.size() - engine::MaxDrawnRounds);
    // A later block for the same members and plan replaces an earlier one.
    engine::DrawHistory kept{history.drawn, {}};
    for (const engine::PlannedBlock &each : history.planned)
        engine::storePlannedRounds(kept, each.members, each.sizes, each.rounds);
    return kept;
}

HistoryRead readHistory(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {path.isEmpty() ? HistoryStatus::Damaged : HistoryStatus::Missing, {}};
    QFile file(path);
    // Anything but a regular file could block or never end.
    if (!info.isFile() || info.size() > MaxHistoryFileBytes || !file.open(QIODevice::ReadOnly))
        return {HistoryStatus::Damaged, {}};
    const QByteArray bytes = file.read(MaxHistoryFileBytes + 1);
    if (bytes.size() > MaxHistoryFileBytes || file.error() != QFileDevice::NoError)
        return {HistoryStatus::Damaged, {}};
    std::optional<engine::DrawHistory> history = decodeHistory(bytes);
    if (!history)
        return {HistoryStatus::Damaged, {}};
    return {HistoryStatus::Loaded, std::move(*history)};
}

bool writeHistory(const QString &path, const engine::DrawHistory &history)
{
    if (path.isEmpty())
        return false;
    // Where the settings go to a folder of the user's own, the first save creates it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return saveFileAtomically(path, encodeHistory(history));
}

engine::DrawHistory HistoryFile::load()
{
    HistoryRead read = readHistory(filePath);
    loadedStatus = read.status;
    return std::move(read.history);
}

bool HistoryFile::save(const engine::DrawHistory &history)
{
    if (loadedStatus == HistoryStatus::Damaged)
        return false;
    return writeHistory(filePath, history);
}

bool HistoryFile::replace(const engine::DrawHistory &history)
{
    if (!writeHistory(filePath, history))
        return false;
    loadedStatus = HistoryStatus::Loaded;
    return true;
}

} // namespace settings
