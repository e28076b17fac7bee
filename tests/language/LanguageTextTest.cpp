// Reading language files and looking up keys: encodings, line rules, the section search limit,
// the span of a look-up and lines removed by consuming sections.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "language/LanguageSections.h"
#include "language/LanguageText.h"
#include "language/ProgramLanguage.h"
#include "settings/languageunit.h"
#include "support/QStringPrinter.h"

using namespace pellora;

namespace {

QByteArray Utf16(const QString& text, bool bigEndian) {
    QByteArray out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (bigEndian) {
            out += char(u >> 8);
            out += char(u & 0xFF);
        } else {
            out += char(u & 0xFF);
            out += char(u >> 8);
        }
    }
    return out;
}

const QString kSample = QStringLiteral("[Mainform]\r\n01=&Größe €\r\n02=Œuvre – “x”\r\n");
const QStringList kSampleLines = {QStringLiteral("[Mainform]"), QStringLiteral("01=&Größe €"),
                                  QStringLiteral("02=Œuvre – “x”")};

// Each encoding the reader recognises, with and without its byte-order mark.
struct EncodingCase {
    const char* name;
    QByteArray bytes;
};

class Encodings : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(Encodings, DecodeToTheSameLines) { EXPECT_EQ(DecodeLanguageBytes(GetParam().bytes), kSampleLines); }

QByteArray Cp1252Sample() {
    // "Größe €" and "Œuvre – “x”" in Windows-1252: € 0x80, Œ 0x8C, – 0x96, “ 0x93, ” 0x94.
    return QByteArray(
        "[Mainform]\r\n01=&Gr\xF6\xDF"
        "e \x80\r\n02=\x8Cuvre \x96 \x93x\x94\r\n");
}

INSTANTIATE_TEST_SUITE_P(LanguageFile, Encodings,
                         ::testing::Values(EncodingCase{"utf16le", QByteArray("\xFF\xFE") + Utf16(kSample, false)},
                                           EncodingCase{"utf16be", QByteArray("\xFE\xFF") + Utf16(kSample, true)},
                                           EncodingCase{"utf8bom", QByteArray("\xEF\xBB\xBF") + kSample.toUtf8()},
                                           EncodingCase{"cp1252", Cp1252Sample()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LanguageFile, Utf8WithoutMarkIsReadAsWindows1252) {
    const QStringList lines = DecodeLanguageBytes(QByteArray("01=\xC3\xA4\x81"));
    EXPECT_EQ(lines, QStringList{QString::fromUtf8("01=Ã¤") + QChar(0x81)});
}

TEST(LanguageFile, LineEnds) {
    struct Case {
        QByteArray bytes;
        QStringList lines;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},     {"a\nb", {"a", "b"}},       {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}}, {"a\n\rb", {"a", "", "b"}}, {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeLanguageBytes(c.bytes), c.lines) << c.bytes.toStdString();
}

TEST(LanguageFile, BrokenUtf16NeverYieldsHalfACharacter) {
    // A lone high surrogate, a lone low surrogate, a valid pair and an odd trailing byte.
    QByteArray bytes("\xFF\xFE");
    bytes += Utf16(QStringLiteral("01=a"), false);
    bytes += QByteArray("\x00\xD8", 2);  // high surrogate without its partner
    bytes += Utf16(QStringLiteral("\n02="), false);
    bytes += QByteArray("\x00\xDC", 2);  // low surrogate alone
    bytes += Utf16(QStringLiteral("\n03=") + QString::fromUtf8("😀"), false);
    bytes += '\x41';  // odd byte
    const QStringList lines = DecodeLanguageBytes(bytes);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("01=a") + QChar(QChar::ReplacementCharacter));
    EXPECT_EQ(lines[1], QStringLiteral("02=") + QChar(QChar::ReplacementCharacter));
    EXPECT_EQ(lines[2], QStringLiteral("03=") + QString::fromUtf8("😀"));
}

TEST(LanguageFile, EntryLines) {
    struct Case {
        const char* line;
        bool entry;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"01=Datei", true, "01", "Datei"},
        {"01= ", true, "01", " "},
        {"01=a=b", true, "01", "a=b"},
        {"01=", false, "", ""},
        {"01", false, "", ""},
        {"1=ab", false, "", ""},
        {"01 =ab", false, "", ""},
        {"[Add]", false, "", ""},
        {"", false, "", ""},
        {"ab=cd", true, "ab", "cd"},
    };
    for (const Case& c : cases) {
        const auto entry = ParseLanguageEntry(QString::fromUtf8(c.line));
        ASSERT_EQ(entry.has_value(), c.entry) << c.line;
        if (!entry) continue;
        EXPECT_EQ(entry->key, c.key);
        EXPECT_EQ(entry->text, c.text);
    }
}

QStringList Filler(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) lines << QStringLiteral("; filler %1").arg(i);
    return lines;
}

TEST(LanguageFile, SectionHeaderCountsOnlyBeforeLine989) {
    for (int index : {0, 1, 988, 989, 1000, 1500}) {
        QStringList lines = Filler(index);
        lines << "[Add]"
              << "01=x";
        const LanguageText text(lines);
        EXPECT_EQ(text.FindSection("[Add]"), index < 989 ? index + 1 : -1) << index;
    }
}

TEST(LanguageFile, SectionHeaderMustMatchExactly) {
    const LanguageText text(QStringList{"[add]", " [Add]", "[Add] ", "Add", "[Add]"});
    EXPECT_EQ(text.FindSection("[Add]"), 5);
    EXPECT_EQ(text.FindSection("[Extract]"), -1);
}

TEST(LanguageFile, LookUpExaminesSpanLinesAndCrossesSectionHeaders) {
    // The span counts every line after the header, entries or not.
    const QStringList lines = {"[Search]", "; note", "01=Suchen", "", "[Unknown]", "02=Fremd", "03=Drei"};
    struct Case {
        const char* key;
        int span;
        const char* found;  // nullptr: not found
    };
    const Case cases[] = {
        {"01", 1, nullptr}, {"01", 2, "Suchen"}, {"02", 4, nullptr},
        {"02", 5, "Fremd"}, {"03", 99, "Drei"},  {"04", 99, nullptr},
    };
    for (const Case& c : cases) {
        LanguageText text(lines);
        const auto found = text.Lookup(1, c.key, c.span, false);
        ASSERT_EQ(found.has_value(), c.found != nullptr) << c.key << " span " << c.span;
        if (found) EXPECT_EQ(*found, c.found);
        EXPECT_EQ(text.Lines(), lines) << "a look-up that does not consume keeps every line";
    }
}

TEST(LanguageFile, ConsumingLookUpRemovesTheLineAndSlidesTheSpan) {
    LanguageText text(QStringList{"[Lastoutput]", "x", "y", "01=Eins", "02=Zwei", "01=Wieder"});
    // Span 4 from the header reaches "01=Eins" but not "02=Zwei" ...
    EXPECT_FALSE(LanguageText(text.Lines()).Lookup(1, "02", 3, true));
    EXPECT_EQ(text.Lookup(1, "01", 3, true), QStringLiteral("Eins"));
    // ... until the consumed line is gone.
    EXPECT_EQ(text.Lookup(1, "02", 3, true), QStringLiteral("Zwei"));
    EXPECT_EQ(text.Lines(), (QStringList{"[Lastoutput]", "x", "y", "01=Wieder"}));
}

TEST(LanguageFile, KeyWithEqualsOnlyIsSkippedForALaterLine) {
    LanguageText text(QStringList{"[Password]", "05=", "05=Verbergen"});
    EXPECT_EQ(text.Lookup(1, "05", 9, true), QStringLiteral("Verbergen"));
    EXPECT_EQ(text.Lines(), (QStringList{"[Password]", "05="}));
}

// ---------------------------------------------------------------- the language of the run

class ProgramLanguageTest : public ::testing::Test {
protected:
    void TearDown() override { ProgramLanguage::Instance().Reset(); }
    ProgramLanguage& language = ProgramLanguage::Instance();
};

TEST_F(ProgramLanguageTest, WithoutMainformNothingIsTranslated) {
    EXPECT_FALSE(language.Start({"[Mainmessages]", "05=nicht gefunden", "[Password]", "01=Kennwort"}));
    EXPECT_FALSE(language.Loaded());
    EXPECT_EQ(Tr("Mainmessages", "05", "not found"), "not found");
    EXPECT_EQ(Tr("Password", "01", "Password"), "Password");
}

TEST_F(ProgramLanguageTest, SectionsAreTranslatedWhenMainformExists) {
    // [Mainform] comes last: its look-ups span 29 lines and would take the keys that follow it.
    EXPECT_TRUE(language.Start(
        {"[Password]", "01=Kennwort", "[Mainmessages]", "05=nicht gefunden", "[Mainform]", "01=&Datei"}));
    EXPECT_EQ(Tr("Mainform", "01", "&File"), "&Datei");
    EXPECT_EQ(Tr("Mainmessages", "05", "not found"), "nicht gefunden");
    EXPECT_EQ(Tr("Password", "01", "Password"), "Kennwort");
    EXPECT_EQ(Tr("Password", "02", "OK"), "OK");  // missing key: English
    language.Reset();
    EXPECT_EQ(Tr("Mainmessages", "05", "not found"), "not found");
}

TEST_F(ProgramLanguageTest, MainformTakesItsMissingKeysFromTheSectionsAfterIt) {
    // A short [Mainform] does not stop its look-ups: key 05 of the messages is taken (and
    // removed) as the main window's "&New archive".
    ASSERT_TRUE(language.Start({"[Mainform]", "01=&Datei", "[Mainmessages]", "05=nicht gefunden"}));
    EXPECT_EQ(Tr("Mainform", "05", "&New archive"), "nicht gefunden");
    EXPECT_EQ(Tr("Mainmessages", "05", "not found"), "not found");
}

TEST_F(ProgramLanguageTest, KeyGivenTwiceInAConsumingSection) {
    // The first occurrence is used and removed; the second is looked up by nothing.
    ASSERT_TRUE(language.Start({"[Password]", "01=Erster", "01=Zweiter", "02=Gut", "[Mainform]"}));
    EXPECT_EQ(Tr("Password", "01", "Password"), "Erster");
    EXPECT_EQ(Tr("Password", "02", "OK"), "Gut");
    EXPECT_TRUE(language.Text().Lines().contains("01=Zweiter"));
    EXPECT_FALSE(language.Text().Lines().contains("01=Erster"));
}

TEST_F(ProgramLanguageTest, MissingKeyIsTakenFromTheNextSectionWithinTheSpan) {
    // [Lastoutput] (span 4) has no key 02 and takes the one after the [Password] header; as
    // [Lastoutput] removes what it finds, [Password] then finds its own key 02 no more.
    ASSERT_TRUE(language.Start({"[Lastoutput]", "01=Letzte", "[Password]", "02=Jawohl", "[Mainform]"}));
    EXPECT_EQ(Tr("Lastoutput", "02", "OK"), "Jawohl");
    EXPECT_EQ(Tr("Password", "02", "OK"), "OK") << "the line was removed by the section before";
    // A non-consuming section beyond the span finds nothing.
    ASSERT_TRUE(language.Start(
        {"[Search]", "01=Suche", "[Unknown]", "a", "b", "c", "d", "e", "f", "g", "04=Abbruch", "[Mainform]"}));
    EXPECT_EQ(Tr("Search", "04", "Search"), "Search");
    EXPECT_EQ(Tr("Unknown", "04", "Cancel"), "Abbruch");
}

TEST_F(ProgramLanguageTest, ConsumedLinesBringALaterSectionUnderTheLineLimit) {
    // 62 main-window entries and filler put [Extract] at index 1000; once the main window has
    // consumed its 62 lines, the header is at 938 and is found.
    QStringList lines{"[Mainform]"};
    for (const LanguageKey& key : sections::Mainform.keys) lines << QStringLiteral("%1=M").arg(key.key);
    lines << Filler(1000 - lines.size()) << "[Extract]"
          << "04=Entpacken";
    ASSERT_EQ(lines.indexOf("[Extract]"), 1000);
    ASSERT_TRUE(language.Start(lines));
    EXPECT_EQ(Tr("Extract", "04", "Extract"), "Entpacken");
    // Without the consumed lines in front, the same header is out of reach.
    ASSERT_TRUE(language.Start(QStringList{"[Mainform]"} + Filler(998) + QStringList{"[Extract]", "04=Entpacken"}));
    EXPECT_EQ(Tr("Extract", "04", "Extract"), "Extract");
}

TEST_F(ProgramLanguageTest, DamagedFilesNeverStopTheStart) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray huge("\xEF\xBB\xBF[Mainform]\n01=");
    huge += QByteArray(6 * 1024 * 1024, 'x');  // one line of six megabytes
    huge += "\n02=&Aktionen\n";
    QByteArray many("[Mainform]\n");
    for (int i = 0; i < 300000; ++i) many += "99=filler\n";
    QByteArray longEntry("[Mainform]\n01=");
    longEntry += QByteArray(kLanguageEntryMaxChars, 'y');
    longEntry += "\n02=&Aktionen\n";
    const Case cases[] = {
        {"huge line", huge},
        {"many lines", many},
        {"long entry", longEntry},
        {"odd utf16", QByteArray("\xFF\xFE[\0M\0a\0i\0n\0f\0o\0r\0m\0]\0\n\0"
                                 "0\0"
                                 "1\0=\0X",
                                 31)},
        {"no equals", QByteArray("[Mainform]\n01 Datei\n0102\n")},
        {"binary", QByteArray(4096, '\0')},
    };
    for (const Case& c : cases) {
        QFile f(dir.filePath("x.clf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        language.StartFromFile(f.fileName());
        // Whatever was read, no text longer than the entry limit reaches a window.
        const QString file = Tr("Mainform", "01", "&File");
        EXPECT_LE(file.size(), kLanguageEntryMaxChars) << c.name;
        EXPECT_LE(language.Text().Lines().size(), kLanguageTextMaxLines) << c.name;
    }
    // The long-entry case: the damaged line stays English, the next key is used.
    QFile f(dir.filePath("x.clf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(longEntry);
    f.close();
    ASSERT_TRUE(language.StartFromFile(f.fileName()));
    EXPECT_EQ(Tr("Mainform", "01", "&File"), "&File");
    EXPECT_EQ(Tr("Mainform", "02", "&Actions"), "&Aktionen");
    // A file larger than the read limit is cut at a line, never inside a character.
    QByteArray big("\xEF\xBB\xBF[Mainform]\n02=&Aktionen\n");
    while (big.size() < kLanguageFileMaxBytes + 10) big += "98=" + QByteArray("\xC3\xA4").repeated(40) + "\n";
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(big);
    f.close();
    ASSERT_TRUE(language.StartFromFile(f.fileName()));
    for (const QString& line : language.Text().Lines()) EXPECT_FALSE(line.contains(QChar::ReplacementCharacter));
}

TEST_F(ProgramLanguageTest, UnreadableFileLeavesEnglish) {
    ASSERT_TRUE(language.Start({"[Mainform]", "01=&Datei"}));
    EXPECT_FALSE(language.StartFromFile("/nonexistent/Deutsch.clf"));
    EXPECT_FALSE(language.Loaded());
    EXPECT_EQ(Tr("Mainform", "01", "&File"), "&File");
}

}  // namespace
