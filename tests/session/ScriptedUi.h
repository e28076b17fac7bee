#pragma once
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

#include "host/UserInterface.h"

// A user who answers from a script and remembers everything shown to them.
struct ScriptedUi : pellora::UserInterface {
    struct Box {
        QString text;
        int kind;
        unsigned buttons;
    };
    std::vector<Box> boxes;
    std::deque<int> answers;          // button index per box; 0 when the script runs out
    std::deque<QString> openAnswers;  // files chosen in the Open dialog ("" = Cancel)
    std::deque<int> unknownAnswers;   // unknown-extension window (-1 = Cancel)
    int openDialogs = 0;
    int unknownDialogs = 0;

    int ShowMessageBox(const QString& text, int kind, int, unsigned buttons) override {
        boxes.push_back({text, kind, buttons});
        if (answers.empty()) return 0;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    QString AskOpenArchive(const QString&, int&) override {
        ++openDialogs;
        if (openAnswers.empty()) return {};
        QString a = openAnswers.front();
        openAnswers.pop_front();
        return a;
    }
    int AskUnknownKind() override {
        ++unknownDialogs;
        if (unknownAnswers.empty()) return -1;
        const int a = unknownAnswers.front();
        unknownAnswers.pop_front();
        return a;
    }
    void ProcessEvents() override {}

    QStringList Texts() const {
        QStringList t;
        for (const Box& b : boxes) t << b.text;
        return t;
    }
};
