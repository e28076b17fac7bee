#pragma once
// The files the names of an add list stand for, for the writers that are Pellora's own.
#include <QString>
#include <QStringList>
#include <vector>

namespace pellora {

struct AddSource {
    QString path;      // absolute
    QString relative;  // below the tree folder when it lies there, else the path without its leading "/"
};

// A file is taken as it is; "folder/*.*" stands for every file below the folder; another
// wildcard for the matching files of its folder (and below it with `recursive`). Relative
// names are relative to `treeFolder`. Each file once, in the order found.
std::vector<AddSource> ExpandAddSources(const QStringList& names, const QString& treeFolder, bool recursive);

}  // namespace pellora
