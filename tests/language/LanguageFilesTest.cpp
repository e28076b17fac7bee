// The shipped language files against the key tables the program reads: the English template is
// made from the tables, every text the code reads through Tr has its key there with the same
// English, and the German file is complete and loads in full under the look-up rules.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "language/LanguageSections.h"
#include "language/LanguageText.h"
#include "language/ProgramLanguage.h"
#include "settings/languageunit.h"
#include "support/QStringPrinter.h"

using namespace pellora;

namespace {

// PELLORA_SOURCE_DIR fixes, at build time, the folder of the shipped language files inside the
// source tree.
const QString kLanguages = QStringLiteral(PELLORA_SOURCE_DIR "/resources/languages/");

// A file that cannot be opened gives an empty array. The test then fails on the comparison instead
// of stopping.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Linear search by key text; returns null when the section has no such key.
const LanguageKey* FindKey(const LanguageSection& section, const QString& key) {
    for (const LanguageKey& k : section.keys)
        if (QLatin1String(k.key) == key) return &k;
    return nullptr;
}

QString Unescape(QString text) {
    return text.replace(QStringLiteral("\\\""), QStringLiteral("\""))
        .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
}

// The keys of each section of a language file, in file order.
QMap<QString, QStringList> KeysBySection(const QStringList& lines, QStringList* order = nullptr) {
    QMap<QString, QStringList> keys;
    QString section;
    for (const QString& line : lines) {
        // A line is a section header only if it both starts with [ and ends with ].
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            if (order) *order << section;
            continue;
        }
        // Entries before the first header are dropped because no section is set yet. A section
        // that appears twice adds its keys to the same list, and order lists it twice.
        if (auto entry = ParseLanguageEntry(line); entry && !section.isEmpty()) keys[section] << entry->key;
    }
    return keys;
}

TEST(LanguageFiles, TemplateIsMadeFromTheKeyTables) {
    const QByteArray shipped = ReadAll(kLanguages + "English.clf.template");
    // The shipped file must match the template generated from the tables, text for text. The
    // message names the target that regenerates it.
    EXPECT_EQ(QString::fromUtf8(shipped), QString::fromUtf8(EnglishTemplate()))
        << "run: cmake --build build --target language_template";
    // It lists exactly the sections and keys of the tables, in their order.
    QStringList order;
    const auto keys = KeysBySection(DecodeLanguageBytes(shipped), &order);
    QStringList expectedOrder;
    for (const LanguageSection* section : AllLanguageSections()) {
        expectedOrder << QString::fromLatin1(section->name);
        QStringList expected;
        for (const LanguageKey& key : section->keys) expected << QString::fromLatin1(key.key);
        // keys.value gives an empty list for a section the file lacks, so that section fails under
        // its own name.
        EXPECT_EQ(keys.value(QString::fromLatin1(section->name)), expected) << section->name;
    }
    // The QMap ignores the order of sections, so the order is checked separately.
    EXPECT_EQ(order, expectedOrder);
}

TEST(LanguageFiles, EveryTextTheCodeReadsHasItsKeyAndTheSameEnglish) {
    // Tr("Section", "NN", "English") anywhere in the program, and the extract window's T("NN", ...).
    const QRegularExpression tr(QStringLiteral(R"re(\bTr\(\s*"(\w+)",\s*"(\d\d)",\s*"((?:[^"\\]|\\.)*)")re"));
    const QRegularExpression extractT(QStringLiteral(R"re(\bT\(\s*"(\d\d)",\s*"((?:[^"\\]|\\.)*)")re"));
    int calls = 0;
    QStringList problems;
    for (const char* folder : {"app", "shellext"}) {
        QDirIterator it(QStringLiteral(PELLORA_SOURCE_DIR "/") + QLatin1String(folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString source = QString::fromUtf8(ReadAll(path));
            auto check = [&](const QString& sectionName, const QString& key, const QString& english) {
                ++calls;
                const LanguageSection* section = FindLanguageSection(sectionName.toLatin1().constData());
                const LanguageKey* k = section ? FindKey(*section, key) : nullptr;
                if (!k)
                    problems << QStringLiteral("%1: [%2] %3 has no key").arg(path, sectionName, key);
                else if (QString::fromUtf8(k->english) != Unescape(english))
                    problems << QStringLiteral("%1: [%2] %3 \"%4\" differs from \"%5\"")
                                    .arg(path, sectionName, key, Unescape(english), QString::fromUtf8(k->english));
            };
            for (auto m = tr.globalMatch(source); m.hasNext();) {
                const auto match = m.next();
                check(match.captured(1), match.captured(2), match.captured(3));
            }
            // Only in the file whose path ends with Tselextractfolder.cpp are the T calls scanned,
            // and they are checked against the Extract section.
            if (path.endsWith("Tselextractfolder.cpp"))
                for (auto m = extractT.globalMatch(source); m.hasNext();) {
                    const auto match = m.next();
                    check("Extract", match.captured(1), match.captured(2));
                }
        }
    }
    // If the scan found almost nothing, because of a wrong folder or pattern, the test would pass
    // without checking anything. More than 100 calls must be seen.
    EXPECT_GT(calls, 100) << "the scan found the program's texts";
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

class GermanFile : public ::testing::Test {
protected:
    void SetUp() override {
        const auto read = ReadLanguageFile(kLanguages + "Deutsch.clf");
        ASSERT_TRUE(read.has_value());
        lines = *read;
    }
    // Start loads the language into a shared instance. Resetting it keeps German from reaching
    // other tests.
    void TearDown() override { ProgramLanguage::Instance().Reset(); }
    QStringList lines;
};

TEST_F(GermanFile, HasEveryKeyOfTheTemplateAndNothingElse) {
    // The file must begin with the UTF-8 byte order mark.
    ASSERT_TRUE(ReadAll(kLanguages + "Deutsch.clf").startsWith("\xEF\xBB\xBF"));
    QStringList order;
    const auto german = KeysBySection(lines, &order);
    const auto english = KeysBySection(DecodeLanguageBytes(EnglishTemplate()));
    // The maps compare equal only if every section has the same keys in the same order.
    EXPECT_EQ(german, english);
    QStringList expectedOrder;
    for (const LanguageSection* section : AllLanguageSections()) expectedOrder << QString::fromLatin1(section->name);
    EXPECT_EQ(order, expectedOrder);
}

TEST_F(GermanFile, EveryKeyIsFoundUnderTheLookUpRules) {
    ASSERT_TRUE(ProgramLanguage::Instance().Start(lines));
    QStringList missing;
    for (const LanguageSection* section : AllLanguageSections())
        for (const LanguageKey& key : section->keys)
            if (!LanguageTextOf(QString::fromLatin1(section->name), QString::fromLatin1(key.key)))
                missing << QStringLiteral("[%1] %2").arg(section->name, key.key);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
    EXPECT_EQ(Tr("Mainform", "01", "&File"), "&Datei");
    EXPECT_EQ(Tr("Mainmessages", "94", "No valid volume size !"), "Keine gültige Datenträgergröße !");
}

TEST_F(GermanFile, ShellTextsFitTheExtensionsLimit) {
    ASSERT_TRUE(ProgramLanguage::Instance().Start(lines));
    for (const LanguageKey& key : sections::Shell.keys) {
        const auto text = LanguageTextOf("Shell", QString::fromLatin1(key.key));
        ASSERT_TRUE(text.has_value()) << key.key;
        // QString::size counts UTF-16 units, so the limit of 43 applies to those units.
        EXPECT_LE(text->size(), 43) << key.key << " " << text->toStdString();
    }
}

TEST_F(GermanFile, AcceleratorsAreDistinctWithinEachMenu) {
    ASSERT_TRUE(ProgramLanguage::Instance().Start(lines));
    // The main menu's items by menu (the hidden items included), as the main window lays them out.
    const QList<QStringList> menus = {
        {"01", "02", "03", "04"},
        {"05", "06", "07", "08", "09"},
        {"10", "11", "12", "13", "14", "58", "15", "16", "17", "18", "19", "62", "20", "21"},
        {"22", "60", "23", "24", "25", "26", "27", "28"},
        {"29", "30", "31", "32", "33"},
    };
    for (const QStringList& menu : menus) {
        QSet<QChar> seen;
        for (const QString& key : menu) {
            // An empty default makes a missing text show up as an empty string, which the next
            // assertion catches.
            const QString text = Tr("Mainform", key.toLatin1().constData(), "");
            ASSERT_FALSE(text.isEmpty()) << key.toStdString();
            EXPECT_LE(text.count('&'), 1) << key.toStdString();
            const qsizetype amp = text.indexOf('&');
            // Skipped when the text has no & or ends with it. In "&Datei", amp is 0 and the letter
            // is d.
            if (amp < 0 || amp + 1 >= text.size()) continue;
            // The letter is lowercased, so &D and &d count as the same accelerator.
            const QChar letter = text.at(amp + 1).toLower();
            EXPECT_FALSE(seen.contains(letter))
                << "[Mainform] " << key.toStdString() << " repeats &" << QString(letter).toStdString();
            seen.insert(letter);
        }
    }
}

}  // namespace
