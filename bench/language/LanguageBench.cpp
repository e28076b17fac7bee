// What a language file adds to start-up: reading Deutsch.clf, looking up every section and giving
// the main window its texts; and the main window's whole creation with the file against
// without it. Processor time of this process, best of several turns (goal: at most 20 ms added).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "language/ProgramLanguage.h"
#include "language/WindowTranslation.h"
#include "session/Tlumbra.h"
#include "settings/SettingsStore.h"

namespace {

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

template <class Run>
double BestOf(int rounds, Run run) {
    double best = -1;
    for (int i = 0; i < rounds; ++i) {
        const double start = CpuSeconds();
        run();
        const double s = CpuSeconds() - start;
        if (best < 0 || s < best) best = s;
    }
    return best;
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("PELLORA_NONINTERACTIVE", "1");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    QDir().mkpath(pellora::UserLanguageFolder());
    const QString german = pellora::UserLanguageFolder() + "Deutsch.clf";
    if (!QFile::copy(QStringLiteral(PELLORA_SOURCE_DIR "/resources/languages/Deutsch.clf"), german)) {
        std::printf("language: Deutsch.clf not found\n");
        return 1;
    }
    pellora::SettingsStore store(dir.filePath("m"), dir.filePath("u"));
    auto choose = [&](const char* language) {
        for (pellora::SettingsRoot* root : {&store.User(), &store.Machine()})
            root->WriteString(pellora::PelloraKey(), "selectedlanguage", language);
    };

    choose("English");
    pellora::Tlumbra english(store, {});
    const double loadAndTranslate = BestOf(rounds * 5, [&] {
        pellora::ProgramLanguage::Instance().StartFromFile(german);
        pellora::TranslateWindow(&english, pellora::sections::Mainform);
    });
    std::printf("language load + main window translation: %.2f ms (goal: <= 20 ms)\n", loadAndTranslate * 1e3);

    // The whole main window, in turns with and without the file.
    double with = -1, without = -1;
    for (int i = 0; i < rounds; ++i) {
        for (const char* language : {"Deutsch", "English"}) {
            choose(language);
            const double start = CpuSeconds();
            { pellora::Tlumbra w(store, {}); }
            const double s = CpuSeconds() - start;
            double& best = language[0] == 'D' ? with : without;
            if (best < 0 || s < best) best = s;
        }
    }
    std::printf("main window creation: %.2f ms with Deutsch.clf, %.2f ms without, %.2f ms added (goal: <= 20 ms)\n",
                with * 1e3, without * 1e3, (with - without) * 1e3);
    return loadAndTranslate * 1e3 <= 20 && (with - without) * 1e3 <= 20 ? 0 : 1;
}
