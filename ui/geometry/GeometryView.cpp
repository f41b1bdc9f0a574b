/*
 * Paints a scene through the renderer, on demand. The scene, highlight, options, measure points
 * and ghost are also kept here, because they can be set before Qt has made the context;
 * initializeGL hands them to the renderer once it is ready. If that setup fails, paintGL draws
 * nothing.
 */
#include "ui/geometry/GeometryView.h"

#include <QOpenGLContext>

namespace brantel {

QSurfaceFormat GeometryView::requiredFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    format.setSamples(0);
    return format;
}

bool GeometryView::openGLAvailable() {
    QOpenGLContext probe;
    probe.setFormat(requiredFormat());
    if (!probe.create()) return false;
    const QSurfaceFormat made = probe.format();
    // The driver may give less than was asked for. Versions compare as (major, minor) pairs: 4.0
    // passes, 3.2 does not.
    return made.renderableType() == QSurfaceFormat::OpenGL && made.version() >= qMakePair(3, 3);
}

GeometryView::GeometryView(const geometry::Camera& camera, QWidget* parent)
    : QOpenGLWidget(parent), camera_(camera) {
    // Must come before the widget is first shown, when Qt creates the context.
    setFormat(requiredFormat());
}

GeometryView::~GeometryView() {
    // The base class destroys the context after this part of the object is
    // gone: its signal must not reach a half-destroyed view.
    if (context()) disconnect(context(), nullptr, this, nullptr);
    releaseGL();
}

void GeometryView::releaseGL() {
    if (!context()) return;
    makeCurrent();
    renderer_.release();
    doneCurrent();
}

// The scene is not owned: the caller keeps it alive until another call replaces it.
void GeometryView::setScene(const GeometryScene* scene) {
    // Taken up at the next paint; the old scene is never touched again.
    scene_ = scene;
    renderer_.setScene(scene);
    update();
}

void GeometryView::setHighlight(const Highlight& highlight) {
    highlight_ = highlight;
    // Without a context the stored copy waits for initializeGL.
    if (context() && !failed_) {
        makeCurrent();
        renderer_.setHighlight(highlight);
        doneCurrent();
    }
    update();
}

void GeometryView::setOptions(const DrawOptions& options) {
    options_ = options;
    renderer_.setOptions(options);
    update();
}

void GeometryView::setMeasure(const std::vector<geometry::Vec3f>& points) {
    measure_ = points;
    renderer_.setMeasure(points);
    update();
}

void GeometryView::setGhost(std::shared_ptr<const geometry::GhostLines> lines) {
    // Compares pointers, not contents: the same lines again cost no repaint.
    if (lines == ghost_) return;
    ghost_ = std::move(lines);
    renderer_.setGhost(ghost_);
    update();
}

void GeometryView::setMoving(bool moving) {
    renderer_.setMoving(moving);
    update();
}

void GeometryView::initializeGL() {
    // Qt can call this again with a new context, for instance after reparenting to another window.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &GeometryView::releaseGL, Qt::UniqueConnection);
    if (!renderer_.initialize()) {
        qWarning("geometry view: %s", qPrintable(renderer_.log()));
        failed_ = true;
        emit openGLFailed();
        return;
    }
    renderer_.warmUp();
    renderer_.setScene(scene_);
    renderer_.setHighlight(highlight_);
    renderer_.setOptions(options_);
    renderer_.setMeasure(measure_);
    renderer_.setGhost(ghost_);
}

void GeometryView::paintGL() {
    if (failed_) return;
    const qreal ratio = devicePixelRatioF();
    // Widget sizes are logical, the framebuffer's are device pixels: 500 wide at ratio 1.5 draws
    // 750.
    renderer_.draw(camera_, static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
    // The next slice in the next turn of the event loop.
    if (renderer_.pictureIncomplete()) update();
}

QImage GeometryView::grabWholePicture() {
    // Set before the grab, which runs paintGL, and cleared after so that later frames are sliced
    // again.
    renderer_.setWholeInOneFrame(true);
    const QImage image = grabFramebuffer();
    renderer_.setWholeInOneFrame(false);
    return image;
}

}  // namespace brantel
