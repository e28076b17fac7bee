#pragma once
// Readable Qt strings in test failures: "text" instead of the bytes of the object.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
