/*
 * Checks the .plr encryption run end to end. Encrypted files must equal a reference built here
 * from SHA-1 and Nettle's Twofish, be exactly 32 bytes longer than the input, and decrypt back bit
 * for bit. Every run goes through a ScriptedUi, so tests queue answers to overwrite prompts and
 * compare the texts of the boxes shown. The remaining tests cover line breaks in passphrases,
 * refusals and their messages, overwrite confirmation, cancelling with the window callbacks, and
 * output-name rules.
 */
#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>
#include <nettle/twofish.h>

#include "FormatsTestSupport.h"
#include "formats/plr/PlrCipher.h"
#include "formats/plr/PlrCryptRun.h"
#include "support/ScriptedUi.h"

using namespace pellora;
using namespace formats_test;

namespace {

// The file layout computed block by block from the published algorithms, independently of
// the component: SHA-1 key material padded with FF, chained Twofish with a stream tail.
QByteArray ReferencePlr(const QByteArray& plain, const QByteArray& passphrase) {
    // The key is the 20-byte SHA-1 of the passphrase padded with twelve FF bytes to 32 bytes for
    // Twofish.
    QByteArray key = QCryptographicHash::hash(passphrase, QCryptographicHash::Sha1);
    key += QByteArray(12, '\xFF');
    twofish_ctx ctx;
    twofish_set_key(&ctx, 32, reinterpret_cast<const uint8_t*>(key.constData()));
    auto E = [&ctx](QByteArray block) {
        QByteArray out(16, '\0');
        twofish_encrypt(&ctx, 16, reinterpret_cast<uint8_t*>(out.data()),
                        reinterpret_cast<const uint8_t*>(block.constData()));
        return out;
    };
    // The chain starts as the encryption of a zero block.
    const QByteArray initial = E(QByteArray(16, '\0'));
    auto chained = [&](const QByteArray& data) {
        QByteArray chain = initial;
        QByteArray out;
        qsizetype at = 0;
        // Each full 16-byte block is XORed with the chain and encrypted; the result is both output
        // and the next chain.
        for (; at + 16 <= data.size(); at += 16) {
            QByteArray block = data.mid(at, 16);
            for (int i = 0; i < 16; ++i) block[i] = static_cast<char>(block[i] ^ chain[i]);
            chain = E(block);
            out += chain;
        }
        // A tail shorter than 16 bytes is XORed with the encrypted chain, so output length equals
        // input length. For example, 20 bytes become one block plus a 4-byte tail.
        if (at < data.size()) {
            chain = E(chain);
            for (qsizetype i = at; i < data.size(); ++i) out += static_cast<char>(data[i] ^ chain[i - at]);
        }
        return out;
    };
    // Both parts restart from the initial chain. The encrypted 32 key bytes form a check block,
    // which accounts for the extra 32 bytes and lets decryption test the passphrase.
    return chained(key) + chained(plain);
}

class FormatsPlr : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }

    // The passphrase is passed twice, the second copy being its confirmation.
    bool Encrypt(const QString& in, const QString& pass, const QString& confirm) {
        PlrCryptRun run(ui);
        return run.Encrypt(in, PlrOutputName(in), pass, confirm);
    }
    bool Decrypt(const QString& in, const QString& pass) {
        PlrCryptRun run(ui);
        return run.Decrypt(in, PlrOutputName(in), pass);
    }

    QTemporaryDir dir;
    pellora::test::ScriptedUi ui;
};

TEST_F(FormatsPlr, SizesRoundTripBitExact) {
    // Sizes straddle the 16-byte block boundary and the 8192-byte progress step; size 0 yields
    // only the 32-byte check block.
    for (qsizetype size : {0, 1, 15, 16, 20, 8192, 8200, 100000}) {
        SCOPED_TRACE(size);
        const QByteArray plain = SampleData(size, quint32(size) + 3);
        WriteAll(Path("f.bin"), plain);
        // Removing the earlier output keeps the overwrite prompt from appearing.
        QFile::remove(Path("f.bin.plr"));
        ASSERT_TRUE(Encrypt(Path("f.bin"), "secret", "secret"));
        const QByteArray encrypted = ReadAll(Path("f.bin.plr"));
        EXPECT_EQ(encrypted.size(), size + 32);
        EXPECT_EQ(encrypted, ReferencePlr(plain, "secret"));

        QFile::remove(Path("f.bin"));
        // No scripted answer may carry over into the decryption.
        ui.answers.clear();
        ASSERT_TRUE(Decrypt(Path("f.bin.plr"), "secret"));
        EXPECT_EQ(ReadAll(Path("f.bin")), plain);
    }
    // One success box each way for each of the 8 sizes.
    EXPECT_EQ(ui.Texts().count("File encrypted"), 8);
    EXPECT_EQ(ui.Texts().count("File decrypted"), 8);
}

TEST_F(FormatsPlr, TwentyBytesAreOneBlockAndAFourByteTail) {
    const QByteArray plain = "ABCDEFGHIJKLMNOPQRST";
    WriteAll(Path("t"), plain);
    ASSERT_TRUE(Encrypt(Path("t"), "pw", "pw"));
    const QByteArray encrypted = ReadAll(Path("t.plr"));
    ASSERT_EQ(encrypted.size(), 52);
    // Changing the last byte of the input changes only the last byte of the output.
    WriteAll(Path("u"), QByteArray(plain).replace(19, 1, "X"));
    ASSERT_TRUE(Encrypt(Path("u"), "pw", "pw"));
    const QByteArray other = ReadAll(Path("u.plr"));
    // The check block and the first full block do not depend on byte 19. The tail uses the same
    // keystream, so the outputs differ by exactly 'T' XOR 'X'.
    EXPECT_EQ(other.left(51), encrypted.left(51));
    EXPECT_EQ(static_cast<char>(other[51] ^ encrypted[51]), static_cast<char>('T' ^ 'X'));
}

TEST_F(FormatsPlr, SameInputAndPassphraseGiveIdenticalFiles) {
    WriteAll(Path("a"), SampleData(9000));
    WriteAll(Path("b"), SampleData(9000));
    ASSERT_TRUE(Encrypt(Path("a"), "same", "same"));
    ASSERT_TRUE(Encrypt(Path("b"), "same", "same"));
    // There is no salt or random start value, so encryption is deterministic.
    EXPECT_EQ(ReadAll(Path("a.plr")), ReadAll(Path("b.plr")));
}

TEST_F(FormatsPlr, LineBreaksArePartOfThePassphrase) {
    // A bare LF becomes CRLF and an existing CRLF is left alone, so both spellings give the same
    // key.
    EXPECT_EQ(PlrPassphraseBytes("two\nlines"), QByteArray("two\r\nlines"));
    EXPECT_EQ(PlrPassphraseBytes("two\r\nlines"), QByteArray("two\r\nlines"));
    const QByteArray plain = SampleData(300);
    WriteAll(Path("d"), plain);
    ASSERT_TRUE(Encrypt(Path("d"), "two\nlines", "two\nlines"));
    EXPECT_EQ(ReadAll(Path("d.plr")), ReferencePlr(plain, "two\r\nlines"));
    QFile::remove(Path("d"));
    // The same words without the line break are a different passphrase.
    EXPECT_FALSE(Decrypt(Path("d.plr"), "twolines"));
    EXPECT_EQ(ui.Texts().last(), "Incorrect passphrase");
    EXPECT_FALSE(QFile::exists(Path("d")));  // a wrong passphrase leaves no output file
}

TEST_F(FormatsPlr, WrongPassphraseOrDamagedCheckBlockLeavesOlderOutputUntouched) {
    WriteAll(Path("k"), SampleData(1000));
    ASSERT_TRUE(Encrypt(Path("k"), "right", "right"));
    WriteAll(Path("k"), "older output");
    // Answer 0 accepts overwriting "k", yet the wrong passphrase must be caught before the old
    // file is touched.
    ui.answers = {0};  // OK to overwrite
    EXPECT_FALSE(Decrypt(Path("k.plr"), "wrong"));
    EXPECT_EQ(ui.boxes.back().text, "Incorrect passphrase");
    EXPECT_EQ(ui.boxes.back().kind, mkError);
    EXPECT_EQ(ReadAll(Path("k")), QByteArray("older output"));

    QByteArray damaged = ReadAll(Path("k.plr"));
    // Byte 5 lies in the check block, so even the right passphrase fails the check and gives the
    // same message.
    damaged[5] = static_cast<char>(damaged[5] ^ 1);
    WriteAll(Path("k.plr"), damaged);
    ui.answers = {0};
    EXPECT_FALSE(Decrypt(Path("k.plr"), "right"));
    EXPECT_EQ(ui.boxes.back().text, "Incorrect passphrase");
}

TEST_F(FormatsPlr, RefusalsAndTheirMessages) {
    WriteAll(Path("in.txt"), "data");
    WriteAll(Path("renamed.bin"), ReferencePlr("data", "x"));
    WriteAll(Path("short.plr"), "too short");
    struct Case {
        const char* what;
        std::function<bool()> run;
        QString message;
    };
    // Each refusal must show exactly one box and create no output. An empty passphrase shares the
    // message of a mismatch, and a valid encrypted file is still refused when its name lacks .plr.
    const Case cases[] = {
        {"no input", [&] { return PlrCryptRun(ui).Encrypt("", "out", "a", "a"); }, "Nothing selected !"},
        {"no input to decrypt", [&] { return PlrCryptRun(ui).Decrypt("", "out", "a"); }, "Nothing selected !"},
        {"missing input", [&] { return Encrypt(Path("missing"), "a", "a"); }, "Inputfile dos not exists !"},
        {"passphrases differ", [&] { return Encrypt(Path("in.txt"), "a", "b"); }, "Password are not equal !"},
        {"empty passphrase", [&] { return Encrypt(Path("in.txt"), "", ""); }, "Password are not equal !"},
        {"not a .plr name", [&] { return PlrCryptRun(ui).Decrypt(Path("renamed.bin"), Path("renamed.out"), "x"); },
         "This file was not encrypted with Pellora !"},
        {"shorter than the check block", [&] { return Decrypt(Path("short.plr"), "x"); },
         "Read error: " + Path("short.plr") + " is too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Boxes are cleared so each case's message is compared alone.
        ui.boxes.clear();
        EXPECT_FALSE(c.run());
        EXPECT_EQ(ui.Texts(), QStringList{c.message});
    }
    EXPECT_FALSE(QFile::exists(Path("in.txt.plr")));
    EXPECT_FALSE(QFile::exists(Path("renamed.out")));
    EXPECT_FALSE(QFile::exists(Path("short")));
}

TEST_F(FormatsPlr, ExistingOutputIsReplacedOnlyAfterOk) {
    WriteAll(Path("o"), "new content");
    WriteAll(Path("o.plr"), "old");
    // Answer 1 cancels the overwrite prompt; Encrypt returns false and the old file stays.
    ui.answers = {1};  // Cancel
    EXPECT_FALSE(Encrypt(Path("o"), "p", "p"));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "File \"" + Path("o.plr") + "\" already exists ! Overwrite ? ");
    // The prompt offers OK and Cancel.
    EXPECT_EQ(ui.boxes[0].buttons, unsigned(mbOKCancel));
    EXPECT_EQ(ReadAll(Path("o.plr")), QByteArray("old"));

    ui.answers = {0};
    EXPECT_TRUE(Encrypt(Path("o"), "p", "p"));
    EXPECT_EQ(ReadAll(Path("o.plr")), ReferencePlr("new content", "p"));
}

TEST_F(FormatsPlr, CancelDeletesTheOutputAndWindowStateIsRestored) {
    WriteAll(Path("big"), SampleData(20 * 8192));
    PlrCryptRun run(ui);
    QList<bool> buttons;
    QList<std::int64_t> progress;
    std::int64_t maximum = -1;
    int cleared = 0;
    run.OnButtonsEnabled = [&](bool on) { buttons << on; };
    run.OnProgress = [&](std::int64_t p) { progress << p; };
    run.OnProgressMaximum = [&](std::int64_t m) { maximum = m; };
    run.OnClearPassphrase = [&] { ++cleared; };
    ui.onProcessEvents = [&] {
        // Cancelling on the third ProcessEvents call stops the run after three progress reports.
        if (ui.eventCalls == 3) run.CancelRequested = true;
    };
    EXPECT_FALSE(run.Encrypt(Path("big"), Path("big.plr"), "p", "p"));
    EXPECT_FALSE(QFile::exists(Path("big.plr")));
    EXPECT_EQ(maximum, 20 * 8192);
    // Progress advances in 8192-byte steps and is reset to 0 after the cancel.
    EXPECT_EQ(progress, (QList<std::int64_t>{8192, 16384, 24576, 0}));
    // Buttons are disabled for the run and enabled again afterwards.
    EXPECT_EQ(buttons, (QList<bool>{false, true}));
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(ui.boxes.empty());  // no "File encrypted" after a cancel

    // The next run starts with the cancel request cleared.
    ui.onProcessEvents = nullptr;
    // The same run object then encrypts fully, with no prompt because the cancelled output was
    // deleted.
    EXPECT_TRUE(run.Encrypt(Path("big"), Path("big.plr"), "p", "p"));
    EXPECT_EQ(QFile(Path("big.plr")).size(), 20 * 8192 + 32);
}

TEST_F(FormatsPlr, OutputNamesAndPlrRecognition) {
    const std::pair<QString, QString> names[] = {
        {"/d/report.doc", "/d/report.doc.plr"},
        {"/d/report.doc.plr", "/d/report.doc"},
        {"/d/REPORT.PLR", "/d/REPORT"},
        {"/d/x.Plr", "/d/x"},
    };
    // A .plr suffix in any letter case is removed; otherwise .plr is appended.
    for (const auto& [in, out] : names) EXPECT_EQ(PlrOutputName(in), out);
    EXPECT_TRUE(IsPlrFileName("a.pLr"));
    // The suffix must end the name.
    EXPECT_FALSE(IsPlrFileName("a.plrx"));
}

}  // namespace
