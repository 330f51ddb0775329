// The member names cut from the member box, and the count checks that refuse a list.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace engine {

inline constexpr qint32 MaxMembers = 2048;
inline constexpr qint32 MaxGroups = 128;

struct MemberList
{
    // Members(k) of the draw, for k from 1 to MemberCount, is Members[k - 1].
    QStringList Members;
    qint32 MemberCount = 0;
};

// Cuts CR LF text into members, skipping empty lines; names stay exactly as typed. Returns the warning
// text when the count is refused.
std::optional<QString> parseMembers(QStringView crlfText, MemberList &list);

} // namespace engine
