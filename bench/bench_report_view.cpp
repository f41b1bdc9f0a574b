// Opens a report of a million lines in the view offscreen and paints its first
// and its last page. Prints milliseconds, peak resident memory and the size.
//
//   bench_report_view [lines]

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "report/ReportText.h"
#include "ui/report/ReportView.h"

namespace {

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when unknown.
long statusKb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

double ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Lines like the per-object values of a real report.
void fill(brantel::ReportText& report, long lines) {
    report.AddLine("Brantel collision report");
    char line[96];
    unsigned state = 12345;
    for (long i = 1; i < lines; ++i) {
        state = state * 1103515245u + 12345u;
        const double a = static_cast<double>(state % 1000000) / 1e6;
        const double b = -static_cast<double>(state % 9000) / 1000.0;
        const double c = static_cast<double>(state % 2500) / 1000.0;
        std::snprintf(line, sizeof line, "V %03ld: %9.6f; %9.6f; %9.6f", i % 1000, a, b, c);
        report.AddLine(line);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long lines = argc > 1 ? std::atol(argv[1]) : 1'000'000;

    QElapsedTimer fillTimer;
    fillTimer.start();
    brantel::ReportText report;
    fill(report, lines);
    const double fillMs = ms(fillTimer);
    const long rssBeforeView = statusKb("VmRSS");

    QElapsedTimer total;
    total.start();
    QElapsedTimer step;
    step.start();
    brantel::ReportView view(report);
    view.resize(800, 600);
    view.show();
    QApplication::processEvents();
    view.viewport()->repaint();
    const double firstPaintMs = ms(step);

    step.restart();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(&view, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(&view, &release);
    QApplication::processEvents();
    view.viewport()->repaint();
    const double endPaintMs = ms(step);
    const double totalMs = ms(total);

    const bool atEnd = view.firstVisibleLine() + view.visibleLineCount() >= report.pieceCount();

    // Paging up through the text, one repaint per page.
    constexpr int kPages = 200;
    step.restart();
    for (int i = 0; i < kPages; ++i) {
        QKeyEvent page(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
        QApplication::sendEvent(&view, &page);
        view.viewport()->repaint();
    }
    const double pageMs = ms(step) / kPages;

    // One line added outside a batch: the range pass over the index plus a paint.
    step.restart();
    report.AddLine("V 999:  9.999999; -9.999999;  9.999999");
    QApplication::processEvents();
    view.viewport()->repaint();
    const double appendMs = ms(step);

    std::printf("report:                 %ld lines, %llu bytes (filled in %.0f ms)\n", lines,
                static_cast<unsigned long long>(report.size()), fillMs);
    std::printf("create + first paint:   %8.1f ms\n", firstPaintMs);
    std::printf("Ctrl+End + paint:       %8.1f ms%s\n", endPaintMs, atEnd ? "" : "  (NOT AT END)");
    std::printf("creation to painted end:%8.1f ms\n", totalMs);
    std::printf("Page Up + paint (mean): %8.2f ms\n", pageMs);
    std::printf("AddLine + paint:        %8.2f ms\n", appendMs);
    std::printf("RSS before the view:    %8ld kB\n", rssBeforeView);
    std::printf("peak RSS (VmHWM):       %8ld kB\n", statusKb("VmHWM"));
    return atEnd ? 0 : 1;
}
