// The settings file as another program or damage may leave it: every key and value is read
// back, and what is then written reads back the same.
#include <QDir>
#include <QFile>

#include <cstdlib>

#include "FuzzInput.h"
#include "settings/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString folder = QString::fromStdString(pelfuzz::ScratchFolder()) + QStringLiteral("/user");
    QDir().mkpath(folder);
    QFile::remove(folder + QStringLiteral("/settings.json.bad"));
    {
        QFile file(folder + QStringLiteral("/settings.json"));
        if (!file.open(QIODevice::WriteOnly)) std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    pellora::SettingsStore store(folder + QStringLiteral("/machine"), folder);
    pellora::SettingsRoot& root = store.User();
    const QString key = pellora::PelloraKey();
    for (const QString& name : root.ValueNames(key)) {
        root.ValueExists(key, name);
        root.ReadString(key, name);
        root.ReadInteger(key, name);
        root.ReadBool(key, name, false);
    }
    root.KeyExists(QStringLiteral("Software\\Classes\\Pellorafile"));
    // A write after the damaged or odd file, then a fresh read, gives the values written.
    root.BeginBatch();
    root.WriteInteger(key, QStringLiteral("favor"), 12);
    root.WriteString(key, QStringLiteral("tempfolder"), QStringLiteral("/t"));
    if (root.EndBatch()) {
        pellora::SettingsRoot again(folder + QStringLiteral("/settings.json"));
        if (again.ReadInteger(key, QStringLiteral("Favor")).value_or(-1) != 12 ||
            again.ReadString(key, QStringLiteral("TEMPFOLDER")).value_or(QString()) != QStringLiteral("/t"))
            std::abort();
    }
    return 0;
}
