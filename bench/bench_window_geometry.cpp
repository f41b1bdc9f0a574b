// Loads a file of a small object and a large one (FACES faces, 1,000,000 by
// default) into the real window, shows the small one in View > Geometry, then
// puts the report's caret on the large object's header as a jump does, and
// reports the time until its picture is on screen and the longest gap between
// two turns of the event loop meanwhile; then the same for the caret on one
// of its vertices (the panel lists the faces that use it).
//   xvfb-run -a -s "-screen 0 1024x768x24" env LIBGL_ALWAYS_SOFTWARE=1 bench_window_geometry [FACES]
// Built against an earlier tree with -DBRANTEL_BENCH_BEFORE.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QWindow>

#include <cstdio>
#include <string>

#include "BenchWindow.h"
#include "EventLoopGaps.h"
#include "geometry/GeometryScene.h"
#include "support/GeometryFixture.h"
#include "support/TempFolder.h"
#include "ui/geometry/GeometryView.h"
#include "ui/geometry/GeometryWindow.h"
#include "ui/report/ReportView.h"

using namespace brantel;

namespace {

// Puts the caret at the start of `line` and says so, as the report view does.
void PutCaret(TForm1& form, std::int64_t line) {
    ReportText& report = form.session.report;
    report.SetSelectionStart(report.lineStart(static_cast<std::size_t>(line)));
    report.SetSelectionLength(0);
    emit form.Memo1->selectionMoved();
}

void Print(const char* what, const bench::Gaps& gaps) {
    std::printf("%-22s %6lld ms until shown, longest event-loop gap %5lld ms, longest busy stretch of the window's thread %6.1f ms\n",
                what, static_cast<long long>(gaps.totalMs), static_cast<long long>(gaps.longestGapMs), gaps.longestBusyMs);
}

}  // namespace

int main(int argc, char** argv) {
    bench::TimedApplication app(argc, argv);
    const std::uint32_t faces = argc > 1 ? static_cast<std::uint32_t>(std::stoul(argv[1])) : 1000000;
    if (!GeometryView::openGLAvailable()) {
        std::fprintf(stderr, "bench_window_geometry: no OpenGL 3.3 core context on this display\n");
        return 2;
    }
    testing::TempFolder folder;
    const std::string path = folder.file("large.col");
    testing::writeFile(path, testing::encodeRecords({testing::rampRecord(), testing::gridRecord(faces, "large")}));
    bench::BenchWindow main(path.c_str());
    TForm1& form = *main.form;
    form.m1_1->trigger();
    QApplication::processEvents();

    form.m5_1Click();
    GeometryWindow* window = form.geometryWindow();
    window->resize(800, 600);
    QElapsedTimer waited;
    waited.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) && waited.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    const ReportText& report = form.session.report;
    const std::int64_t small = testing::lineStartingWith(report, "Name: ramp") - 1;
    const std::int64_t large = testing::lineStartingWith(report, "Name: large") - 1;
    const std::int64_t vertex = testing::lineStartingWith(report, "V 000", static_cast<std::size_t>(large));
    if (small < 0 || large < 0 || vertex < 0) {
        std::fprintf(stderr, "bench_window_geometry: the report lacks the objects' lines\n");
        return 1;
    }
    // Done once a frame reached the screen with the whole large object in it.
    bool largeShown = false;
    QObject::connect(window->view(), &QOpenGLWidget::frameSwapped, [&] {
#ifdef BRANTEL_BENCH_BEFORE
        const bool whole = true;  // every frame drew the whole object
#else
        const bool whole = window->view()->pictureComplete();
#endif
        largeShown = largeShown || (window->scene() && window->scene()->record.faces.size() == faces && whole);
    });
    const auto smallShown = [&] { return window->scene() && window->scene()->record.faces.size() < faces; };
    bench::MeasureGaps([&] { PutCaret(form, small); }, smallShown);

    QElapsedTimer idle;
    const bench::Gaps rest = bench::MeasureGaps([&] { idle.start(); }, [&] { return idle.elapsed() >= 1000; });
    app.longestMs = 0;
    // When the read and the building are done (the scene is in the window), apart from the drawing.
    QElapsedTimer sinceMove;
    qint64 sceneMs = -1;
    const bench::Gaps shown = bench::MeasureGaps([&] { sinceMove.start(); PutCaret(form, large); }, [&] {
        if (sceneMs < 0 && window->scene() && window->scene()->record.faces.size() == faces) sceneMs = sinceMove.elapsed();
        return largeShown;
    });
    const double busiest = app.longestMs;
    const QString busiestWhat = app.longestWhat;
    const bench::Gaps info = bench::MeasureGaps([&] { PutCaret(form, vertex); }, [] { return true; });

    main.printErrors();
    std::printf("%u faces\n", faces);
    Print("idle:", rest);
    Print("caret onto the object:", shown);
    std::printf("object read and built after %lld ms\n", static_cast<long long>(sceneMs));
    std::printf("busiest single event meanwhile: %.1f ms, %s\n", busiest, qPrintable(busiestWhat));
    Print("caret onto a vertex:", info);
    return largeShown ? 0 : 1;
}
