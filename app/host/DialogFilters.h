#pragma once
#include <QString>

namespace pellora {

// "Name|*.a;*.b|Other|*.c", the filter form the windows' texts use, as the file dialog takes
// it: "Name (*.a *.b);;Other (*.c)".
QString DialogFilters(const QString& filter);

}  // namespace pellora
