// The program's string table: texts looked up by number.
#pragma once

#include <QString>

namespace resources {

enum TextNumber : int
{
    SupportPageText = 1000,
    GenerateText = 1010,
    StopText = 1011,
};

// An empty text for a number the table does not hold.
QString textByNumber(int number);

} // namespace resources
