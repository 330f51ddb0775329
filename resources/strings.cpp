#include "resources/strings.h"

#include "resources/version.h"

using namespace Qt::StringLiterals;

namespace resources {

QString textByNumber(int number)
{
    switch (number) {
    case SupportPageText:
        return QString::fromUtf8(version::SupportUrl);
    case GenerateText:
        return u"生成(&C)"_s;
    case StopText:
        return u"中止(&C)"_s;
    default:
        return {};
    }
}

} // namespace resources
