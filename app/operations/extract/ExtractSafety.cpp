// The name checks of a run: entries whose names lead out of the target, and links that do.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ExtractJob.h"
#include "ExtractNames.h"
#include "session/MainController.h"
#include "wexeclib.h"

namespace pellora {

namespace {

QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// The stored names of a 7-Zip archive, read with its technical listing (for the name check
// when no list of the archive is shown).
QStringList SevenZipNames(const QString& program, const QString& archive, const QString& password) {
    TRunProcess runner;
    QByteArray out;
    runner.OnRedirectChars = [&out](TRunProcess*, const char* data, std::size_t n) { out.append(data, qsizetype(n)); };
    runner.ArgumentVector = {program,
                             QStringLiteral("l"),
                             QStringLiteral("-slt"),
                             QStringLiteral("-ba"),
                             QStringLiteral("-p") + password,
                             QStringLiteral("--"),
                             archive};
    runner.Command = program + QStringLiteral(" l -slt -ba -p*** -- ") + Quoted(archive);
    runner.MaskTexts = {password};
    runner.UseShow = -2;
    runner.UseWait = true;
    QStringList names;
    if (!runner.Execute()) return names;
    for (const QByteArray& line : out.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1String("Path = "))) names << text.mid(7);
    }
    return names;
}

QString SameSeparators(QString name) { return name.replace(QLatin1Char('\\'), QLatin1Char('/')); }

}  // namespace

bool ExtractJob::ConfirmSafeNames() {
    EntryListModel& model = c.Model();
    QStringList safe;
    int escaping = 0;
    auto consider = [&](int r) {
        const TTreeData row = model.Row(r);
        const QString name = row.EntryDir + row.EntryName;
        if (EntryNameEscapes(name))
            ++escaping;
        else
            safe << name;
    };
    if (choice.allFiles)
        for (int r = 0; r < model.Count(); ++r) consider(r);
    else
        for (int r : selectedRows) consider(r);
    if (model.Count() == 0 && kind == akSevenZip) {
        for (const QString& name : SevenZipNames(program, archive, c.SessionPassword)) {
            if (EntryNameEscapes(name))
                ++escaping;
            else
                safe << name;
        }
    }
    if (escaping == 0) return true;
    const QString text =
        QString::number(escaping) + QStringLiteral(
                                        " entries of this archive have names that lead outside the target folder."
                                        "\r\nExtract only the other entries ?");
    Log(text);
    if (safe.isEmpty() || c.Ui().ShowMessageBox(text, mkWarning, 0, mbYesNo) != 0) return false;
    filelistbox.clear();
    listFileLines_.clear();
    for (const QString& n : safe) AddOperationName(n);
    choice.allFiles = false;
    return true;
}

// A link entry that points out of the target would let a later extraction into the same
// folder write outside it: links of the listed entries that lead out are removed.
void ExtractJob::RemoveEscapingLinks() {
    const QString root = QFileInfo(target).canonicalFilePath();
    const QString asTyped = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    if (root.isEmpty()) return;
    auto inside = [](const QString& path, const QString& folder) {
        return path == folder || path.startsWith(folder + QLatin1Char('/'));
    };
    EntryListModel& model = c.Model();
    for (int r = 0; r < model.Count(); ++r) {
        const TTreeData row = model.Row(r);
        const QString path = target + SameSeparators(row.EntryDir + row.EntryName);
        const QFileInfo info(path);
        if (!info.isSymLink()) continue;
        const QString points = QFileInfo(QDir(info.absolutePath()), info.symLinkTarget()).absoluteFilePath();
        const QString resolved = QDir::cleanPath(points);
        if (inside(resolved, root) || inside(resolved, asTyped)) continue;
        if (QFile::remove(path))
            Log(row.EntryDir + row.EntryName + QStringLiteral(" : link leading out of the target folder removed"));
    }
}

}  // namespace pellora
