#pragma once
// The files the names of an add list stand for, for the writers that are Pellora's own.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace pellora {

struct AddSource {
    QString path;      // absolute
    QString relative;  // below the tree folder when it lies there, else the path without its leading "/"
};

// A file is taken as it is; "folder/*.*" stands for every file below the folder; another
// wildcard for the matching files of its folder (and below it with `recursive`). Relative
// names are relative to `treeFolder`. Each file once, in the order found. `onFound` is called
// at each file found and at each file taken, so that a walk through a large tree can keep the
// window responsive.
std::vector<AddSource> ExpandAddSources(const QStringList& names, const QString& treeFolder, bool recursive,
                                        const std::function<void()>& onFound = {});

}  // namespace pellora
