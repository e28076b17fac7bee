// TRunProcess (POSIX form) with real child processes.
#include "wexeclib.h"
#include "RunnerTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <csignal>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <vector>

using namespace pellora;
using namespace runner_test;

namespace {

// Wraps a string in double quotes so that SplitCommandLine takes it as one argument even when it
// holds blanks or shell characters; for example, a b becomes "a b".
QString Q(const QString& s) { return u'"' + s + u'"'; }

// Records every event of a runner in one ordered list.
struct Recorder {
    // Keeps error, debug and complete texts in the order they arrive, so that tests can compare
    // whole sequences and positions, not just whether a text is there.
    QStringList events;  // "error:..", "debug:..", "complete"
    // Collects all redirected output, from whichever of the two redirect callbacks Attach
    // installed.
    QByteArray bytes;
    // Holds the size of each OnRedirectChars delivery; it stays empty unless Attach was called
    // with bulk set. Tests use it to check that no delivery is larger than 1024 bytes.
    std::vector<std::size_t> chunks;
    // Counts OnTaskSwitch calls, which tests use to judge how often the runner polls during a
    // wait.
    int taskSwitches = 0;
    int completes = 0;

    // Installs every callback on the runner. The bulk flag chooses between OnRedirectChars
    // (chunks) and OnRedirectChar (one call per byte); only one of the two is set, so a test can
    // exercise either delivery path.
    void Attach(TRunProcess& p, bool bulk = false) {
        p.OnError = [this](TRunProcess*, const QString& m) { events << QStringLiteral("error:") + m; };
        p.OnDebug = [this](TRunProcess*, const QString& m) { events << QStringLiteral("debug:") + m; };
        // Always returns true, so these tests never exercise what the runner does with a false
        // result from OnComplete.
        p.OnComplete = [this](TRunProcess*) {
            events << QStringLiteral("complete");
            ++completes;
            return true;
        };
        // Returning true keeps the runner waiting; TaskSwitchFalseAbortsTheWait shows that a false
        // result ends the wait instead.
        p.OnTaskSwitch = [this](TRunProcess*) {
            ++taskSwitches;
            return true;
        };
        if (bulk)
            p.OnRedirectChars = [this](TRunProcess*, const char* d, std::size_t n) {
                bytes.append(d, static_cast<qsizetype>(n));
                chunks.push_back(n);
            };
        else
            p.OnRedirectChar = [this](TRunProcess*, char c) { bytes.append(c); };
    }
    // Removes the flush texts, whose number and sizes depend on how the pipe reads happen to
    // split. This leaves a sequence that is the same on every run and can be compared exactly.
    QStringList WithoutFlush() const {
        QStringList out;
        for (const QString& e : events)
            if (!e.startsWith(QStringLiteral("debug:Flush Redirection (bytes: "))) out << e;
        return out;
    }
    // Joins all texts with LF, so one substring check can show that a secret appears in no text,
    // and a failed check can print everything.
    QString AllText() const { return events.join(u'\n'); }
};

// Path of the RunnerChild helper, which carries out the steps given as its arguments.
QString Child() { return ChildPath(); }

}  // namespace

// An empty Command fails before any debug text is sent: LastError 87, a single error text and no
// complete event.
TEST(RunnerExecute, EmptyCommandFails87WithoutComplete) {
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    EXPECT_FALSE(p.Execute());
    EXPECT_EQ(p.LastError, 87);
    EXPECT_EQ(r.events, QStringList{QStringLiteral("error:Process Command Empty")});
}

// The not-found error quotes the whole command line, arguments included, and OnComplete is never
// called.
TEST(RunnerExecute, ProgramNotFoundFails2WithoutComplete) {
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    p.Command = QStringLiteral("no-such-program-plr arg1 arg2");
    EXPECT_FALSE(p.Execute());
    EXPECT_EQ(p.LastError, 2);
    EXPECT_EQ(r.events, QStringList{QStringLiteral("error:Process not found: \"no-such-program-plr arg1 arg2\"")});
    EXPECT_EQ(r.completes, 0);
}

// Standard output and error are interleaved one step at a time. The bytes can only arrive in
// exactly this order if both streams write into the same pipe, since two pipes read separately
// could reorder them.
TEST(RunnerExecute, StdoutAndStderrShareOnePipeInOrder) {
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    p.Command = Child() + QStringLiteral(" out:one err:two out:three err:four");
    ASSERT_TRUE(p.Execute());
    EXPECT_EQ(p.LastError, 0);
    EXPECT_EQ(r.bytes, QByteArray("one\ntwo\nthree\nfour\n"));
    EXPECT_EQ(r.completes, 1);
}

// Without TZ a child's C library checks /etc/localtime at every time conversion; the runner
// names the same zone once. A TZ of the user's own is passed on untouched.
TEST(RunnerExecute, ChildGetsTheLocalTimeZoneNamedOnlyWhenTzIsUnset) {
    // The expected value for the unset case names this file, so the test cannot run without it.
    if (::access("/etc/localtime", R_OK) != 0) GTEST_SKIP() << "no /etc/localtime here";
    // Both the value and whether TZ is set are saved, because an empty TZ and an unset TZ are
    // different cases here and both must be restored correctly.
    const QByteArray saved = qgetenv("TZ");
    const bool had = qEnvironmentVariableIsSet("TZ");
    struct Case {
        const char* tz;  // nullptr: unset
        QByteArray childSees;
    } cases[] = {{nullptr, "TZ=:/etc/localtime\n"}, {"Europe/Berlin", "TZ=Europe/Berlin\n"}, {"", "TZ=\n"}};
    for (const Case& c : cases) {
        if (c.tz)
            qputenv("TZ", c.tz);
        else
            qunsetenv("TZ");
        TRunProcess p;
        Recorder r;
        r.Attach(p);
        // The shell, not the runner, expands $TZ, so the output shows what TZ the child process
        // actually received.
        p.ArgumentVector = {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("echo TZ=$TZ")};
        p.Command = QStringLiteral("sh");
        ASSERT_TRUE(p.Execute());
        EXPECT_EQ(r.bytes, c.childSees) << (c.tz ? c.tz : "(unset)");
    }
    // Restores TZ as it was before the test, so that later tests see the same environment.
    if (had)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
}

TEST(RunnerExecute, DebugTextsInTheirOrderAndCompleteLast) {
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    p.Command = Child() + QStringLiteral(" out:hello");
    ASSERT_TRUE(p.Execute());
    // Without the flush texts, every step of a captured run is expected in this exact order, with
    // complete last.
    const QStringList expected{
        QStringLiteral("debug:Process Full File Name: ") + Child(),
        QStringLiteral("debug:Creating Redirection Handles"),
        QStringLiteral("debug:Creating Process: [") + Child() + QStringLiteral(" out:hello]"),
        QStringLiteral("debug:Begin Wait Process Completion"),
        QStringLiteral("debug:Begin Redirection"),
        QStringLiteral("debug:End Redirection"),
        QStringLiteral("debug:End Wait Process Completion"),
        QStringLiteral("debug:Closing Process/Thread handles"),
        QStringLiteral("debug:Closing Redirection Handles"),
        QStringLiteral("complete"),
    };
    EXPECT_EQ(r.WithoutFlush(), expected);
    // The flush texts stand between "Begin Redirection" and "End Redirection".
    const qsizetype begin = r.events.indexOf(QStringLiteral("debug:Begin Redirection"));
    const qsizetype end = r.events.indexOf(QStringLiteral("debug:End Redirection"));
    // At least one flush text is required between the two redirection texts.
    ASSERT_GT(end, begin + 1);
    for (qsizetype i = begin + 1; i < end; ++i)
        EXPECT_TRUE(r.events[i].startsWith(QStringLiteral("debug:Flush Redirection (bytes: ")))
            << r.events[i].toStdString();
    // The first flush reports 6 bytes: "hello" plus its LF.
    EXPECT_EQ(r.events[begin + 1], QStringLiteral("debug:Flush Redirection (bytes: 6)"));
}

// A program that prints nothing produces no flush texts at all, and exactly one complete event,
// which comes after the wait has ended.
TEST(RunnerExecute, SilentProgramGivesOneCompleteAfterEndWait) {
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    p.Command = Child();
    ASSERT_TRUE(p.Execute());
    EXPECT_TRUE(r.bytes.isEmpty());
    EXPECT_EQ(r.completes, 1);
    EXPECT_EQ(r.events.count(QStringLiteral("complete")), 1);
    EXPECT_GT(r.events.indexOf(QStringLiteral("complete")),
              r.events.indexOf(QStringLiteral("debug:End Wait Process Completion")));
    for (const QString& e : r.events) EXPECT_FALSE(e.startsWith(QStringLiteral("debug:Flush")));
}

// The trailing "tail" has no LF and is written just before the child exits, so only a flush after
// the program ends can deliver it. The total expected is 300000 x-bytes, one LF and four tail
// bytes, which is 300005.
TEST(RunnerExecute, OutputOfTheLastMomentIsDeliveredByTheFinalFlush) {
    TRunProcess p;
    Recorder r;
    r.Attach(p, true);
    p.Command = Child() + QStringLiteral(" big:300000 nonl:tail");
    ASSERT_TRUE(p.Execute());
    ASSERT_EQ(r.bytes.size(), 300001 + 4);
    EXPECT_TRUE(r.bytes.endsWith("x\ntail"));
    for (std::size_t n : r.chunks) EXPECT_LE(n, 1024u);  // reads of at most 1024 bytes
    long long announced = 0;
    for (const QString& e : r.events)
        if (e.startsWith(QStringLiteral("debug:Flush Redirection (bytes: ")))
            announced += e.mid(32).chopped(1).toLongLong();
    EXPECT_EQ(announced, r.bytes.size());
}

// Even with a system read of 65536 bytes, each flush text and each delivery stays at 1024 bytes or
// less, and both totals match the 200005 bytes written.
TEST(RunnerExecute, LargerSystemReadsKeepTheTextsAndDeliveriesOf1024ByteReads) {
    for (int readSize : {1024, 65536}) {
        TRunProcess p;
        p.ReadSize = readSize;
        Recorder r;
        r.Attach(p, true);
        p.Command = Child() + QStringLiteral(" big:200000 nonl:tail");
        ASSERT_TRUE(p.Execute());
        ASSERT_EQ(r.bytes.size(), 200001 + 4);
        long long announced = 0;
        std::size_t delivered = 0;
        for (const QString& e : r.events)
            if (e.startsWith(QStringLiteral("debug:Flush Redirection (bytes: "))) {
                const int n = e.mid(32).chopped(1).toInt();
                EXPECT_LE(n, 1024);
                announced += n;
            }
        for (std::size_t n : r.chunks) {
            EXPECT_LE(n, 1024u);
            delivered += n;
        }
        EXPECT_EQ(announced, r.bytes.size());
        EXPECT_EQ(delivered, static_cast<std::size_t>(r.bytes.size()));
    }
}

// lines:200:50 writes 200 lines of 50 letters plus LF, 10200 bytes in all. Each byte is expected
// as a separate call, and each call carries the runner itself as sender.
TEST(RunnerExecute, BytesArriveOneByOneInOrder) {
    TRunProcess p;
    QByteArray got;
    int calls = 0;
    p.OnRedirectChar = [&](TRunProcess* sender, char c) {
        EXPECT_EQ(sender, &p);
        got.append(c);
        ++calls;
    };
    p.Command = Child() + QStringLiteral(" lines:200:50");
    ASSERT_TRUE(p.Execute());
    EXPECT_EQ(got.size(), 200 * 51);
    EXPECT_EQ(calls, 200 * 51);
    QByteArray line;
    // Rebuilds the child's line: letters a to z, then a to x (26 + 24 = 50), then LF.
    for (int k = 0; k < 50; ++k) line.append(char('a' + k % 26));
    line.append('\n');
    EXPECT_EQ(got, line.repeated(200));
}

// The first run captures output and leaves UseShow at 0. The second run on the same object still
// runs the program (the marker appears) but is expected to capture nothing, create no redirection
// handles and have no process group of its own.
TEST(RunnerExecute, CaptureModeLeavesUseShowZeroAndTheNextRunCapturesNothing) {
    QTemporaryDir tmp;
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    p.Command = Child() + QStringLiteral(" out:first");
    ASSERT_TRUE(p.Execute());
    EXPECT_EQ(p.UseShow, 0);
    EXPECT_EQ(r.bytes, QByteArray("first\n"));
    // Resets the recorder, so the checks below see only the second run.
    r.bytes.clear();
    r.events.clear();
    r.completes = 0;
    const QString marker = tmp.filePath(QStringLiteral("ran"));
    p.Command = Child() + QStringLiteral(" touch:") + marker;
    ASSERT_TRUE(p.Execute());
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_TRUE(r.bytes.isEmpty());
    EXPECT_EQ(r.completes, 1);
    EXPECT_FALSE(r.events.contains(QStringLiteral("debug:Creating Redirection Handles")));
    EXPECT_EQ(p.ProcessGroup(), 0);
}

// With UseWait off, Execute must return well before the child's 700 ms sleep ends. The complete
// event still fires, no output is captured, and the event list has no wait or redirection texts.
TEST(RunnerExecute, WithoutWaitReturnsAtOnceAndCompletesBeforeTheProgramEnds) {
    QTemporaryDir tmp;
    const QString marker = tmp.filePath(QStringLiteral("done"));
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    p.UseWait = false;
    p.Command = Child() + QStringLiteral(" out:ignored sleep:700 touch:") + marker;
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(p.Execute());
    // The 400 ms limit leaves room for slow starts but stays below the child's 700 ms sleep.
    EXPECT_LT(t.elapsed(), 400);
    EXPECT_EQ(r.completes, 1);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_TRUE(r.bytes.isEmpty());  // nothing is captured without waiting
    const pid_t pid = p.ProcessId();
    EXPECT_TRUE(ProcessAlive(pid));
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(marker); }, 5000));
    // The program ends on its own (it was not killed by its closed pipe) and is reaped.
    EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid) && ZombieChildren() == 0; }, 5000));
    const QStringList expected{
        QStringLiteral("debug:Process Full File Name: ") + Child(),
        QStringLiteral("debug:Creating Redirection Handles"),
        QStringLiteral("debug:Creating Process: [") + Child() + QStringLiteral(" out:ignored sleep:700 touch:") +
            marker + u']',
        QStringLiteral("debug:Closing Redirection Handles"),
        QStringLiteral("complete"),
    };
    EXPECT_EQ(r.events, expected);
}

// The callback returns true on calls 1 and 2 and false on call 3. At about 100 ms per poll, the
// wait ends after roughly 300 ms, far below the 1200 ms sleep, so the 900 ms limit holds. Execute
// still reports success, and LastError stays 0.
TEST(RunnerExecute, TaskSwitchFalseAbortsTheWaitAndLeavesTheProgramRunning) {
    QTemporaryDir tmp;
    const QString marker = tmp.filePath(QStringLiteral("done"));
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    int calls = 0;
    p.OnTaskSwitch = [&](TRunProcess*) { return ++calls < 3; };
    p.Command = Child() + QStringLiteral(" out:x sleep:1200 out:late touch:") + marker;
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(p.Execute());
    EXPECT_LT(t.elapsed(), 900);
    EXPECT_EQ(p.LastError, 0);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(r.events.contains(QStringLiteral("error:Force Exit: Process Wait Completion Aborted")));
    EXPECT_EQ(r.completes, 1);
    EXPECT_EQ(r.events.last(), QStringLiteral("complete"));
    // The texts from the force-exit error onwards must be exactly this closing sequence, ending
    // with complete.
    const QStringList tail = r.WithoutFlush().mid(
        r.WithoutFlush().indexOf(QStringLiteral("error:Force Exit: Process Wait Completion Aborted")));
    EXPECT_EQ(tail, (QStringList{QStringLiteral("error:Force Exit: Process Wait Completion Aborted"),
                                 QStringLiteral("debug:Closing Process/Thread handles"),
                                 QStringLiteral("debug:Closing Redirection Handles"), QStringLiteral("complete")}));
    const pid_t pid = p.ProcessId();
    EXPECT_TRUE(ProcessAlive(pid));
    EXPECT_FALSE(QFile::exists(marker));
    // It goes on writing (into the drained pipe) and ends by itself; no zombie remains.
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(marker); }, 5000));
    EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid) && ZombieChildren() == 0; }, 5000));
}

// The first byte received ("x") sets AbortRequested, which ends the wait while the child is still
// in waitint:3000. The 1500 ms limit shows that the wait did not run to the child's end.
TEST(RunnerExecute, AbortRequestedFromAnEventEndsTheWait) {
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    p.OnRedirectChar = [&](TRunProcess* s, char) { s->AbortRequested = true; };
    p.Command = Child() + QStringLiteral(" out:x waitint:3000");
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(p.Execute());
    EXPECT_LT(t.elapsed(), 1500);
    EXPECT_TRUE(r.events.contains(QStringLiteral("error:Force Exit: Process Wait Completion Aborted")));
    // The abandoned program still is the running console program: Esc reaches it.
    const pid_t pid = p.ProcessId();
    EXPECT_TRUE(CancelConsoleRun());
    EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid) && ZombieChildren() == 0; }, 5000));
    // Once the child has been reaped, CancelConsoleRun must find nothing, which shows the
    // registration is removed.
    EXPECT_TRUE(WaitFor([] { return !CancelConsoleRun(); }, 2000));
}

// If the preset flag were kept, the wait would be dropped at once and "end\n", written after 250
// ms, would never be captured.
TEST(RunnerExecute, AbortRequestedIsClearedAtEveryStart) {
    TRunProcess p;
    p.AbortRequested = true;
    p.Command = Child() + QStringLiteral(" sleep:250 out:end");
    QByteArray got;
    p.OnRedirectChar = [&](TRunProcess*, char c) { got.append(c); };
    ASSERT_TRUE(p.Execute());
    EXPECT_EQ(got, QByteArray("end\n"));
}

// A 650 ms sleep at one query about every 100 ms gives about 6 calls; the range 4 to 8 allows for
// scheduling slack.
TEST(RunnerExecute, TaskSwitchIsAskedAboutEvery100Ms) {
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    p.Command = Child() + QStringLiteral(" sleep:650");
    ASSERT_TRUE(p.Execute());
    EXPECT_GE(r.taskSwitches, 4);
    EXPECT_LE(r.taskSwitches, 8);
}

// Sets the pump interval to 25 (in ms, judging by the nanosecond gaps checked below). Output
// totals 2 × 20000 × 81 = 3,240,000 bytes. Calling the pump once per byte would give millions of
// calls, so fewer than 200 calls with gaps of at least 24 ms show the pump is driven by time.
TEST(RunnerExecute, PumpIsTimeSlicedNotPerByte) {
    TRunProcess p;
    std::vector<qint64> when;
    QElapsedTimer t;
    t.start();
    p.SetPump([&] { when.push_back(t.nsecsElapsed()); }, 25);
    qint64 bytes = 0;
    p.OnRedirectChars = [&](TRunProcess*, const char*, std::size_t n) { bytes += static_cast<qint64>(n); };
    p.Command = Child() + QStringLiteral(" lines:20000:80 sleep:300 lines:20000:80");
    ASSERT_TRUE(p.Execute());
    EXPECT_EQ(bytes, 2 * 20000 * 81);
    // At least 5 calls are required, which the 300 ms pause alone nearly provides, so the pump
    // must also run while no output comes.
    ASSERT_GE(when.size(), 5u);  // also while the program is quiet
    EXPECT_LT(when.size(), 200u);
    // 24 × 1000 × 1000 ns is 24 ms, which allows 1 ms of slack against the 25 ms interval.
    for (std::size_t i = 1; i < when.size(); ++i) EXPECT_GE(when[i] - when[i - 1], 24LL * 1000 * 1000) << "pump " << i;
}

// With no run in progress, no console program is registered.
TEST(RunnerCancel, NotFoundWhenNoConsoleProgramRuns) { EXPECT_FALSE(CancelConsoleRun()); }

// The pump sends the cancel once, after 200 ms. The child waits with the default SIGINT handling,
// so it dies before printing "notreached". Only "started\n" arrives, and Execute returns within
// 2500 ms instead of 5000.
TEST(RunnerCancel, SigintToTheGroupStopsAnObedientProgram) {
    TRunProcess p;
    QByteArray got;
    p.OnRedirectChar = [&](TRunProcess*, char c) { got.append(c); };
    bool found = false, sent = false;
    QElapsedTimer t;
    t.start();
    p.SetPump([&] {
        if (!sent && t.elapsed() > 200) {
            sent = true;
            found = CancelConsoleRun();
        }
    });
    p.Command = Child() + QStringLiteral(" out:started waitint:5000 out:notreached");
    ASSERT_TRUE(p.Execute());
    EXPECT_TRUE(found);
    EXPECT_LT(t.elapsed(), 2500);
    EXPECT_EQ(got, QByteArray("started\n"));
    EXPECT_FALSE(CancelConsoleRun());  // ended and reaped: nothing registered
    EXPECT_EQ(ZombieChildren(), 0);
}

// The cancel still finds the program and reports true, but because the child ignores SIGINT it
// finishes its 600 ms wait and prints "done".
TEST(RunnerCancel, AProgramThatIgnoresSigintRunsOn) {
    TRunProcess p;
    QByteArray got;
    p.OnRedirectChar = [&](TRunProcess*, char c) { got.append(c); };
    bool found = false, sent = false;
    QElapsedTimer t;
    t.start();
    p.SetPump([&] {
        if (!sent && t.elapsed() > 150) {
            sent = true;
            found = CancelConsoleRun();
        }
    });
    p.Command = Child() + QStringLiteral(" ignint waitint:600 out:done");
    ASSERT_TRUE(p.Execute());
    EXPECT_TRUE(found);
    EXPECT_EQ(got, QByteArray("done\n"));
}

// The test process ignores SIGINT while the child runs. The child is expected to report the
// default handling, which means the runner resets it in the child.
TEST(RunnerCancel, ChildGetsDefaultSigintEvenWhenTheParentIgnoresIt) {
    struct sigaction old {};
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ign, &old);
    TRunProcess p;
    QByteArray got;
    p.OnRedirectChar = [&](TRunProcess*, char c) { got.append(c); };
    p.Command = Child() + QStringLiteral(" sigint");
    const bool ok = p.Execute();
    // The old handling is restored before ASSERT_TRUE, because a failing ASSERT returns at once
    // and would leave SIGINT ignored for the later tests.
    sigaction(SIGINT, &old, nullptr);
    ASSERT_TRUE(ok);
    EXPECT_EQ(got, QByteArray("SIGINT=DFL\n"));
}

// The child reports a PGID equal to its own PID, so it leads a new process group, which is not the
// test's group. A read of standard input returns 0 (end of file).
TEST(RunnerCancel, CaptureRunsInANewProcessGroup) {
    TRunProcess p;
    QByteArray got;
    p.OnRedirectChar = [&](TRunProcess*, char c) { got.append(c); };
    p.Command = Child() + QStringLiteral(" pgid stdin");
    ASSERT_TRUE(p.Execute());
    const QString text = QString::fromLatin1(got);
    const QString pid = QString::number(p.ProcessId());
    EXPECT_TRUE(text.startsWith(QStringLiteral("PID=%1 PGID=%1\n").arg(pid))) << text.toStdString();
    EXPECT_NE(p.ProcessId(), ::getpgrp());
    EXPECT_EQ(p.ProcessGroup(), p.ProcessId());
    EXPECT_TRUE(text.endsWith(QStringLiteral("STDIN=0\n")));  // no console input reaches it
}

// ---- Quoting: the command line never reaches a shell ------------------------------------------

namespace {
// Runs a command line whose child prints its argv, and returns the printed lines. UseComSpec is
// set to the given value, so each quoting case can be checked both ways.
QStringList RunArgv(const QString& commandLine, bool comSpec = false) {
    TRunProcess p;
    QByteArray got;
    p.OnRedirectChar = [&](TRunProcess*, char c) { got.append(c); };
    p.UseComSpec = comSpec;
    p.Command = commandLine;
    EXPECT_TRUE(p.Execute());
    QStringList lines = QString::fromUtf8(got).split(u'\n');
    // Output ends with LF, so the split gives a trailing empty item; for example,
    // "ARGC=2\nARG[1]=argv\n" becomes three items before this line runs and two after it.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}
}  // namespace

// The quoted path keeps its doubled blank, the quotes inside -o"/x y/" are removed and the parts
// joined, and "" becomes an empty argument. ARGC counts the program too: 1 + 5 = 6.
TEST(RunnerQuoting, QuotedPathWithBlanksIsOneArgument) {
    const QStringList got = RunArgv(Child() + QStringLiteral(" argv \"/tmp/a dir/b  c.txt\" -o\"/x y/\" \"\" plain"));
    EXPECT_EQ(got, (QStringList{QStringLiteral("ARGC=6"), QStringLiteral("ARG[1]=argv"),
                                QStringLiteral("ARG[2]=/tmp/a dir/b  c.txt"), QStringLiteral("ARG[3]=-o/x y/"),
                                QStringLiteral("ARG[4]="), QStringLiteral("ARG[5]=plain")}));
}

// Runs of blanks and a tab only separate arguments, so ARGC is 5: the program, argv, a, b and c.
TEST(RunnerQuoting, DoubledBlanksSeparateOnly) {
    const QStringList got = RunArgv(Child() + QStringLiteral(" argv  a   b\tc"));
    EXPECT_EQ(got, (QStringList{QStringLiteral("ARGC=5"), QStringLiteral("ARG[1]=argv"), QStringLiteral("ARG[2]=a"),
                                QStringLiteral("ARG[3]=b"), QStringLiteral("ARG[4]=c")}));
}

// The command is split only at blanks, so ;, $(, `, |, > and && reach the child as literal text,
// with ARGC 11 (the program + 10). None of the marker files may appear, which shows no shell ran,
// with or without UseComSpec.
TEST(RunnerQuoting, ShellCharactersArePassedLiterallyAndRunNothing) {
    for (bool comSpec : {false, true}) {
        QTemporaryDir tmp;
        const QString m1 = tmp.filePath(QStringLiteral("m1")), m2 = tmp.filePath(QStringLiteral("m2")),
                      m3 = tmp.filePath(QStringLiteral("m3")), m4 = tmp.filePath(QStringLiteral("m4"));
        const QString cmd = Child() + QStringLiteral(" argv a;touch ") + m1 + QStringLiteral(" $(touch ") + m2 +
                            QStringLiteral(") `touch ") + m3 + QStringLiteral("` | >") + m4 + QStringLiteral(" &&");
        const QStringList got = RunArgv(cmd, comSpec);
        EXPECT_EQ(got, (QStringList{QStringLiteral("ARGC=11"), QStringLiteral("ARG[1]=argv"),
                                    QStringLiteral("ARG[2]=a;touch"), QStringLiteral("ARG[3]=") + m1,
                                    QStringLiteral("ARG[4]=$(touch"), QStringLiteral("ARG[5]=") + m2 + u')',
                                    QStringLiteral("ARG[6]=`touch"), QStringLiteral("ARG[7]=") + m3 + u'`',
                                    QStringLiteral("ARG[8]=|"), QStringLiteral("ARG[9]=>") + m4,
                                    QStringLiteral("ARG[10]=&&")}))
            << "comSpec " << comSpec << " got " << got.join(u'|').toStdString();
        for (const QString& m : {m1, m2, m3, m4}) EXPECT_FALSE(QFile::exists(m)) << m.toStdString();
    }
}

// A quoted name that holds blanks and shell syntax stays one argument, and its embedded touch
// commands never run.
TEST(RunnerQuoting, FileNameWithShellCharactersIsOneLiteralArgument) {
    for (bool comSpec : {false, true}) {
        QTemporaryDir tmp;
        const QString m = tmp.filePath(QStringLiteral("made"));
        const QString name = tmp.filePath(QStringLiteral("my arc;touch ")) + m + QStringLiteral(";$(touch ") + m +
                             QStringLiteral(")`touch ") + m + QStringLiteral("`.j");
        const QStringList got = RunArgv(Child() + QStringLiteral(" argv ") + Q(name), comSpec);
        EXPECT_EQ(got, (QStringList{QStringLiteral("ARGC=3"), QStringLiteral("ARG[1]=argv"),
                                    QStringLiteral("ARG[2]=") + name}));
        EXPECT_FALSE(QFile::exists(m));
    }
}

// ArgumentVector passes each element as it is, including embedded quotes. The bare first element
// is still found by the program search, as the full-name debug text shows.
TEST(RunnerQuoting, ArgumentVectorPassesNamesTheQuotingCannotExpress) {
    TRunProcess p;
    QByteArray got;
    p.OnRedirectChar = [&](TRunProcess*, char c) { got.append(c); };
    p.ArgumentVector = QStringList{QStringLiteral("RunnerChild"), QStringLiteral("argv"),
                                   QStringLiteral("with \"quote\" and blank"), QStringLiteral("a;b")};
    QStringList debug;
    p.OnDebug = [&](TRunProcess*, const QString& m) { debug << m; };
    ASSERT_TRUE(p.Execute());
    EXPECT_EQ(QString::fromUtf8(got),
              QStringLiteral("ARGC=4\nARG[1]=argv\nARG[2]=with \"quote\" and blank\nARG[3]=a;b\n"));
    EXPECT_TRUE(debug.contains(QStringLiteral("Process Full File Name: ") + Child()));
}

TEST(RunnerQuoting, SplitCommandLineTable) {
    struct Row {
        const char* in;
        QStringList out;
    };
    const Row rows[] = {
        {"", {}},
        {"   ", {}},
        {"a b", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"-p\"my pw\" x", {"-pmy pw", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"a \"unterminated b", {"a", "unterminated b"}},
        {"C:\\dir\\ \"x\\\"", {"C:\\dir\\", "x\\"}},  // backslashes are not special
        {"a;b $(c) `d`", {"a;b", "$(c)", "`d`"}},
    };
    for (const Row& r : rows) EXPECT_EQ(SplitCommandLine(QString::fromUtf8(r.in)), r.out) << r.in;
}

// ---- Search order -----------------------------------------------------------------------------

namespace {
// Writes a two-line shell script; the last argument true makes it executable, while PathEntries
// passes false to create a non-executable file.
void MakeExe(const QString& dir, const QString& name) { WriteFile(dir + u'/' + name, "#!/bin/sh\nexit 0\n", true); }
}  // namespace

// An empty name, or a name whose first word is empty because it starts with a blank, gives an
// empty result.
TEST(RunnerSearch, EmptyNameGivesEmpty) {
    EXPECT_TRUE(TRunProcess::FindProgramFile(QString(), true).isEmpty());
    EXPECT_TRUE(TRunProcess::FindProgramFile(QStringLiteral(" x"), true).isEmpty());
}

// PATH holds another RunnerChild, but the copy in the program's own folder wins. Only
// "RunnerChild" is searched for, not the arguments after it.
TEST(RunnerSearch, ProgramFolderBeforePathAndOnlyThePartBeforeTheFirstBlank) {
    QTemporaryDir tmp;
    MakeExe(tmp.path(), QStringLiteral("RunnerChild"));
    const QByteArray path = tmp.path().toUtf8();
    EnvGuard env("PATH", &path);
    EXPECT_EQ(TRunProcess::FindProgramFile(QStringLiteral("RunnerChild some args"), true),
              ChildDir() + QStringLiteral("/RunnerChild"));
    EXPECT_EQ(wexec_detail::ProgramDir(), ChildDir());
}

// The match in the current folder comes back as the bare relative name, with no folder in front.
TEST(RunnerSearch, CurrentFolderComesFirst) {
    QTemporaryDir tmp;
    MakeExe(tmp.path(), QStringLiteral("RunnerChild"));
    CwdGuard cwd(tmp.path());
    EXPECT_EQ(TRunProcess::FindProgramFile(QStringLiteral("RunnerChild"), true), QStringLiteral("RunnerChild"));
}

// PATH is a::b:c/. The file in a is not executable, the empty entry finds nothing here, and b's
// tool is a folder. So c/tool is found, with the trailing slash not doubled. Once prog also has
// tool, the program folder comes before PATH.
TEST(RunnerSearch, PathEntriesInOrderExecutableRegularFilesOnly) {
    QTemporaryDir a, b, c, prog;
    WriteFile(a.filePath(QStringLiteral("tool")), "not executable", false);
    QDir(b.path()).mkdir(QStringLiteral("tool"));  // a folder is no program
    MakeExe(c.path(), QStringLiteral("tool"));
    const QString path = a.path() + QStringLiteral("::") + b.path() + u':' + c.path() + QStringLiteral("/");
    EXPECT_EQ(wexec_detail::SearchProgram(QStringLiteral("tool"), true, prog.path(), path),
              c.path() + QStringLiteral("/tool"));
    MakeExe(prog.path(), QStringLiteral("tool"));
    EXPECT_EQ(wexec_detail::SearchProgram(QStringLiteral("tool"), true, prog.path(), path),
              prog.path() + QStringLiteral("/tool"));
}

// Although a comes first in PATH, b's bare arj wins, because every folder is searched for the bare
// name before any extension is tried. arj.EXE is found only after the bare file is removed.
TEST(RunnerSearch, BareNameBeforeTheWindowsExtensionsInEveryFolder) {
    QTemporaryDir a, b, prog;
    MakeExe(a.path(), QStringLiteral("arj.EXE"));
    MakeExe(b.path(), QStringLiteral("arj"));
    const QString path = a.path() + u':' + b.path();
    EXPECT_EQ(wexec_detail::SearchProgram(QStringLiteral("arj"), true, prog.path(), path),
              b.path() + QStringLiteral("/arj"));
    QFile::remove(b.filePath(QStringLiteral("arj")));
    EXPECT_EQ(wexec_detail::SearchProgram(QStringLiteral("arj"), true, prog.path(), path),
              a.path() + QStringLiteral("/arj.EXE"));
}

// With the preference set, .EXE comes before .COM; without it, .COM comes first. .BAT is used only
// when neither is present, and a lower-case extension also matches.
TEST(RunnerSearch, ExtensionOrderFollowsPreferExe) {
    QTemporaryDir a, prog;
    MakeExe(a.path(), QStringLiteral("arj.COM"));
    MakeExe(a.path(), QStringLiteral("arj.EXE"));
    MakeExe(a.path(), QStringLiteral("arj.BAT"));
    EXPECT_EQ(wexec_detail::SearchProgram(QStringLiteral("arj"), true, prog.path(), a.path()),
              a.path() + QStringLiteral("/arj.EXE"));
    EXPECT_EQ(wexec_detail::SearchProgram(QStringLiteral("arj"), false, prog.path(), a.path()),
              a.path() + QStringLiteral("/arj.COM"));
    QFile::remove(a.filePath(QStringLiteral("arj.COM")));
    QFile::remove(a.filePath(QStringLiteral("arj.EXE")));
    EXPECT_EQ(wexec_detail::SearchProgram(QStringLiteral("arj"), true, prog.path(), a.path()),
              a.path() + QStringLiteral("/arj.BAT"));
    QFile::remove(a.filePath(QStringLiteral("arj.BAT")));
    MakeExe(a.path(), QStringLiteral("arj.exe"));  // the lower-case form is found as well
    EXPECT_EQ(wexec_detail::SearchProgram(QStringLiteral("arj"), true, prog.path(), a.path()),
              a.path() + QStringLiteral("/arj.exe"));
}

TEST(RunnerSearch, NameWithExtensionIsSearchedOnlyUnderThatName) {
    QTemporaryDir a, prog;
    MakeExe(a.path(), QStringLiteral("jar32.exe.EXE"));
    MakeExe(a.path(), QStringLiteral("jar32"));
    EXPECT_TRUE(wexec_detail::SearchProgram(QStringLiteral("jar32.exe"), true, prog.path(), a.path()).isEmpty());
    MakeExe(a.path(), QStringLiteral("jar32.exe"));
    EXPECT_EQ(wexec_detail::SearchProgram(QStringLiteral("jar32.exe"), true, prog.path(), a.path()),
              a.path() + QStringLiteral("/jar32.exe"));
}

// The link makes the bare word "arj" resolve through PATH to arj.EXE, which runs RunnerChild. The
// debug text shows the full path followed by the rest of the line unchanged, doubled blanks
// included. The child gets ARGC 4: the program, argv, x and "y z".
TEST(RunnerSearch, BareWordCommandStartsTheFoundProgramWithTheArgumentsUnchanged) {
    QTemporaryDir a;
    ASSERT_TRUE(QFile::link(ChildPath(), a.filePath(QStringLiteral("arj.EXE"))));
    const QByteArray path = a.path().toUtf8();
    EnvGuard env("PATH", &path);
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    p.Command = QStringLiteral("arj argv  x   \"y z\"");
    ASSERT_TRUE(p.Execute());
    const QString full = a.path() + QStringLiteral("/arj.EXE");
    EXPECT_TRUE(r.events.contains(QStringLiteral("debug:Process Full File Name: ") + full));
    EXPECT_TRUE(
        r.events.contains(QStringLiteral("debug:Creating Process: [") + full + QStringLiteral(" argv  x   \"y z\"]")));
    EXPECT_EQ(r.bytes, QByteArray("ARGC=4\nARG[1]=argv\nARG[2]=x\nARG[3]=y z\n"));
}

// ---- Failure table ----------------------------------------------------------------------------

namespace {
// Uses up descriptors until only `leave` are free (soft limit lowered for the test).
class FdExhauster {
public:
    // Lowers the soft limit to at most 512 so the loop ends quickly, opens /dev/null until open
    // fails, then closes `leave` of those descriptors so exactly that many are free. O_CLOEXEC
    // keeps them out of any child that is started.
    explicit FdExhauster(int leave) {
        getrlimit(RLIMIT_NOFILE, &m_old);
        rlimit low = m_old;
        low.rlim_cur = std::min<rlim_t>(m_old.rlim_cur, 512);
        setrlimit(RLIMIT_NOFILE, &low);
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            m_fds.push_back(fd);
        }
        for (int i = 0; i < leave && !m_fds.empty(); ++i) {
            ::close(m_fds.back());
            m_fds.pop_back();
        }
    }
    // Closes every descriptor it holds and restores the saved limit.
    ~FdExhauster() {
        for (int fd : m_fds) ::close(fd);
        setrlimit(RLIMIT_NOFILE, &m_old);
    }

private:
    std::vector<int> m_fds;
    rlimit m_old{};
};
}  // namespace

// With no descriptor free, pipe creation fails with EMFILE: no complete event, and UseShow stays
// 0.
TEST(RunnerFailures, PipeCannotBeMade) {
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    p.Command = Child() + QStringLiteral(" out:x");
    // The exhauster lives only around Execute, so the checks below run with descriptors available
    // again.
    bool ok;
    {
        FdExhauster ex(0);
        ok = p.Execute();
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(p.LastError, EMFILE);
    EXPECT_TRUE(r.events.contains(QStringLiteral("error:Error CreatePipe : %1").arg(EMFILE)))
        << r.AllText().toStdString();
    EXPECT_EQ(r.completes, 0);
    EXPECT_EQ(p.UseShow, 0);
}

// With two free descriptors, the pipe gets both and the duplicate fails with EMFILE.
TEST(RunnerFailures, WriteEndCannotBeDuplicated) {
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    p.Command = Child() + QStringLiteral(" out:x");
    const int before = OpenFdCount();
    bool ok;
    {
        FdExhauster ex(2);  // the pipe fits, its duplicate does not
        ok = p.Execute();
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(p.LastError, EMFILE);
    EXPECT_TRUE(r.events.contains(QStringLiteral("error:Error DuplicateHandle: %1").arg(EMFILE)))
        << r.AllText().toStdString();
    EXPECT_EQ(r.completes, 0);
    EXPECT_EQ(OpenFdCount(), before);  // all three pipe handles closed
}

// The file is executable but has no interpreter line, so exec fails with ENOEXEC. The error text
// masks -pSECRET as -p***, the last event is the closing of the redirection handles, no complete
// fires, and the descriptor count returns to its earlier value.
TEST(RunnerFailures, ProgramCannotBeStarted) {
    QTemporaryDir tmp;
    const QString bad = tmp.filePath(QStringLiteral("notaprogram"));
    WriteFile(bad, QByteArray("\x01\x02\x03 garbage, no interpreter line\n"), true);
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    p.Command = bad + QStringLiteral(" -pSECRET a");
    const int before = OpenFdCount();
    EXPECT_FALSE(p.Execute());
    EXPECT_EQ(p.LastError, ENOEXEC);
    EXPECT_EQ(r.events.last(), QStringLiteral("debug:Closing Redirection Handles"));
    EXPECT_TRUE(r.events.contains(QStringLiteral("error:CreateProcess Error (%1) ").arg(ENOEXEC) + bad +
                                  QStringLiteral(" -p*** a")));
    EXPECT_EQ(r.completes, 0);
    EXPECT_EQ(OpenFdCount(), before);
}

// The exception from the callback leaves Execute, yet OnComplete still runs once and Running is
// false. The child is later reaped, and the descriptors come back.
TEST(RunnerFailures, ExceptionInAnEventStillCleansUpAndCompletes) {
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    p.OnRedirectChar = [](TRunProcess*, char) { throw std::runtime_error("owner failed"); };
    p.Command = Child() + QStringLiteral(" out:x sleep:300");
    const int before = OpenFdCount();
    EXPECT_THROW(p.Execute(), std::runtime_error);
    EXPECT_EQ(r.completes, 1);
    EXPECT_FALSE(p.Running());
    const pid_t pid = p.ProcessId();
    EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid) && ZombieChildren() == 0; }, 5000));
    EXPECT_TRUE(WaitFor([&] { return OpenFdCount() == before; }, 3000));
}

// Inside OnComplete, Running still reports true, and a nested Execute is refused with false.
TEST(RunnerFailures, NoSecondRunFromInsideAnEvent) {
    TRunProcess p;
    bool inner = true;
    p.OnComplete = [&](TRunProcess* s) {
        if (s->Running()) inner = s->Execute();
        return true;
    };
    p.Command = Child();
    ASSERT_TRUE(p.Execute());
    EXPECT_FALSE(inner);
}

// ---- Passwords never reach a text -------------------------------------------------------------

TEST(RunnerPasswords, DebugAndErrorTextsAreMaskedWhileTheChildGetsThePassword) {
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    // The -p, quoted -g and -P values all become *** in the debug texts, while the child receives
    // each one in full. ARGC is 5.
    p.Command = Child() + QStringLiteral(" argv -pSECRET1 -g\"my SECRET2\" -PSECRET3");
    ASSERT_TRUE(p.Execute());
    EXPECT_FALSE(r.AllText().contains(QStringLiteral("SECRET"))) << r.AllText().toStdString();
    EXPECT_TRUE(r.events.contains(QStringLiteral("debug:Creating Process: [") + Child() +
                                  QStringLiteral(" argv -p*** -g*** -P***]")));
    EXPECT_EQ(r.bytes, QByteArray("ARGC=5\nARG[1]=argv\nARG[2]=-pSECRET1\nARG[3]=-gmy SECRET2\nARG[4]=-PSECRET3\n"));

    r.events.clear();
    // The not-found error text is masked too.
    p.Command = QStringLiteral("no-such-program-plr -pSECRET x");
    EXPECT_FALSE(p.Execute());
    EXPECT_EQ(r.events, QStringList{QStringLiteral("error:Process not found: \"no-such-program-plr -p*** x\"")});
}

// Rows show the rules: -p followed by a blank, or -jg with nothing after it, has no value and
// stays as it is. A quoted "-pSECRET" loses its quotes when masked. Switches inside quoted paths,
// and other switches such as -hg1 or -hk, are left alone.
TEST(RunnerPasswords, MaskPasswordSwitchesTable) {
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"/a/jar32 l -jb1- -gSECRET \"/x/a.j\"", "/a/jar32 l -jb1- -g*** \"/x/a.j\""},
        {"/a/jar32 x  -y  -gSECRET  -he  \"a.j\"", "/a/jar32 x  -y  -g***  -he  \"a.j\""},
        {"rar a -p\"my pw\" -hp\"my pw\"  \"x.rar\"  @list", "rar a -p*** -hp***  \"x.rar\"  @list"},
        {"rkive -v -y -PSecret arch", "rkive -v -y -P*** arch"},
        {"rkive -c -Kkey -pf -p0 a", "rkive -c -K*** -p*** -p*** a"},
        {"jar32 y \"a.j\"  -gold  -jgnew  -hk ", "jar32 y \"a.j\"  -g***  -jg***  -hk "},
        {"jar32 y \"a.j\" -jg ", "jar32 y \"a.j\" -jg "},  // empty new password: nothing to hide
        {"7za t -p \"a.7z\"", "7za t -p \"a.7z\""},
        {"7za x \"-pSECRET\" a", "7za x -p*** a"},
        {"jar32 a -hg1 -hy -hbd0 -jb1- -y", "jar32 a -hg1 -hy -hbd0 -jb1- -y"},
        {"jar32 x \"/home/u/my -pictures/a.j\" -o\"/t -gx\"", "jar32 x \"/home/u/my -pictures/a.j\" -o\"/t -gx\""},
        {"", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MaskPasswordSwitches(QString::fromUtf8(r.in)), QString::fromUtf8(r.out)) << r.in;
}

// Listing the known secrets lets a value with blanks be masked even without quotes; an empty entry
// in the list hides nothing. Through MaskTexts, the runner masks "top secret" in every text, while
// the child still receives -gtop and secret as two arguments.
TEST(RunnerPasswords, KnownSecretsAreHiddenEvenWhenUnquotedWithBlanks) {
    EXPECT_EQ(
        MaskPasswordSwitches(QStringLiteral("jar32 x -gmy secret pw -y \"a.j\""), {QStringLiteral("my secret pw")}),
        QStringLiteral("jar32 x -g*** -y \"a.j\""));
    EXPECT_EQ(MaskPasswordSwitches(QStringLiteral("jar32 y \"a.j\" -gold pw -jgnew one "),
                                   {QStringLiteral("old pw"), QStringLiteral("new one"), QString()}),
              QStringLiteral("jar32 y \"a.j\" -g*** -jg*** "));
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    p.MaskTexts = {QStringLiteral("top secret")};
    p.Command = Child() + QStringLiteral(" argv -gtop secret x");
    ASSERT_TRUE(p.Execute());
    EXPECT_FALSE(r.AllText().contains(QStringLiteral("secret"))) << r.AllText().toStdString();
    EXPECT_TRUE(r.bytes.contains("ARG[2]=-gtop\nARG[3]=secret\n"));  // the child still gets its line
}

// ---- Show mode --------------------------------------------------------------------------------

TEST(RunnerShow, WithoutADisplayTheProgramRunsUncaptured) {
    // With neither display variable set, UseShow 1 runs the program without a terminal and without
    // capture. UseShow keeps its value, and no console program is registered.
    EnvGuard d("DISPLAY", nullptr), w("WAYLAND_DISPLAY", nullptr);
    QTemporaryDir tmp;
    const QString marker = tmp.filePath(QStringLiteral("ran"));
    TRunProcess p;
    Recorder r;
    r.Attach(p);
    p.UseShow = 1;
    p.Command = Child() + QStringLiteral(" touch:") + marker;
    ASSERT_TRUE(p.Execute());
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_TRUE(r.bytes.isEmpty());
    EXPECT_EQ(p.UseShow, 1);
    EXPECT_FALSE(CancelConsoleRun());
}

TEST(RunnerShow, WithADisplayTheProgramRunsInATerminalEmulator) {
    QTemporaryDir bin, tmp;
    const QString record = tmp.filePath(QStringLiteral("args"));
    // A stand-in terminal: records its arguments, then runs the program after "-e".
    WriteFile(bin.filePath(QStringLiteral("xterm")),
              QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > ") + QFile::encodeName(record) +
                  "\nwhile [ \"$1\" != -e ]; do shift; done\nshift\nexec \"$@\"\n",
              true);
    // A display is set, and PATH holds only the recording xterm, so that script is the terminal
    // that gets chosen.
    const QByteArray display(":7"), path = bin.path().toUtf8();
    EnvGuard d("DISPLAY", &display), e("PATH", &path);
    const QString marker = tmp.filePath(QStringLiteral("ran"));
    TRunProcess p;
    p.UseShow = 1;
    // "sleep:1 0" stays one argument. RunnerChild's atol stops at the blank and sleeps 1 ms, which
    // shows the quoted argument reached the terminal as a single word.
    p.Command = QStringLiteral("RunnerChild touch:") + marker + QStringLiteral(" \"sleep:1 0\"");
    ASSERT_TRUE(p.Execute());
    EXPECT_TRUE(QFile::exists(marker));
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The terminal receives -T, DOSPlr and -e, then the program path resolved to the RunnerChild
    // beside the tests, then each argument unquoted, one per line.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("-T\nDOSPlr\n-e\n") + Child() +
                                                  QStringLiteral("\ntouch:") + marker +
                                                  QStringLiteral("\nsleep:1 0\n"));
    EXPECT_EQ(wexec_detail::TerminalCommand({QStringLiteral("/p")}),
              (QStringList{bin.filePath(QStringLiteral("xterm")), QStringLiteral("-T"), QStringLiteral("DOSPlr"),
                           QStringLiteral("-e"), QStringLiteral("/p")}));
}

// Blanks and "=" in the value come back unchanged; an unset variable gives an empty string.
TEST(RunnerMisc, GetEnvVar) {
    const QByteArray v("a b=c");
    EnvGuard g("PLR_RUNNER_TEST_VAR", &v);
    EXPECT_EQ(TRunProcess::GetEnvVar(QStringLiteral("PLR_RUNNER_TEST_VAR")), QStringLiteral("a b=c"));
    EXPECT_TRUE(TRunProcess::GetEnvVar(QStringLiteral("PLR_RUNNER_TEST_UNSET")).isEmpty());
}

// Waiting and non-waiting runs alternate, and every child must be reaped within 5 s of the last
// run.
TEST(RunnerMisc, NoZombiesAfterManyRuns) {
    for (int i = 0; i < 20; ++i) {
        TRunProcess p;
        p.UseWait = (i % 2) == 0;
        p.Command = Child() + QStringLiteral(" out:x");
        ASSERT_TRUE(p.Execute());
    }
    EXPECT_TRUE(WaitFor([] { return ZombieChildren() == 0; }, 5000));
}

// ---- Without pidfd (fallback: the end of the program is found by polling) --------------------

class RunnerNoPidfd : public ::testing::Test {
protected:
    // Turns pidfd off for each test in this fixture; TearDown turns it back on, so later tests use
    // it again.
    void SetUp() override { wexec_detail::SetPidfdEnabled(false); }
    void TearDown() override { wexec_detail::SetPidfdEnabled(true); }
};

// The three blocks check capture, an aborted wait and a run without waiting, with the program's
// end found only by polling.
TEST_F(RunnerNoPidfd, CaptureWaitAbortAndNoWaitStillWork) {
    {
        TRunProcess p;
        Recorder r;
        r.Attach(p, true);
        p.Command = Child() + QStringLiteral(" out:one err:two sleep:150 big:100000 nonl:end");
        ASSERT_TRUE(p.Execute());
        // The 8 bytes of "one\ntwo\n", 100000 x-bytes with an LF (100001), and "end" (3) must all
        // be captured, including the tail written just before the exit.
        EXPECT_EQ(r.bytes.size(), 8 + 100001 + 3);
        EXPECT_TRUE(r.bytes.startsWith("one\ntwo\nxx"));
        EXPECT_EQ(r.completes, 1);
        EXPECT_GE(r.taskSwitches, 1);
    }
    {
        TRunProcess p;
        int calls = 0;
        // The second query returns false and ends the wait long before the 3000 ms wait is over.
        // The program remains registered, so the cancel below ends it.
        p.OnTaskSwitch = [&](TRunProcess*) { return ++calls < 2; };
        p.Command = Child() + QStringLiteral(" waitint:3000");
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(p.Execute());
        EXPECT_LT(t.elapsed(), 1500);
        const pid_t pid = p.ProcessId();
        EXPECT_TRUE(CancelConsoleRun());
        EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid) && ZombieChildren() == 0; }, 5000));
    }
    {
        TRunProcess p;
        // Without waiting, the program must still be reaped once it ends, even though pidfd is
        // off.
        p.UseWait = false;
        p.Command = Child() + QStringLiteral(" sleep:200 out:x");
        ASSERT_TRUE(p.Execute());
        const pid_t pid = p.ProcessId();
        EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid) && ZombieChildren() == 0; }, 5000));
    }
}
