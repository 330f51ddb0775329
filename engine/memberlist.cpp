#include "engine/memberlist.h"

#include <QStringTokenizer>

using namespace Qt::StringLiterals;

namespace engine {

std::optional<QString> parseMembers(QStringView crlfText, MemberList &list)
{
    list.Members.clear();
    list.MemberCount = 0;
    // Counting goes on past the limit without keeping names, so a huge paste costs no memory.
    for (QStringView piece : QStringTokenizer(crlfText, u"\r\n", Qt::SkipEmptyParts)) {
        if (list.MemberCount < MaxMembers)
            list.Members.append(piece.toString());
        ++list.MemberCount;
        if (list.MemberCount > MaxMembers)
            break;
    }
    if (list.MemberCount == 0)
        return u"メンバーを1人以上入力してください。"_s;
    if (list.MemberCount > MaxMembers)
        return u"入力可能なメンバーの人数は最大%1人です。"_s.arg(MaxMembers);
    return std::nullopt;
}

} // namespace engine
