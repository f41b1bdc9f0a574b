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

#include <cstdio>
#include <functional>
#include <string>

#include "BenchWindow.h"
#include "EventLoopGaps.h"

namespace {

using Figures = brantel::bench::Gaps;
using brantel::bench::TimedApplication;
using brantel::bench::Turns;

// Starts `job` from the event loop and turns it until `done` holds.
Figures Measure(const std::function<void()>& job, const std::function<bool()>& done, Turns how = Turns::Busy) {
    return brantel::bench::MeasureGaps(job, done, how);
}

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
