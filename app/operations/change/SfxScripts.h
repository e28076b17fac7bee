#pragma once
// The scripts of the cabinet and RAR self-extractors, built from what the SFX window holds.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pellora {

// What the SFX window (`TDorvex`) holds when OK is pressed.
struct DorvexSettings {
    QString caption;           // Edit1
    QString folder;            // Edit2
    QString command;           // commandline
    bool deleteAfter = false;  // rundel
    bool message = false;      // CheckBox1
    QString memo;              // Memo1, lines separated by CR LF
};

// The cabinet self-extractor's script block: "MBSF" CR LF, the Title, Text, Path and Run (or
// RunDel) lines each ended by CR LF, then "END=" with no line break. 8-bit text.
QByteArray CabinetSfxScript(const DorvexSettings& s);

// The memo after its CR LF pairs became LF CR: every message line is followed by an empty one.
QString FoldRarMessage(const QString& memo);

// The RAR self-extractor's script lines (the archive comment rar is given).
QStringList RarSfxScript(const DorvexSettings& s);

// Text as the script file and the stub take it: UTF-8 (the stub reads UTF-8 unchanged).
QByteArray ScriptBytes(const QString& text);

}  // namespace pellora
