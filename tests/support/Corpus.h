#pragma once
// Where the corpus of real archives is, and how a test that needs it steps aside when it is not
// there: the test is skipped with the reason, never failed and never passed without looking.
#include <QString>
#include <QStringList>
#include <functional>

namespace pellora::test {

// The corpus folder: $PELLORA_CORPUS when set and not empty, else the folder the build was
// configured with (PELLORA_CORPUS_DIR).
QString CorpusDir();

// A file or folder inside the corpus, by its "/"-separated path relative to the corpus.
QString CorpusPath(const QString& relative);

// Empty when the corpus folder is there and holds every named file or folder; else the reason a
// test that needs them cannot run.
QString CorpusMissing(const QStringList& relatives = {});

// The corpus names of a table of cases, for PELLORA_REQUIRE_CORPUS: every element of `names`,
// or `field` of every case (a member pointer or a function).
template <class Names>
QStringList CorpusFiles(const Names& names) {
    QStringList files;
    for (const auto& name : names) files << QString(name);
    return files;
}
template <class Cases, class Field>
QStringList CorpusFiles(const Cases& cases, Field field) {
    QStringList files;
    for (const auto& c : cases) files << QString(std::invoke(field, c));
    return files;
}

}  // namespace pellora::test

// First statement of a test (or of its SetUp) that reads the corpus: skips the test, with the
// reason, unless the corpus folder and every named file are present. Use it in the function
// whose return ends the test: GTEST_SKIP returns from the enclosing function.
//   PELLORA_REQUIRE_CORPUS();                         the folder itself
//   PELLORA_REQUIRE_CORPUS("zip/a.zip", "rar/b.rar"); the folder and these files
#define PELLORA_REQUIRE_CORPUS(...)                                                                     \
    do {                                                                                                \
        const QString pelloraCorpusMissing_ = ::pellora::test::CorpusMissing(QStringList{__VA_ARGS__}); \
        if (!pelloraCorpusMissing_.isEmpty()) GTEST_SKIP() << pelloraCorpusMissing_.toStdString();      \
    } while (false)
