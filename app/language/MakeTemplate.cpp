// Writes the English template of the language files, made from the key tables the program
// reads: `cmake --build build --target language_template` refreshes the file in resources/.
#include <QFile>

#include "language/ProgramLanguage.h"

int main(int argc, char* argv[]) {
    QFile out;
    const bool opened = argc > 1 ? (out.setFileName(QString::fromLocal8Bit(argv[1])), out.open(QIODevice::WriteOnly))
                                 : out.open(stdout, QIODevice::WriteOnly);
    if (!opened) return 1;
    const QByteArray text = pellora::EnglishTemplate();
    return out.write(text) == text.size() ? 0 : 1;
}
