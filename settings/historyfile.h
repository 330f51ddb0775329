// The draw history file beside the settings file: drawn rounds and planned blocks, read and saved whole.
#pragma once

#include "engine/repeatavoidance.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace settings {

// The settings file's folder and base name with ".history": Tessaly.ini gives Tessaly.history.
QString historyPathFor(const QString &settingsPath);

enum class HistoryStatus
{
    Missing, // no file: no history yet
    Loaded,
    Damaged, // unreadable or not in the file's form: no history, and the file is left alone
};

struct HistoryRead
{
    HistoryStatus status = HistoryStatus::Missing;
    engine::DrawHistory history;
};

// A file larger than this is not read.
inline constexpr qint64 MaxHistoryFileBytes = 256 * 1024 * 1024;

HistoryRead readHistory(const QString &path);

// UTF-8 text: one group per line, names separated by tabs (backslash, tab, CR and LF escaped as \\, \t, \r
// and \n), an empty line between rounds, the drawn rounds oldest first; then per planned block a line that is
// exactly \p, a line with the group sizes and one with the member names, then its rounds, each after an empty
// line.
QByteArray encodeHistory(const engine::DrawHistory &history);
// nullopt when the bytes are not in that form; beyond the last 200 drawn rounds and 20 blocks nothing is
// kept.
std::optional<engine::DrawHistory> decodeHistory(QByteArrayView bytes);

// Replaces the file atomically; false when it could not be written (the old file then stays as it was).
bool writeHistory(const QString &path, const engine::DrawHistory &history);

// The history file of one run: a file that read as damaged is never overwritten, unless the user chose to
// forget the history, which replaces it.
class HistoryFile
{
public:
    explicit HistoryFile(QString path = {}) : filePath(std::move(path)) {}

    engine::DrawHistory load();
    bool save(const engine::DrawHistory &history);
    bool replace(const engine::DrawHistory &history);

    const QString &path() const { return filePath; }
    HistoryStatus status() const { return loadedStatus; }

private:
    QString filePath;
    HistoryStatus loadedStatus = HistoryStatus::Missing;
};

} // namespace settings
