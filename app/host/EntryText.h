#pragma once
// Texts of the entry list that every lister writes the same way.
#include <QString>
#include <QStringView>

namespace pellora {

// The folder column's one form for every kind: "/" between folders and at the end, without
// leading "./" steps ("./img/" and "img\" are both "img/"; "./" alone is no folder). Other
// text, ".." steps and a leading "/" included, stays as stored.
QString EntryFolderText(QStringView folder);

}  // namespace pellora
