#pragma once

#include <QOpenGLWidget>
#include <QSurfaceFormat>

#include "geometry/Camera.h"
#include "ui/geometry/GeometryRenderer.h"

// The drawing surface of the geometry window. It only draws: the camera,
// the scene and all mouse handling belong to the window, which works the
// same whether or not OpenGL is there.
namespace brantel {

class GeometryView : public QOpenGLWidget {
    Q_OBJECT

public:
    // Core profile 3.3: what the renderer asks for.
    static QSurfaceFormat requiredFormat();
    // Whether a context of that format can be made here at all.
    static bool openGLAvailable();

    GeometryView(const geometry::Camera& camera, QWidget* parent = nullptr);
    ~GeometryView() override;

    void setScene(const GeometryScene* scene);
    void setHighlight(const Highlight& highlight);
    void setOptions(const DrawOptions& options);
    void setMeasure(const std::vector<geometry::Vec3f>& points);
    // The comparison's ghost, drawn over everything (nullptr: none).
    void setGhost(std::shared_ptr<const geometry::GhostLines> lines);
    // While true, a large object is drawn coarser, to keep up with the mouse.
    void setMoving(bool moving);
    // False once the context turned out unable to run the renderer.
    bool drawing() const { return !failed_; }
    // The picture on screen is the whole object, not the stand-in shown
    // while a large one is drawn a slice per frame.
    bool pictureComplete() const { return !renderer_.pictureIncomplete(); }
    // The whole picture now, however large the object (for saving it).
    QImage grabWholePicture();

signals:
    void openGLFailed();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void releaseGL();

    const geometry::Camera& camera_;
    GeometryRenderer renderer_;
    const GeometryScene* scene_ = nullptr;
    Highlight highlight_;
    DrawOptions options_;
    std::vector<geometry::Vec3f> measure_;
    std::shared_ptr<const geometry::GhostLines> ghost_;
    bool failed_ = false;
};

}  // namespace brantel
