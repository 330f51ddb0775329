#include "engine/memberlist.h"

#include <QStringTokenizer>

using namespace Qt::StringLiterals;

namespace engine {

std::optional<QString> parseMembers(QStringView crlfText, MemberList &list)
{
    list.members.clear();
    list.memberCount = 0;
    // Counting goes on past the limit without keeping names, so a huge paste costs no memory.
    for (QStringView piece : QStringTokenizer(crlfText, u"\r\n", Qt::SkipEmptyParts)) {
        if (list.memberCount < maxMembers)
            list.members.append(piece.toString());
        ++list.memberCount;
        if (list.memberCount > maxMembers)
            break;
    }
    if (list.memberCount == 0)
        return u"メンバーを1人以上入力してください。"_s;
    if (list.memberCount > maxMembers)
        return u"入力可能なメンバーの人数は最大%1人です。"_s.arg(maxMembers);
    return std::nullopt;
}

} // namespace engine
