// Loads a file into the real window (offscreen) through the Load command and
// reports the time, peak memory (in 10^6 bytes, as the report's size) and the
// longest stretch without event pumping, the end of the load included; then
// what fresh memory costs and the time of the same load again.
//   QT_QPA_PLATFORM=offscreen bench_window_load FILE

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>

#include <sys/mman.h>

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

// Milliseconds the kernel takes to hand this process `bytes` of fresh memory,
// laid out as the report's text is: the window keeps its report whole, and
// every fresh page is zeroed before it is first written. -1 when it cannot say.
long freshMemoryMs(std::size_t bytes) {
    if (bytes == 0) return 0;
    void* range = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED) return -1;
    ::madvise(range, bytes, MADV_HUGEPAGE);
    QElapsedTimer timer;
    timer.start();
    long ms = -1;
#ifdef MADV_POPULATE_WRITE
    if (::madvise(range, bytes, MADV_POPULATE_WRITE) == 0) ms = static_cast<long>(timer.elapsed());
#endif
    ::munmap(range, bytes);
    return ms;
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
    std::printf("fresh memory of the report's size committed afterwards in %ld ms (part of the load's work)\n",
                freshMemoryMs(static_cast<std::size_t>(form.session.report.size())));

    // The same load again, into memory just given back. Where the machine's
    // host takes back memory left free for a few seconds, as a virtual
    // machine's host may, a first load waits for the host at every fresh page
    // and this one does not: the difference is the host's, not the load's.
    window.dialogs.openAnswers.push_back(QString::fromLocal8Bit(argv[1]));
    timer.start();
    form.m1_1->trigger();
    std::printf("second load, into memory just given back: %lld ms\n", static_cast<long long>(timer.elapsed()));
    return 0;
}
