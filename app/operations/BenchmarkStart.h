#pragma once
// For the benchmark start modes only (PELLORA_BENCH_VIEW, PELLORA_BENCH_DELETE, ...): the
// entries a run works on are named by their stored paths, selected in the window's entry list
// as a user's clicks would select them, and the program ends as soon as the command is done,
// so that a timer outside measures the whole program and nothing after it.
#include <QAbstractItemView>
#include <QByteArray>
#include <QFile>
#include <QItemSelectionModel>
#include <QSet>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "session/MainController.h"

namespace pellora {

// The paths an environment variable names: the variable's text, or the lines of the file it
// names after an "@".
inline QSet<QString> BenchmarkEntryPaths(const char* variable) {
    const QByteArray value = qgetenv(variable);
    QSet<QString> paths;
    if (!value.startsWith('@')) {
        paths.insert(QString::fromLocal8Bit(value));
        return paths;
    }
    QFile list(QFile::decodeName(value.mid(1)));
    if (!list.open(QIODevice::ReadOnly)) return paths;
    for (const QByteArray& line : list.readAll().split('\n'))
        if (!line.trimmed().isEmpty()) paths.insert(QString::fromUtf8(line.trimmed()));
    return paths;
}

// Selects the rows whose folder + name is one of `paths` (the first of them focused) and
// returns how many there are.
inline int SelectBenchmarkEntries(MainController& c, QAbstractItemView& list, const QSet<QString>& paths) {
    QSet<QString> names;
    for (const QString& path : paths)
        names.insert(path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1));
    const EntryListModel& model = c.Model();
    QItemSelection selection;
    int first = -1, count = 0;
    for (int r = 0; r < model.Count(); ++r) {
        if (!names.contains(model.Text(r, 1)) || !paths.contains(model.Text(r, 2) + model.Text(r, 1))) continue;
        const QModelIndex left = list.model()->index(r, 0);
        selection.select(left, list.model()->index(r, list.model()->columnCount() - 1));
        if (first < 0) first = r;
        ++count;
    }
    if (first < 0) return 0;
    list.selectionModel()->setCurrentIndex(list.model()->index(first, 0), QItemSelectionModel::NoUpdate);
    list.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    return count;
}

// The window's entry list `vst`.
inline QAbstractItemView* BenchmarkEntryList(QWidget* window) {
    return window ? window->findChild<QAbstractItemView*>(QStringLiteral("vst")) : nullptr;
}

// Ends the program at once with `status`, after the lines written so far.
[[noreturn]] inline void EndBenchmarkRun(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

}  // namespace pellora
