/*
 * Records every message box the code under test shows and answers each from a queue of scripted
 * button results. It also counts ProcessEvents calls and runs an optional hook there, so a test
 * can act in the middle of a run.
 */
#pragma once
// A scripted stand-in for the message boxes: records every box and answers from a queue.
#include <QList>
#include <QString>
#include <functional>

#include "host/UserInterface.h"

namespace formats_test {

class FakeUserInterface : public pellora::UserInterface {
public:
    struct Box {
        QString text;
        int kind;
        unsigned buttons;
    };

    int ShowMessageBox(const QString& text, int kind, int, unsigned buttons) override
    {
        boxes << Box{text, kind, buttons};
        // Once the queue is empty, every further box is answered 0.
        return answers.isEmpty() ? 0 : answers.takeFirst();
    }
    QString AskOpenArchive(const QString&, int&) override { return QString(); }
    int AskUnknownKind() override { return -1; }
    void ProcessEvents() override
    {
        ++eventCalls;
        if (onProcessEvents)
            onProcessEvents();
    }

    QStringList Texts() const
    {
        QStringList texts;
        for (const Box& b : boxes)
            texts << b.text;
        return texts;
    }

    QList<Box> boxes;
    QList<int> answers;
    int eventCalls = 0;
    std::function<void()> onProcessEvents;
};

}  // namespace formats_test
