// Loads a file into the real window (offscreen) through the Load command and
// reports the time, peak memory (in 10^6 bytes, as the report's size) and the
// longest stretch without event pumping, the end of the load included.
//   QT_QPA_PLATFORM=offscreen bench_window_load FILE

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <fstream>
#include <string>

#include "BenchWindow.h"

namespace {

long peakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_window_load FILE\n");
        return 64;
    }
    brantel::bench::BenchWindow window(argv[1]);
    brantel::TForm1& form = *window.form;

    QElapsedTimer timer;
    timer.start();
    form.m1_1->trigger();
    const qint64 loadMs = timer.elapsed();
    // The first round of events after the load (layout and paint of the new
    // report) is a stretch without pumping too.
    timer.start();
    QApplication::processEvents();
    const qint64 firstPaintMs = timer.elapsed();

    // Both in units of 10^6 bytes.
    const double reportMb = static_cast<double>(form.session.report.size()) / 1e6;
    const double peakMb = static_cast<double>(peakRssKb()) * 1024.0 / 1e6;
    window.printErrors();
    std::printf("window load: %lld ms\n", static_cast<long long>(loadMs));
    std::printf("report: %.1f MB, peak RSS %.1f MB (%.2f x report)\n", reportMb, peakMb, peakMb / reportMb);
    std::printf("longest time between two event pumps: %lld ms (the load's end included), first events after the load: %lld ms\n",
                static_cast<long long>(form.longestPumpGapMs()), static_cast<long long>(firstPaintMs));
    return 0;
}
