// Loads FILE (a collision file or a 3D model) into the real window (offscreen),
// then runs View > Check file and View > Compare with... OTHER through the
// menu, and reports for each (the load included) the
// time until its list is complete and the longest gap between two turns of
// the window's event loop meanwhile (a 1 ms timer that notes when it runs).
//   QT_QPA_PLATFORM=offscreen bench_window_jobs FILE OTHER

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "BenchWindow.h"

namespace {

struct Figures {
    qint64 totalMs = 0;
    qint64 longestGapMs = 0;
    // The most processor time the window's thread spent between two turns:
    // what the window did itself, apart from waiting for a busy machine.
    double longestBusyMs = 0;
};

double ThreadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// How the loop turns meanwhile: at once again (the window's thread never
// idles), or waiting for the next event as the program does, which leaves the
// processor to work running on another thread.
enum class Turns { Busy, Waiting };

// Starts `job` from the event loop, as a menu click would, and turns the loop
// until `done` holds after it.
Figures Measure(const std::function<void()>& job, const std::function<bool()>& done, Turns how = Turns::Busy) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastTurn = 0, longest = 0;
    double lastCpu = ThreadCpuMs(), longestBusy = 0;
    QTimer turns;
    turns.setTimerType(Qt::PreciseTimer);
    turns.setInterval(1);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - lastTurn);
        lastTurn = now;
        const double cpu = ThreadCpuMs();
        longestBusy = std::max(longestBusy, cpu - lastCpu);
        lastCpu = cpu;
    });
    bool returned = false;
    QTimer::singleShot(0, [&] {
        lastTurn = clock.elapsed();
        lastCpu = ThreadCpuMs();
        job();
        returned = true;
    });
    turns.start();
    while (!returned || !done()) {
        if (how == Turns::Busy) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        } else {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);  // the 1 ms timer wakes it
        }
    }
    // What the job left for the next turn (the list's first paint) counts too.
    QApplication::processEvents();
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - lastTurn);
    longestBusy = std::max(longestBusy, ThreadCpuMs() - lastCpu);
    turns.stop();
    return {now, longest, longestBusy};
}

// Notes the event that kept the window's thread busiest, to tell what a long
// stretch was made of.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const double start = ThreadCpuMs();
        const int type = event->type();
        const bool result = QApplication::notify(receiver, event);
        const double spent = ThreadCpuMs() - start;
        if (spent > longestMs) {
            longestMs = spent;
            longestWhat = QString("event %1 to %2 '%3'").arg(type).arg(receiver->metaObject()->className(), receiver->objectName());
        }
        return result;
    }
    double longestMs = 0;
    QString longestWhat;
};

}  // namespace

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_window_jobs FILE OTHER\n");
        return 64;
    }
    brantel::bench::BenchWindow window(argv[1]);
    brantel::TForm1& form = *window.form;
    brantel::testing::FakeDialogs& dialogs = window.dialogs;
    // A model's conversion shares the processor with the window's thread.
    const Figures load = Measure([&] { form.m1_1->trigger(); }, [&] { return window.loadDone(); }, Turns::Waiting);

    const auto checkDone = [&] { return window.checkDone(); };
    const auto compareDone = [&] { return window.compareDone(); };
    // The floor: the same loop with nothing to do for a while, on a machine
    // that may be busy with other work.
    QElapsedTimer idle;
    const Figures rest = Measure([&] { idle.start(); }, [&] { return idle.elapsed() >= 2000; });
    app.longestMs = 0;
    const Figures check = Measure([&] { form.m5_2->trigger(); }, checkDone);
    dialogs.openAnswers.push_back(QString::fromLocal8Bit(argv[2]));
    const Figures compare = Measure([&] { form.m5_3->trigger(); }, compareDone);
    // Again, with the windows made: the work alone.
    const Figures checkAgain = Measure([&] { form.m5_2->trigger(); }, checkDone);
    dialogs.openAnswers.push_back(QString::fromLocal8Bit(argv[2]));
    const Figures compareAgain = Measure([&] { form.m5_3->trigger(); }, compareDone);

    window.printErrors();
    const auto print = [](const char* what, const Figures& f) {
        std::printf("%-14s %6lld ms until complete, longest event-loop gap %4lld ms, longest busy stretch of the window's thread %6.1f ms\n",
                    what, static_cast<long long>(f.totalMs), static_cast<long long>(f.longestGapMs), f.longestBusyMs);
    };
    print("load:", load);
    print("idle:", rest);
    print("check:", check);
    print("compare:", compare);
    print("check again:", checkAgain);
    print("compare again:", compareAgain);
    std::printf("busiest single event: %.1f ms, %s\n", app.longestMs, qPrintable(app.longestWhat));
#ifndef BRANTEL_BENCH_BEFORE
    std::printf("rows: check %d, compare %d\n", form.checkDialog->findChild<QTableView*>("table")->model()->rowCount(),
                form.compareWindow->findChild<QTableView*>("table")->model()->rowCount());
#endif
    return 0;
}
