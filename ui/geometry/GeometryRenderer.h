#pragma once

#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QString>
#include <QVector3D>
#include <memory>
#include <vector>

#include "geometry/Camera.h"
#include "geometry/GeometryScene.h"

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
    void draw(const geometry::Camera& camera, int width, int height);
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
    void drawFaces(const geometry::Camera& camera, const float* modelView, const float* projection);
    void drawSpheres(const float* modelView, const float* projection);
    void drawLines(Mesh& mesh, GLenum mode, const float* modelView, const float* projection, float pointSize);

    QString log_;
    bool ready_ = false;
    const GeometryScene* scene_ = nullptr;
    bool sceneDirty_ = false;
    Highlight highlight_;
    // Faces of objects with few surface values, and of those with many.
    QOpenGLShaderProgram fewRowsProgram_, manyRowsProgram_, sphereProgram_, lineProgram_;
    std::vector<QVector3D> rowColours_;
    Mesh faces_, spheres_, boxes_, points_, overlay_;
    // The legend row of each face corner; the colour of each row as a buffer texture.
    QOpenGLBuffer rowBuffer_{QOpenGLBuffer::VertexBuffer}, colourBuffer_{QOpenGLBuffer::VertexBuffer};
    GLuint colourTexture_ = 0;
};

}  // namespace brantel
