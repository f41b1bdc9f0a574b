#pragma once

#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QString>
#include <QVector3D>
#include <memory>
#include <optional>
#include <vector>

#include "geometry/Camera.h"
#include "geometry/GeometryScene.h"
#include "geometry/GhostSelection.h"

// Draws a GeometryScene with OpenGL 3.3 core. Buffers are built once per
// object; a new highlight re-colours only the few instanced and line buffers,
// never the faces. Every call needs the widget's context current.
namespace brantel {

class GeometryRenderer : protected QOpenGLExtraFunctions {
public:
    GeometryRenderer();
    ~GeometryRenderer();

    // Compiles the programs; false (see log()) when the context cannot run them.
    bool initialize();
    QString log() const { return log_; }
    // Draws a tiny scene once so that the first real frame finds every
    // pipeline compiled.
    void warmUp();

    // Nothing is drawn but the background while no scene is set.
    void setScene(const GeometryScene* scene);
    void setHighlight(const Highlight& highlight);
    void setOptions(const DrawOptions& options);
    // The points of a measurement (none, one, or two joined by a line), drawn over everything.
    void setMeasure(const std::vector<geometry::Vec3f>& points);
    // The comparison's ghost (nullptr: none), drawn over everything.
    void setGhost(std::shared_ptr<const geometry::GhostLines> lines);
    // While the camera moves, a large object is drawn coarser (see CoarseMesh).
    void setMoving(bool moving) { moving_ = moving; }
    void draw(const geometry::Camera& camera, int width, int height);
    // A large object's faces are drawn a slice per frame (see drawFaceLayer):
    // true while the picture still wants more frames to be whole.
    bool pictureIncomplete() const { return incomplete_; }
    // For a picture taken for keeping: every slice in the next frame.
    void setWholeInOneFrame(bool whole) { wholeInOneFrame_ = whole; }
    // Frees the GL objects while the context still exists.
    void release();

private:
    struct Mesh {
        QOpenGLVertexArrayObject vao;
        QOpenGLBuffer vertices{QOpenGLBuffer::VertexBuffer};
        QOpenGLBuffer indices{QOpenGLBuffer::IndexBuffer};
        QOpenGLBuffer instances{QOpenGLBuffer::VertexBuffer};
        int count = 0;
        int instanceCount = 0;
    };

    bool buildProgram(QOpenGLShaderProgram& program, const char* vertex, const char* fragment);
    void uploadScene();
    void uploadFaces();
    void uploadSpheres();
    void uploadColouredLines(Mesh& mesh, const std::vector<float>& data);
    void recolour();
    void uploadColourTexture();
    std::vector<float> overlayData(const geometry::Camera& camera) const;
    enum class FacePass { All, Highlight };
    void drawFaceLayer(const geometry::Camera& camera, const geometry::Mat4& view, const geometry::Mat4& projection,
                       int width, int height);
    // `first` and `count` triangles of the faces for FacePass::All; all of them when count is 0.
    void drawFaces(const geometry::Camera& camera, const float* modelView, const float* projection, FacePass pass,
                   int first = 0, int count = 0);
    void drawSpheres(const float* modelView, const float* projection);
    void uploadNormals();
    void uploadCoarse();
    void drawTriad(const geometry::Camera& camera, int width, int height);
    void uploadGhost();
    void drawLines(Mesh& mesh, GLenum mode, const float* modelView, const float* projection, float pointSize);

    QString log_;
    bool ready_ = false;
    const GeometryScene* scene_ = nullptr;
    bool sceneDirty_ = false;
    Highlight highlight_;
    DrawOptions options_;
    bool normalsDirty_ = true;  // built when first shown, not with every object
    bool moving_ = false;
    bool warming_ = false;
    bool coarseDirty_ = true;   // built on the first move, not with every object
    // Faces of objects with few surface values, and of those with many.
    QOpenGLShaderProgram fewRowsProgram_, manyRowsProgram_, sphereProgram_, lineProgram_;
    std::vector<QVector3D> rowColours_;
    Mesh faces_, spheres_, boxes_, points_, overlay_, normals_, triad_, coarse_, measure_, ghostLines_, ghostPoints_;
    std::shared_ptr<const geometry::GhostLines> ghost_;
    bool ghostDirty_ = false;
    std::vector<geometry::Vec3f> measurePoints_;
    // What the cached face layer was drawn with.
    struct LayerKey {
        geometry::Mat4 view, projection;
        int width = 0, height = 0;
        DrawOptions options;
        int highlightRow = -1;
        std::uint64_t scene = 0;
        friend bool operator==(const LayerKey&, const LayerKey&) = default;
    };
    std::unique_ptr<QOpenGLFramebufferObject> layer_;
    std::optional<LayerKey> layerKey_, lastKey_;
    std::uint64_t sceneGeneration_ = 0;
    int layerDrawn_ = 0, layerTotal_ = 0;  // triangles of the layer drawn so far, of all
    bool wholeInOneFrame_ = false;
    bool incomplete_ = false;  // the last frame showed the stand-in
    bool uploadedNow_ = false;  // this frame uploaded the scene
    QOpenGLBuffer coarseRows_{QOpenGLBuffer::VertexBuffer};
    // The legend row of each face corner; the colour of each row as a buffer texture.
    QOpenGLBuffer rowBuffer_{QOpenGLBuffer::VertexBuffer}, colourBuffer_{QOpenGLBuffer::VertexBuffer};
    GLuint colourTexture_ = 0;
};

}  // namespace brantel
