// bench_geometry_window [FACES] [ORBIT_FACES]
// The geometry view's drawing on the display it finds (run it under
// xvfb-run with LIBGL_ALWAYS_SOFTWARE=1 for Mesa's software renderer):
//   open    - read the record from the file, build the scene and the GPU
//             buffers, the whole picture on screen (target <= 1 s at
//             1,000,000 faces; a large object takes a few frames)
//   redraw  - the same view again (target <= 100 ms), and after the caret
//             moved to another face (the highlight changes)
//   orbit   - whole pictures per second while the camera turns, and frames
//             per second as the window draws it while the mouse drags (a
//             coarser stand-in for large objects; target >= 20)
//   wheel   - the geometry window zoomed by wheel steps, each step waiting
//             for its frame: steps per second, and the time from the last
//             step to the whole picture once the wheel rests
// Exit status 0 when every target is met, 1 when one is missed.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <QWheelEvent>

#include "support/CollisionFileBuilder.h"
#include "support/FakeDialogs.h"
#include "support/GeometryFixture.h"
#include "ui/geometry/GeometryWindow.h"
#include "ui/main/BrantelU.h"
#include "geometry/GeometryScene.h"
#include "ui/geometry/GeometryView.h"
#include "geometry/RecordGeometry.h"
#include "support/TempFolder.h"

using namespace brantel;

namespace {

// Asks for a frame and waits until it is on screen; milliseconds.
double Frame(GeometryView& view) {
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QObject::connect(&view, &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    view.update();
    loop.exec();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Frames until the picture is whole: a large object is drawn into the kept
// picture a slice per frame, and a frame that shows a part is no picture.
double WholePicture(GeometryView& view) {
    QElapsedTimer timer;
    timer.start();
    do {
        Frame(view);
    } while (!view.pictureComplete());
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Figures {
    double emptyMs = 0;                 // a frame with nothing to draw: the fixed cost
    double readMs = 0, sceneMs = 0;     // parts of the opening
    double openMs = 0, redrawMs = 0, caretMs = 0, fps = 0, movingFps = 0;
};

double Since(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

Figures Measure(const std::string& path, bool orbit) {
    Figures figures;
    geometry::Camera camera;
    GeometryView view(camera);
    view.resize(800, 600);
    view.show();
    Frame(view);  // the window and its context, before anything is timed
    figures.emptyMs = 1e9;
    for (int i = 0; i < 5; ++i) figures.emptyMs = std::min(figures.emptyMs, Frame(view));
    QElapsedTimer timer;
    timer.start();
    const auto stamp = StampOf(path);
    geometry::RecordRead read = geometry::ReadRecordGeometry(path, *stamp, 0, 1);
    figures.readMs = Since(timer);
    GeometryScene scene(std::move(read.geometry));
    figures.sceneMs = Since(timer) - figures.readMs;
    camera.fit(scene.stats.bounds);
    view.setScene(&scene);
    WholePicture(view);
    figures.openMs = Since(timer);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) best = std::min(best, WholePicture(view));
    figures.redrawMs = best;
    best = 1e9;
    for (std::uint32_t i = 0; i < 5; ++i) {
        view.setHighlight(Highlight{ElementRef{geometry::PickKind::Face, 1000 * i}, -1});
        best = std::min(best, WholePicture(view));
    }
    figures.caretMs = best;
    view.setHighlight(Highlight{});
    if (orbit) {
        int frames = 0;
        timer.restart();
        while (timer.elapsed() < 3000) {
            camera.orbit(4, 1);
            WholePicture(view);
            ++frames;
        }
        figures.fps = frames * 1000.0 / static_cast<double>(timer.elapsed());
        view.setMoving(true);
        Frame(view);  // the stand-in is built on the first move
        frames = 0;
        timer.restart();
        while (timer.elapsed() < 3000) {
            camera.orbit(4, 1);
            Frame(view);
            ++frames;
        }
        figures.movingFps = frames * 1000.0 / static_cast<double>(timer.elapsed());
        view.setMoving(false);
    }
    view.setScene(nullptr);
    return figures;
}

// Waits until `done`, handling events; false after `ms` milliseconds.
template <typename Done>
bool WaitFor(Done done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct WheelFigures {
    double stepsPerSecond = 0;
    double restMs = -1;  // no frame after the last step
};

// Through the whole window as a user has it: the file loaded into the main
// window, the caret on the object, wheel events sent to the canvas.
WheelFigures MeasureWheel(const testing::TempFolder& folder, const std::string& path) {
    WheelFigures figures;
    testing::FakeDialogs dialogs;
    TForm1 form(dialogs, SettingsPlace{folder.file("Mirelok.ini"), "/opt/"}, std::vector<std::string>{path});
    if (!WaitFor([&] { return !form.isLoading() && form.session.report.LineCount() > 1; }, 60000)) return figures;
    form.m5_1Click();
    GeometryWindow* window = form.geometryWindow();
    window->resize(800, 600);
    ReportText& report = form.session.report;
    const std::int64_t line = testing::lineStartingWith(report, "Name: grid");
    if (line < 0 || !window->view()) return figures;
    report.SetSelectionStart(report.lineStart(static_cast<std::size_t>(line)));
    window->followCaret();
    if (!WaitFor([&] { return window->scene() != nullptr; }, 60000)) return figures;
    GeometryView& view = *window->view();
    Frame(view);
    Frame(view);
    QWidget* canvas = window->canvas();
    const QPointF centre(canvas->width() / 2.0, canvas->height() / 2.0);
    int steps = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000) {
        // In and out in turn, so that the object stays in view.
        const int delta = (steps / 3) % 2 == 0 ? 120 : -120;
        QWheelEvent wheel(centre, canvas->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &wheel);
        Frame(view);
        ++steps;
    }
    figures.stepsPerSecond = steps * 1000.0 / static_cast<double>(timer.elapsed());
    timer.restart();
    bool swapped = false;
    QObject::connect(&view, &QOpenGLWidget::frameSwapped, &view, [&] { swapped = true; });
    // The whole picture, which a large object takes a few frames to become.
    if (WaitFor([&] { return swapped && view.pictureComplete(); }, 10000)) figures.restMs = Since(timer);
    return figures;
}

std::string WriteGrid(const testing::TempFolder& folder, std::uint32_t faces) {
    const std::string path = folder.file("grid" + std::to_string(faces) + ".col");
    testing::writeFile(path, testing::encodeRecords({testing::gridRecord(faces)}));
    return path;
}

bool Report(const char* what, double value, const char* unit, double target, bool atMost) {
    const bool met = atMost ? value <= target : value >= target;
    std::printf("%-34s %10.1f %-4s (target %s %.0f) %s\n", what, value, unit, atMost ? "<=" : ">=", target,
                met ? "met" : "MISSED");
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::uint32_t large = argc > 1 ? static_cast<std::uint32_t>(std::stoul(argv[1])) : 1000000;
    const std::uint32_t small = argc > 2 ? static_cast<std::uint32_t>(std::stoul(argv[2])) : 100000;
    if (!GeometryView::openGLAvailable()) {
        std::fprintf(stderr, "bench_geometry_window: no OpenGL 3.3 core context on this display\n");
        return 2;
    }
    testing::TempFolder folder;
    const std::string largeFile = WriteGrid(folder, large);
    const std::string smallFile = WriteGrid(folder, small);
    const Figures big = Measure(largeFile, false);
    const Figures orbit = Measure(smallFile, true);
    const WheelFigures wheel = MeasureWheel(folder, smallFile);
    std::printf("frame with nothing to draw: %.1f ms\n", big.emptyMs);
    std::printf("%u faces: read %.1f ms, scene %.1f ms\n", large, big.readMs, big.sceneMs);
    bool met = Report("  open (read, buffers, first frame)", big.openMs, "ms", 1000, true);
    met = Report("  redraw", big.redrawMs, "ms", 100, true) && met;
    met = Report("  redraw after a caret move", big.caretMs, "ms", 100, true) && met;
    std::printf("%u faces: redraw %.1f ms\n", small, orbit.redrawMs);
    std::printf("  orbit, whole object each frame    %10.1f fps\n", orbit.fps);
    met = Report("  orbit while dragging", orbit.movingFps, "fps", 20, false) && met;
    met = Report("  wheel zoom, steps", wheel.stepsPerSecond, "/s", 20, false) && met;
    if (wheel.restMs >= 0) {
        std::printf("  whole object after the wheel rests %10.1f ms\n", wheel.restMs);
    } else {
        std::printf("  whole object after the wheel rests      (each step drew it)\n");
    }
    return met ? 0 : 1;
}
