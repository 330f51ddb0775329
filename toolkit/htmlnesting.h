// How deeply a rich-text page nests its elements, judged from its text before Qt builds or lays it out.
#pragma once

#include <QString>

namespace toolkit {

// True when no point of the page lies inside more than maxTables tables or more than maxElements
// elements, counted by the rules Qt's rich-text reader uses to build its tree (implied tables and rows
// included). Where those rules hang on style sheets the count can only come out high, never low.
bool htmlNestingWithin(const QString &html, int maxTables, int maxElements);

} // namespace toolkit
