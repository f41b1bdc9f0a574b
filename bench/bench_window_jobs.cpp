// Loads FILE into the real window (offscreen), then runs View > Check file and
// View > Compare with... OTHER through the menu, and reports for each the
// time until its list is complete and the longest gap between two turns of
// the window's event loop meanwhile (a 1 ms timer that notes when it runs).
//   QT_QPA_PLATFORM=offscreen bench_window_jobs FILE OTHER

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "EventLoopGaps.h"

#ifdef BRANTEL_BENCH_BEFORE
#include "BrantelU.h"
#include "FakeDialogs.h"
#else
#include "support/FakeDialogs.h"
#include "ui/main/BrantelU.h"
#include "ui/main/CheckDialog.h"
#include "ui/main/CompareWindow.h"
#endif

namespace {

using Figures = brantel::bench::Gaps;
using brantel::bench::MeasureGaps;
using TimedApplication = brantel::bench::TimedApplication;

}  // namespace

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_window_jobs FILE OTHER\n");
        return 64;
    }
    char folder[] = "/tmp/brantel-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    brantel::testing::FakeDialogs dialogs;
    dialogs.openAnswers.push_back(QString::fromLocal8Bit(argv[1]));
    brantel::TForm1 form(dialogs, brantel::SettingsPlace{std::string(folder) + "/Mirelok.ini", "/tmp/"}, {});
    form.show();
    QApplication::processEvents();
    form.m1_1->trigger();
    QApplication::processEvents();

#ifdef BRANTEL_BENCH_BEFORE
    // The list is complete when the menu command returns.
    const auto checkDone = [] { return true; };
    const auto compareDone = [] { return true; };
#else
    const auto checkDone = [&] { return form.checkDialog && !form.checkDialog->isRunning(); };
    const auto compareDone = [&] { return form.compareWindow && !form.compareWindow->isRunning(); };
#endif
    // The floor: the same loop with nothing to do for a while, on a machine
    // that may be busy with other work.
    QElapsedTimer idle;
    const Figures rest = MeasureGaps([&] { idle.start(); }, [&] { return idle.elapsed() >= 2000; });
    app.longestMs = 0;
    const Figures check = MeasureGaps([&] { form.m5_2->trigger(); }, checkDone);
    dialogs.openAnswers.push_back(QString::fromLocal8Bit(argv[2]));
    const Figures compare = MeasureGaps([&] { form.m5_3->trigger(); }, compareDone);
    // Again, with the windows made: the work alone.
    const Figures checkAgain = MeasureGaps([&] { form.m5_2->trigger(); }, checkDone);
    dialogs.openAnswers.push_back(QString::fromLocal8Bit(argv[2]));
    const Figures compareAgain = MeasureGaps([&] { form.m5_3->trigger(); }, compareDone);

    for (const QString& error : dialogs.errors) std::fprintf(stderr, "error: %s\n", qPrintable(error));
    const auto print = [](const char* what, const Figures& f) {
        std::printf("%-14s %6lld ms until complete, longest event-loop gap %4lld ms, longest busy stretch of the window's thread %6.1f ms\n",
                    what, static_cast<long long>(f.totalMs), static_cast<long long>(f.longestGapMs), f.longestBusyMs);
    };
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
    form.close();
    std::remove((std::string(folder) + "/Mirelok.ini").c_str());
    ::rmdir(folder);
    return 0;
}
