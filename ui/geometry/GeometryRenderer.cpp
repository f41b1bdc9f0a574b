/*
 * Draws one scene with OpenGL: faces, spheres, box edges, points and the helpers laid over them.
 * initialize() comes first, and it, warmUp(), draw() and release() need the context current. Most
 * setters store their input and mark it stale; draw() uploads what is stale and then draws the
 * layers in a fixed order. The faces may come from a kept picture that is filled over several
 * frames, so draw() may have to run again before they are whole.
 */
#include "ui/geometry/GeometryRenderer.h"

#include <algorithm>
#include <cmath>

#include <QOpenGLContext>

#include "report/SurfacePalette.h"

namespace brantel {
namespace {

using geometry::Vec3f;

// Faces come straight from the record's vertex array (and the few copies the
// provoking-vertex layout needs). Each triangle's last corner carries its
// legend row, so the colour is settled once per triangle here; the fragment
// shader only shades. The row colours come from a uniform array where they
// fit, else from a buffer texture.
const char* const kFaceVertex = R"(
layout(location = 0) in vec3 position;
layout(location = 1) in uint row;
uniform mat4 viewProjection;
uniform int highlightRow;
uniform bool highlightAll;
out vec3 worldPosition;
flat out vec3 faceColour;
flat out int faceLit;
void main() {
    worldPosition = position;
    faceColour = rowColour(int(row));
    faceLit = highlightAll || int(row) == highlightRow ? 1 : 0;
    gl_Position = viewProjection * vec4(position, 1.0);
})";

// Holds the #version line, which must open a shader, so this text goes in front of kFaceVertex,
// which has none. The array size must match kUniformRows.
const char* const kFewRowColours = R"(#version 330 core
uniform vec3 palette[256];
vec3 rowColour(int row) { return palette[row]; }
)";

// Offers the same rowColour() as the uniform version, so kFaceVertex works with either. texelFetch
// takes the row as a plain index, without filtering.
const char* const kManyRowColours = R"(#version 330 core
uniform samplerBuffer colours;
vec3 rowColour(int row) { return texelFetch(colours, row).rgb; }
)";

// Light comes from the viewer, along the viewing direction; the face's normal
// is the cross product of the position's screen-space derivatives.
// Light comes from the viewer, along the viewing direction; the face's normal
// is the cross product of the position's screen-space derivatives. The same
// program draws the edges (paint 1: one colour over shaded faces; paint 2:
// each in its surface colour, for edges only).
const char* const kFaceFragment = R"(#version 330 core
in vec3 worldPosition;
flat in vec3 faceColour;
flat in int faceLit;
uniform vec3 viewDirection;
uniform int paint;
uniform vec3 edgeColour;
uniform bool hatchBack;
out vec4 fragColour;
void main() {
    vec3 lit = faceLit != 0 ? mix(faceColour, vec3(1.0), 0.6) : faceColour;
    if (paint == 1) { fragColour = vec4(faceLit != 0 ? vec3(1.0) : edgeColour, 1.0); return; }
    if (paint == 2) { fragColour = vec4(lit, 1.0); return; }
    vec3 normal = normalize(cross(dFdx(worldPosition), dFdy(worldPosition)));
    vec3 colour = faceColour * (0.25 + 0.75 * abs(dot(normal, viewDirection)));
    if (faceLit != 0) colour = mix(colour, vec3(1.0), 0.6);
    // Back faces: darker, in diagonal stripes that no surface colour has.
    if (hatchBack && !gl_FrontFacing) {
        float stripe = mod(floor((gl_FragCoord.x + gl_FragCoord.y) / 4.0), 2.0);
        colour *= stripe > 0.5 ? 0.25 : 0.6;
    }
    fragColour = vec4(colour, 1.0);
})";

// The most rows the palette array in kFewRowColours can hold: 256 rows still use it, 257 go to the
// buffer texture.
constexpr std::size_t kUniformRows = 256;

// One unit sphere, moved, scaled and coloured per instance.
const char* const kSphereVertex = R"(#version 330 core
layout(location = 0) in vec3 unit;
layout(location = 1) in vec4 centreRadius;
layout(location = 2) in vec3 colour;
uniform mat4 modelView;
uniform mat4 projection;
out vec3 viewNormal;
out vec3 sphereColour;
void main() {
    vec4 p = modelView * vec4(centreRadius.xyz + unit * centreRadius.w, 1.0);
    viewNormal = mat3(modelView) * unit;
    sphereColour = colour;
    gl_Position = projection * p;
})";

// The same light as on the faces: full colour where the surface faces the viewer (z = 1), a
// quarter of it at the rim (z = 0).
const char* const kSphereFragment = R"(#version 330 core
in vec3 viewNormal;
in vec3 sphereColour;
out vec4 fragColour;
void main() {
    fragColour = vec4(sphereColour * (0.25 + 0.75 * abs(normalize(viewNormal).z)), 1.0);
})";

// gl_PointSize counts because draw() enables GL_PROGRAM_POINT_SIZE. With both matrices set to
// identity, as for the triad, positions are taken as view coordinates from -1 to 1.
const char* const kLineVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 colour;
uniform mat4 modelView;
uniform mat4 projection;
uniform float pointSize;
out vec3 lineColour;
void main() {
    lineColour = colour;
    gl_PointSize = pointSize;
    gl_Position = projection * modelView * vec4(position, 1.0);
})";

const char* const kLineFragment = R"(#version 330 core
in vec3 lineColour;
out vec4 fragColour;
void main() { fragColour = vec4(lineColour, 1.0); })";

// The same share of white as the 0.6 in kFaceFragment; change both together, or lit faces and lit
// spheres, boxes and points will differ.
constexpr float kHighlightMix = 0.6f;
const geometry::ColourF kHeaderGrey{0.6f, 0.6f, 0.6f};
const geometry::ColourF kPointColour{1.0f, 0.63f, 0.0f};
const geometry::ColourF kNormalColour{0.95f, 0.95f, 0.55f};
const geometry::ColourF kMeasureColour{1.0f, 1.0f, 1.0f};
const QVector3D kEdgeColour{0.04f, 0.04f, 0.05f};
// The comparison's ghost, by GhostKind: the old version, what was removed,
// what changed; tints no surface colour is mistaken for at a glance.
const geometry::ColourF kGhostColours[] = {{0.3f, 0.9f, 1.0f}, {1.0f, 0.25f, 0.25f}, {1.0f, 0.9f, 0.1f}};
// The triad's corner: its size and distance from the view's edges, pixels.
constexpr int kTriadPixels = 72;

// Moves each channel 60% of the way to white: 0.5 becomes 0.5 + 0.5 * 0.6 = 0.8, and 1 stays 1.
geometry::ColourF Brighter(geometry::ColourF c) {
    return {c.r + (1 - c.r) * kHighlightMix, c.g + (1 - c.g) * kHighlightMix, c.b + (1 - c.b) * kHighlightMix};
}

// Six floats per vertex, position then colour: the layout that uploadColouredLines() describes to
// OpenGL and divides by to get its count.
void PushVertex(std::vector<float>& data, Vec3f p, geometry::ColourF c) {
    data.insert(data.end(), {p.x, p.y, p.z, c.r, c.g, c.b});
}

// One element of every kind, for warmUp().
geometry::RecordGeometry TinyRecord() {
    geometry::RecordGeometry r;
    r.spheres = {{1, {0, 0, 0}, 1}};
    r.boxes = {{{-1, -1, -1}, {1, 1, 1}, 2}};
    r.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    r.faces = {{0, 1, 2, 3}};
    return r;
}

}  // namespace

GeometryRenderer::GeometryRenderer() = default;
// Leaves the colour texture alone, since it is held as a bare GL name: release() deletes it and
// must run while the context is current.
GeometryRenderer::~GeometryRenderer() = default;

// Returns false at the first step that fails and appends the program's messages to log_.
bool GeometryRenderer::buildProgram(QOpenGLShaderProgram& program, const char* vertex, const char* fragment) {
    if (program.addShaderFromSourceCode(QOpenGLShader::Vertex, vertex) &&
        program.addShaderFromSourceCode(QOpenGLShader::Fragment, fragment) && program.link()) {
        return true;
    }
    log_ += program.log();
    return false;
}

// Makes the programs, the vertex arrays and the colour texture; the buffers follow with their
// first upload. On false, draw() merely clears the view and release() has nothing to do.
bool GeometryRenderer::initialize() {
    initializeOpenGLFunctions();
    const std::string few = std::string(kFewRowColours) + kFaceVertex;
    const std::string many = std::string(kManyRowColours) + kFaceVertex;
    // The chain stops at the first program that fails, so the log ends with the messages of that
    // one.
    ready_ = buildProgram(fewRowsProgram_, few.c_str(), kFaceFragment) &&
             buildProgram(manyRowsProgram_, many.c_str(), kFaceFragment) &&
             buildProgram(sphereProgram_, kSphereVertex, kSphereFragment) &&
             buildProgram(lineProgram_, kLineVertex, kLineFragment);
    if (!ready_) return false;
    for (Mesh* mesh : {&faces_, &spheres_, &boxes_, &points_, &overlay_, &normals_, &triad_, &coarse_, &measure_, &ghostLines_, &ghostPoints_}) {
        mesh->vao.create();
    }
    glGenTextures(1, &colourTexture_);
    // A scene set before the context existed is uploaded by the first draw.
    sceneDirty_ = true;
    return true;
}

// Mesa compiles each pipeline on its first draw, which costs more than drawing
// a large object: done once with the window, not with the first object.
void GeometryRenderer::warmUp() {
    // Static because the renderer keeps just a pointer to its scene, and because one tiny scene
    // serves each later warm-up.
    static const GeometryScene tiny(TinyRecord());
    const GeometryScene* kept = scene_;
    setScene(&tiny);
    geometry::Camera camera;
    camera.fit(tiny.stats.bounds);
    // Makes drawFaceLayer() draw straight to the current framebuffer, without starting a kept
    // picture.
    warming_ = true;
    draw(camera, 16, 16);
    warming_ = false;
    // The copy of the face layer, too, is compiled on its first use.
    const GLuint screen = QOpenGLContext::currentContext()->defaultFramebufferObject();
    QOpenGLFramebufferObject from(16, 16, QOpenGLFramebufferObject::CombinedDepthStencil);
    QOpenGLFramebufferObject to(16, 16, QOpenGLFramebufferObject::CombinedDepthStencil);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from.handle());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to.handle());
    glBlitFramebuffer(0, 0, 16, 16, 0, 0, 16, 16, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, screen);
    // Waits until the driver has carried out the draws, so that their cost falls here and not on
    // the first real frame.
    glFinish();
    // Also marks the scene stale, so the next draw replaces the tiny record's buffers.
    setScene(kept);
}

// Does nothing before a successful initialize() or on a second call, since ready_ is cleared at
// the end.
void GeometryRenderer::release() {
    if (!ready_) return;
    for (Mesh* mesh : {&faces_, &spheres_, &boxes_, &points_, &overlay_, &normals_, &triad_, &coarse_, &measure_,
                       &ghostLines_, &ghostPoints_}) {
        mesh->vao.destroy();
        mesh->vertices.destroy();
        mesh->indices.destroy();
        mesh->instances.destroy();
    }
    rowBuffer_.destroy();
    coarseRows_.destroy();
    layer_.reset();
    colourBuffer_.destroy();
    glDeleteTextures(1, &colourTexture_);
    ready_ = false;
}

// Stores the pointer without a copy, so the scene must stay alive until another, or null, is set.
// No OpenGL call is made here; the upload waits for draw().
void GeometryRenderer::setScene(const GeometryScene* scene) {
    scene_ = scene;
    sceneDirty_ = true;
}

void GeometryRenderer::setHighlight(const Highlight& highlight) {
    if (highlight == highlight_) return;
    highlight_ = highlight;
    // recolour() writes buffers, so the context must be current here. With a stale scene the new
    // highlight waits for uploadScene(), which recolours anyway. Faces need no new data: their
    // highlighted row is a uniform set at each draw.
    if (ready_ && !sceneDirty_ && scene_) recolour();
}

void GeometryRenderer::uploadScene() {
    sceneDirty_ = false;
    // Part of the LayerKey: a kept picture of the old scene no longer matches, even with the same
    // camera and size.
    ++sceneGeneration_;
    // Zero counts make the draw calls skip these meshes, so nothing of the old scene shows when
    // the new one lacks an element kind. The ghost is left alone because it is set apart from the
    // scene.
    for (Mesh* mesh : {&faces_, &spheres_, &boxes_, &points_, &normals_, &coarse_}) mesh->count = mesh->instanceCount = 0;
    normalsDirty_ = true;
    coarseDirty_ = true;
    if (!scene_) return;
    uploadFaces();
    uploadSpheres();
    // Must come after uploadSpheres(), which creates the instance buffer that recolour() fills.
    recolour();
}

void GeometryRenderer::uploadFaces() {
    const geometry::ProvokingMesh& mesh = scene_->triangles;
    const auto& vertices = scene_->record.vertices;
    // The copies follow the record's own vertices in one buffer: with 8 vertices and 2 copies, the
    // copies are vertices 8 and 9. The index list counts on this order.
    const std::size_t corners = vertices.size() + mesh.copies.size();
    faces_.vao.bind();
    if (!faces_.vertices.isCreated()) faces_.vertices.create();
    faces_.vertices.bind();
    // Reserves the space without data; the two writes below fill it, which saves joining both
    // arrays in memory first.
    faces_.vertices.allocate(static_cast<int>(corners * sizeof(Vec3f)));
    faces_.vertices.write(0, vertices.data(), static_cast<int>(vertices.size() * sizeof(Vec3f)));
    faces_.vertices.write(static_cast<int>(vertices.size() * sizeof(Vec3f)), mesh.copies.data(),
                          static_cast<int>(mesh.copies.size() * sizeof(Vec3f)));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3f), nullptr);
    if (!rowBuffer_.isCreated()) rowBuffer_.create();
    rowBuffer_.bind();
    rowBuffer_.allocate(mesh.rowOfVertex.data(), static_cast<int>(mesh.rowOfVertex.size() * sizeof(std::uint32_t)));
    glEnableVertexAttribArray(1);
    glVertexAttribIPointer(1, 1, GL_UNSIGNED_INT, sizeof(std::uint32_t), nullptr);
    if (!faces_.indices.isCreated()) faces_.indices.create();
    // The vertex array remembers the index buffer bound while it is bound itself, so it must be
    // released before another index buffer is bound.
    faces_.indices.bind();
    faces_.indices.allocate(mesh.indices.data(), static_cast<int>(mesh.indices.size() * sizeof(std::uint32_t)));
    faces_.vao.release();
    // Counts corners, not triangles: drawFaceLayer() divides it by 3.
    faces_.count = static_cast<int>(mesh.indices.size());
    uploadColourTexture();
}

void GeometryRenderer::uploadColourTexture() {
    const auto& rows = scene_->stats.surfaces;
    // Holds at least one texel, so the buffer is not empty for a scene without surface rows.
    std::vector<std::uint8_t> rgba(std::max<std::size_t>(1, rows.size()) * 4, 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rgba[i * 4] = rows[i].colour.r;
        rgba[i * 4 + 1] = rows[i].colour.g;
        rgba[i * 4 + 2] = rows[i].colour.b;
        rgba[i * 4 + 3] = 255;
    }
    // The same colours as floats, for the palette uniform. Both forms are filled; drawFaces()
    // picks one by the number of rows.
    rowColours_.clear();
    for (const geometry::SurfaceRow& row : rows) {
        const geometry::ColourF c = geometry::ToColourF(row.colour);
        rowColours_.emplace_back(c.r, c.g, c.b);
    }
    if (!colourBuffer_.isCreated()) colourBuffer_.create();
    colourBuffer_.bind();
    colourBuffer_.allocate(rgba.data(), static_cast<int>(rgba.size()));
    glBindTexture(GL_TEXTURE_BUFFER, colourTexture_);
    // Row i is texel i, four bytes each, which the shader reads back as values from 0 to 1.
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA8, colourBuffer_.bufferId());
}

void GeometryRenderer::uploadSpheres() {
    static const geometry::SphereMesh unit = geometry::BuildIcosphere(3);
    spheres_.vao.bind();
    // The unit mesh and the attribute layout are set once and stay in the vertex array; a later
    // scene changes just the instances, which recolour() writes.
    if (!spheres_.vertices.isCreated()) {
        spheres_.vertices.create();
        spheres_.vertices.bind();
        spheres_.vertices.allocate(unit.positions.data(), static_cast<int>(unit.positions.size() * sizeof(Vec3f)));
        spheres_.indices.create();
        spheres_.indices.bind();
        spheres_.indices.allocate(unit.indices.data(), static_cast<int>(unit.indices.size() * sizeof(std::uint32_t)));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3f), nullptr);
        spheres_.instances.create();
        spheres_.instances.setUsagePattern(QOpenGLBuffer::DynamicDraw);
        spheres_.instances.bind();
        // Centre, radius and colour: 4 + 3 floats per sphere, in the order recolour() appends
        // them. The colour therefore starts after the fourth float.
        const GLsizei stride = 7 * sizeof(float);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
        // A divisor of 1 moves on once per sphere, not once per vertex, so a whole sphere shares
        // one centre, radius and colour.
        glVertexAttribDivisor(1, 1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(4 * sizeof(float)));
        glVertexAttribDivisor(2, 1);
    }
    spheres_.vao.release();
    spheres_.count = static_cast<int>(unit.indices.size());
}

// Spheres, box edges and points carry their colour per vertex: they are few,
// so a new highlight simply rebuilds them.
void GeometryRenderer::recolour() {
    const auto& rows = scene_->stats.surfaces;
    const auto colourOf = [&](std::uint32_t row, geometry::PickKind kind, std::uint32_t element) {
        const geometry::ColourF c = geometry::ToColourF(rows[row].colour);
        // An element is lit for either reason: its surface row is highlighted, or it is itself the
        // highlighted element.
        const bool lit = static_cast<int>(row) == highlight_.row ||
                         highlight_.element == ElementRef{kind, element};
        return lit ? Brighter(c) : c;
    };
    std::vector<float> instances;
    instances.reserve(scene_->spheres.size() * 7);
    for (const geometry::SphereInstance& s : scene_->spheres) {
        const geometry::ColourF c = colourOf(s.row, geometry::PickKind::Sphere, s.sphere);
        instances.insert(instances.end(), {s.center.x, s.center.y, s.center.z, s.radius, c.r, c.g, c.b});
    }
    spheres_.instances.bind();
    spheres_.instances.allocate(instances.data(), static_cast<int>(instances.size() * sizeof(float)));
    spheres_.instanceCount = static_cast<int>(scene_->spheres.size());

    std::vector<float> lines;
    const geometry::LineSet& edges = scene_->boxEdges;
    for (std::size_t i = 0; i < edges.points.size(); ++i) {
        // Two points make a segment: points 4 and 5 both take the row and element of segment 2.
        const std::size_t segment = i / 2;
        PushVertex(lines, edges.points[i],
                   colourOf(edges.rowOfSegment[segment], geometry::PickKind::Box, edges.elementOfSegment[segment]));
    }
    uploadColouredLines(boxes_, lines);

    std::vector<float> points;
    // Remembers whether the highlighted vertex is among the separate points, so that the step
    // below does not add it twice.
    bool pointLit = false;
    for (std::size_t i = 0; i < scene_->points.positions.size(); ++i) {
        const bool lit = highlight_.element == ElementRef{geometry::PickKind::Vertex, scene_->points.vertexOfPoint[i]};
        pointLit = pointLit || lit;
        PushVertex(points, scene_->points.positions[i], lit ? Brighter(kPointColour) : kPointColour);
    }
    // A vertex that faces use is not a point of its own, but shows as one
    // while the caret stands on its line.
    const auto& vertices = scene_->record.vertices;
    // An index past the record's vertices, or a vertex that is not finite, adds no point.
    if (!pointLit && highlight_.element && highlight_.element->kind == geometry::PickKind::Vertex &&
        highlight_.element->index < vertices.size() && geometry::IsFinite(vertices[highlight_.element->index])) {
        PushVertex(points, vertices[highlight_.element->index], Brighter(kPointColour));
    }
    uploadColouredLines(points_, points);
}

void GeometryRenderer::uploadColouredLines(Mesh& mesh, const std::vector<float>& data) {
    mesh.vao.bind();
    // The layout is set once, with the buffer, and kept by the vertex array; later calls replace
    // the data alone.
    if (!mesh.vertices.isCreated()) {
        mesh.vertices.create();
        mesh.vertices.setUsagePattern(QOpenGLBuffer::DynamicDraw);
        mesh.vertices.bind();
        const GLsizei stride = 6 * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    }
    mesh.vertices.bind();
    mesh.vertices.allocate(data.data(), static_cast<int>(data.size() * sizeof(float)));
    mesh.vao.release();
    // Six floats make a vertex, so 12 floats give a count of 2. Empty data gives 0, which
    // drawLines() skips.
    mesh.count = static_cast<int>(data.size() / 6);
}

// The record's bounds and its sphere as a circle facing the viewer.
std::vector<float> GeometryRenderer::overlayData(const geometry::Camera& camera) const {
    std::vector<float> data;
    const geometry::DrawStats& stats = scene_->stats;
    // The header's box and sphere are tested apart: if one has values that are not finite, the
    // other is still drawn.
    if (stats.headerBoundsFinite) {
        for (const Vec3f p : geometry::BoxEdgePoints(scene_->record.minimum(), scene_->record.maximum())) {
            PushVertex(data, p, kHeaderGrey);
        }
    }
    if (stats.headerSphereFinite) {
        // At right angles to the viewing direction, as is up, so the two span a circle that faces
        // the viewer. This is why the overlay is rebuilt at each draw.
        const Vec3f right = geometry::Normalized(geometry::Cross(camera.forward(), camera.up()));
        // A negative radius in the header draws the circle of the same size.
        for (const Vec3f p : geometry::CirclePoints(scene_->record.center(), std::fabs(scene_->record.radius()), right,
                                                    camera.up(), 64)) {
            PushVertex(data, p, kHeaderGrey);
        }
    }
    return data;
}

// The axes as the camera sees them, in the corner's own square of the view
// (coordinates -1..1), each with its letter drawn in strokes at its tip.
static std::vector<float> TriadData(const geometry::Camera& camera) {
    // Up to three strokes per letter as pairs of end points, y upwards. X needs two strokes; its
    // last pair is filler that the loop below leaves out.
    static const float kLetters[3][6][2] = {
        {{-1, -1}, {1, 1}, {-1, 1}, {1, -1}, {0, 0}, {0, 0}},
        {{-1, 1}, {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0, -1}},
        {{-1, 1}, {1, 1}, {1, 1}, {-1, -1}, {-1, -1}, {1, -1}},
    };
    const Vec3f up = camera.up();
    const Vec3f right = geometry::Normalized(geometry::Cross(camera.forward(), up));
    const Vec3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const geometry::ColourF colours[3] = {{0.95f, 0.3f, 0.3f}, {0.3f, 0.85f, 0.3f}, {0.4f, 0.55f, 1.0f}};
    std::vector<float> data;
    for (int i = 0; i < 3; ++i) {
        // The axis's share along the view's right and up. An axis along the viewing direction
        // gives 0 for both: its line shrinks to a point and its letter sits in the middle.
        const float x = geometry::Dot(axes[i], right), y = geometry::Dot(axes[i], up);
        PushVertex(data, {0, 0, 0}, colours[i]);
        PushVertex(data, {0.62f * x, 0.62f * y, 0}, colours[i]);
        const int strokes = i == 0 ? 2 : 3;
        for (int k = 0; k < strokes * 2; ++k) {
            // For an axis pointing right (x = 1, y = 0) the line ends at 0.62 and the letter
            // covers 0.72 to 0.92, clear of the line and inside the square.
            PushVertex(data, {0.82f * x + 0.1f * kLetters[i][k][0], 0.82f * y + 0.12f * kLetters[i][k][1], 0}, colours[i]);
        }
    }
    return data;
}

void GeometryRenderer::setOptions(const DrawOptions& options) {
    // Switching the normals on has them built by the next draw. The other options need no upload,
    // but they are part of the LayerKey and so renew the kept face picture.
    if (options.normals && !options_.normals) normalsDirty_ = true;
    options_ = options;
}

// Takes a copy of the points; draw() uploads them each time and joins them with a line when there
// are exactly two.
void GeometryRenderer::setMeasure(const std::vector<Vec3f>& points) { measurePoints_ = points; }

// Shares ownership of the lines, so the caller may let go of them. Null takes the ghost down: the
// next draw then uploads empty lists.
void GeometryRenderer::setGhost(std::shared_ptr<const geometry::GhostLines> lines) {
    ghost_ = std::move(lines);
    ghostDirty_ = true;
}

void GeometryRenderer::uploadGhost() {
    ghostDirty_ = false;
    std::vector<float> lines, points;
    if (ghost_) {
        lines.reserve(ghost_->segments.size() * 6);
        for (std::size_t i = 0; i < ghost_->segments.size(); ++i) {
            // The kind's number is the index into kGhostColours, so both must keep the same order.
            // Two points share one segment's kind, hence i / 2.
            PushVertex(lines, ghost_->segments[i], kGhostColours[static_cast<std::size_t>(ghost_->kindOfSegment[i / 2])]);
        }
        for (std::size_t i = 0; i < ghost_->points.size(); ++i) {
            PushVertex(points, ghost_->points[i], kGhostColours[static_cast<std::size_t>(ghost_->kindOfPoint[i])]);
        }
    }
    uploadColouredLines(ghostLines_, lines);
    uploadColouredLines(ghostPoints_, points);
}

void GeometryRenderer::uploadNormals() {
    normalsDirty_ = false;
    const geometry::DrawStats& stats = scene_->stats;
    const Vec3f extent = stats.bounds.empty() ? Vec3f{1, 1, 1} : stats.bounds.extent();
    // 3% of the longest side: an object of 10 by 4 by 2 gets normals 0.3 long. The lower limit
    // keeps the length above zero for an object without extent.
    const float length = 0.03f * std::max({extent.x, extent.y, extent.z, 1e-6f});
    std::vector<float> data;
    for (const Vec3f p : geometry::FaceNormalLines(scene_->record, length)) PushVertex(data, p, kNormalColour);
    uploadColouredLines(normals_, data);
}

void GeometryRenderer::uploadCoarse() {
    coarseDirty_ = false;
    // Built with the scene, away from the window; only its upload waits for the first move.
    const geometry::CoarseMesh& mesh = scene_->coarse;
    // Without a coarse mesh the count stays 0, and drawFaces() uses the full mesh even while
    // moving.
    coarse_.count = static_cast<int>(mesh.corners.size());
    if (coarse_.count == 0) return;
    coarse_.vao.bind();
    if (!coarse_.vertices.isCreated()) coarse_.vertices.create();
    coarse_.vertices.bind();
    coarse_.vertices.allocate(mesh.corners.data(), static_cast<int>(mesh.corners.size() * sizeof(Vec3f)));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3f), nullptr);
    if (!coarseRows_.isCreated()) coarseRows_.create();
    coarseRows_.bind();
    // One row per corner, in step with the corners: this mesh is drawn without an index list.
    coarseRows_.allocate(mesh.rows.data(), static_cast<int>(mesh.rows.size() * sizeof(std::uint32_t)));
    glEnableVertexAttribArray(1);
    glVertexAttribIPointer(1, 1, GL_UNSIGNED_INT, sizeof(std::uint32_t), nullptr);
    coarse_.vao.release();
}

// Triangles Mesa's software renderer draws in about 15 ms on two cores: a
// frame of a larger object draws this many more of its faces, so that the
// window's event loop turns between the slices.
constexpr int kTrianglesPerFrame = 65536;

// The faces are what costs on a large object, and most frames show them as
// the frame before did (a caret move changes only the highlight). A picture
// asked for twice is kept: drawn into a framebuffer of its own, colour and
// depth, and copied from it while nothing it depends on changes. A picture
// seen once (the first of an object, each of an orbit) is drawn straight on
// screen, where it is cheaper. An object of more triangles than one frame
// draws is always drawn into the kept picture, a slice per frame; until the
// picture is whole the screen shows the coarse stand-in.
void GeometryRenderer::drawFaceLayer(const geometry::Camera& camera, const geometry::Mat4& view,
                                     const geometry::Mat4& projection, int width, int height) {
    // Holds what the face picture depends on. The highlighted element is left out on purpose: it
    // is drawn over the picture in a pass of its own, so a caret move within one surface row
    // reuses the picture.
    const LayerKey key{view, projection, width, height, options_, highlight_.row, sceneGeneration_};
    const bool seenBefore = lastKey_ == key;
    // Stored before the direct draw below too, so that the next request with the same key counts
    // as the second.
    lastKey_ = key;
    const int triangles = faces_.count / 3;
    const bool sliced = triangles > kTrianglesPerFrame && !wholeInOneFrame_;
    incomplete_ = false;
    // While moving the stand-in changes every frame; the warm-up draws before
    // the widget's own framebuffer has its final form.
    if (moving_ || warming_ || faces_.count == 0 || (!seenBefore && !sliced)) {
        drawFaces(camera, view.data(), projection.data(), FacePass::All);
        return;
    }
    const GLuint screen = QOpenGLContext::currentContext()->defaultFramebufferObject();
    if (!layer_ || layer_->width() != width || layer_->height() != height) {
        layer_ = std::make_unique<QOpenGLFramebufferObject>(width, height, QOpenGLFramebufferObject::CombinedDepthStencil);
        // A new framebuffer holds no picture yet; clearing the key forces the restart below.
        layerKey_.reset();
    }
    // A changed key drops the old picture, finished or not, and starts again at triangle 0. The
    // clear uses the background colour draw() has set, so the later copy brings the right
    // background along.
    if (layerKey_ != key) {
        layer_->bind();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, screen);
        layerKey_ = key;
        layerDrawn_ = 0;
        layerTotal_ = triangles;
    }
    // The frame that uploaded the object has done enough.
    if (layerDrawn_ < layerTotal_ && !(sliced && uploadedNow_)) {
        // An object of 200000 triangles takes four slices: three of 65536 and a last one of 3392.
        // Below the limit, the whole object is drawn in one go.
        const int count = sliced ? std::min(kTrianglesPerFrame, layerTotal_ - layerDrawn_) : layerTotal_ - layerDrawn_;
        layer_->bind();
        drawFaces(camera, view.data(), projection.data(), FacePass::All, layerDrawn_, count);
        // The kept picture's framebuffer must not stay bound, or the rest of the frame would be
        // drawn into it.
        glBindFramebuffer(GL_FRAMEBUFFER, screen);
        layerDrawn_ += count;
    }
    if (layerDrawn_ < layerTotal_) {
        // Not whole yet: the object's shape, coarser, for the frames between.
        incomplete_ = true;
        // Borrowed for one call, to make drawFaces() choose the coarse mesh; it was false here,
        // since a moving view has returned above.
        moving_ = true;
        drawFaces(camera, view.data(), projection.data(), FacePass::All);
        moving_ = false;
        return;
    }
    // Depth is copied along with colour, so that the spheres, lines and lit face drawn later are
    // still hidden behind the faces. A copy that includes depth must use GL_NEAREST.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, layer_->handle());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, screen);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, screen);
}

void GeometryRenderer::draw(const geometry::Camera& camera, int width, int height) {
    incomplete_ = false;
    // Read before uploadScene() clears the flag: drawFaceLayer() uses it to put off the first
    // slice in a frame that uploads.
    uploadedNow_ = sceneDirty_;
    glViewport(0, 0, width, height);
    glClearColor(0.16f, 0.16f, 0.19f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!ready_) return;
    if (sceneDirty_) uploadScene();
    if (!scene_) return;
    const geometry::Mat4 view = camera.viewMatrix();
    // The limit of 1 avoids a division by zero in a view without height.
    const geometry::Mat4 projection = camera.projectionMatrix(static_cast<float>(width) / static_cast<float>(std::max(1, height)));
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_PROGRAM_POINT_SIZE);
    // Must be the first layer: copying the kept picture overwrites the whole view, colour and
    // depth.
    drawFaceLayer(camera, view, projection, width, height);
    // Drawn apart from the face layer, so that the kept picture holds no lit single face.
    drawFaces(camera, view.data(), projection.data(), FacePass::Highlight);
    drawSpheres(view.data(), projection.data());
    drawLines(boxes_, GL_LINES, view.data(), projection.data(), 1);
    drawLines(points_, GL_POINTS, view.data(), projection.data(), 5);
    uploadColouredLines(overlay_, overlayData(camera));
    drawLines(overlay_, GL_LINES, view.data(), projection.data(), 1);
    if (options_.normals) {
        if (normalsDirty_) uploadNormals();
        drawLines(normals_, GL_LINES, view.data(), projection.data(), 1);
    }
    if (ghostDirty_) uploadGhost();
    if (ghostLines_.count > 0 || ghostPoints_.count > 0) {
        // Seen through the object: the old version often lies inside the new.
        glDisable(GL_DEPTH_TEST);
        drawLines(ghostLines_, GL_LINES, view.data(), projection.data(), 1);
        drawLines(ghostPoints_, GL_POINTS, view.data(), projection.data(), 6);
        glEnable(GL_DEPTH_TEST);
    }
    if (!measurePoints_.empty()) {
        // Over everything, so that a point behind a face still shows where it was taken.
        glDisable(GL_DEPTH_TEST);
        std::vector<float> data;
        for (const Vec3f p : measurePoints_) PushVertex(data, p, kMeasureColour);
        uploadColouredLines(measure_, data);
        drawLines(measure_, GL_POINTS, view.data(), projection.data(), 7);
        // The same two vertices once more, now as the ends of one line.
        if (measurePoints_.size() == 2) drawLines(measure_, GL_LINES, view.data(), projection.data(), 1);
        glEnable(GL_DEPTH_TEST);
    }
    drawTriad(camera, width, height);
}

void GeometryRenderer::drawTriad(const geometry::Camera& camera, int width, int height) {
    // Shrinks with a small view: the 16 by 16 warm-up gets a square of 16 pixels.
    const int side = std::min({kTriadPixels, width, height});
    glViewport(4, 4, side, side);
    glDisable(GL_DEPTH_TEST);
    uploadColouredLines(triad_, TriadData(camera));
    // TriadData() has already turned the axes to the camera, so no further transformation is
    // wanted.
    const geometry::Mat4 identity = geometry::Mat4::identity();
    drawLines(triad_, GL_LINES, identity.data(), identity.data(), 1);
    // Puts the full view back after the corner's own viewport.
    glViewport(0, 0, width, height);
}

// Draws the faces (All) or just the highlighted one (Highlight). `first` and `count` are in
// triangles and matter to All with the full mesh; a count of 0 means the whole mesh. Depth
// function and fill mode are back at their usual values on return.
void GeometryRenderer::drawFaces(const geometry::Camera& camera, const float* modelView, const float* projection,
                                 FacePass pass, int first, int count) {
    if (faces_.count == 0) return;
    const auto& rows = scene_->stats.surfaces;
    QOpenGLShaderProgram& program = rows.size() <= kUniformRows ? fewRowsProgram_ : manyRowsProgram_;
    program.bind();
    // One matrix per vertex: with a million faces the vertex stage is what counts.
    const QMatrix4x4 viewProjection = QMatrix4x4(projection).transposed() * QMatrix4x4(modelView).transposed();
    program.setUniformValue("viewProjection", viewProjection);
    const Vec3f forward = camera.forward();
    program.setUniformValue("viewDirection", QVector3D(forward.x, forward.y, forward.z));
    program.setUniformValue("highlightRow", highlight_.row);
    // Uniforms keep their values between draws, so this must undo what the last Highlight pass
    // set.
    program.setUniformValue("highlightAll", false);
    if (rows.size() <= kUniformRows) {
        program.setUniformValueArray("palette", rowColours_.data(), static_cast<int>(rowColours_.size()));
    } else {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_BUFFER, colourTexture_);
        // The sampler takes the number of the texture unit, which must be the one activated above.
        program.setUniformValue("colours", 1);
    }
    program.setUniformValue("hatchBack", options_.backFaces);
    program.setUniformValue("edgeColour", kEdgeColour);
    if (moving_ && coarseDirty_) uploadCoarse();
    if (moving_ && coarse_.count > 0) {
        // The coarse mesh is uploaded with surface rows but without face numbers, so a single face
        // cannot be picked out of it. A highlighted row still shows in the All pass.
        if (pass != FacePass::All) return;
        // While moving, edges over shaded faces are left out; edges alone are still drawn as lines
        // in their surface colours.
        program.setUniformValue("paint", options_.edges == EdgeMode::Only ? 2 : 0);
        if (options_.edges == EdgeMode::Only) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        coarse_.vao.bind();
        glDrawArrays(GL_TRIANGLES, 0, coarse_.count);
        coarse_.vao.release();
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        return;
    }
    faces_.vao.bind();
    // -1 when no face is highlighted. The offset below is then computed for triangle 0 but not
    // used.
    const std::int64_t triangle = highlight_.element && highlight_.element->kind == geometry::PickKind::Face
                                      ? scene_->triangleOfFace(highlight_.element->index)
                                      : -1;
    // Bytes into the index buffer: triangle 5 starts at index 15, which is byte 60.
    const auto highlightOffset = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(std::max<std::int64_t>(triangle, 0)) * 3 *
                                                               sizeof(std::uint32_t));
    if (pass == FacePass::All) {
        const int corners = count > 0 ? count * 3 : faces_.count;
        // A slice starts where the last one ended: triangle 65536 begins at byte 65536 * 3 * 4 =
        // 786432.
        const auto from = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first) * 3 * sizeof(std::uint32_t));
        if (options_.edges != EdgeMode::Only) {
            program.setUniformValue("paint", 0);
            // Edges drawn on a face stay visible.
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.0f, 1.0f);
            glDrawElements(GL_TRIANGLES, corners, GL_UNSIGNED_INT, from);
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        if (options_.edges != EdgeMode::None) {
            // Edges alone are coloured by surface; over shaded faces they take the one dark edge
            // colour.
            program.setUniformValue("paint", options_.edges == EdgeMode::Only ? 2 : 1);
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            glDepthFunc(GL_LEQUAL);
            glDrawElements(GL_TRIANGLES, corners, GL_UNSIGNED_INT, from);
            glDepthFunc(GL_LESS);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        }
    } else if (triangle >= 0) {
        // The face under the report's caret once more, lit, over itself and its edges.
        program.setUniformValue("highlightAll", true);
        if (options_.edges != EdgeMode::Only) {
            program.setUniformValue("paint", 0);
            // The depth test still counts here: a face behind others stays hidden, and its outline
            // below marks the place.
            glDepthFunc(GL_LEQUAL);
            glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, highlightOffset);
        }
        if (options_.edges != EdgeMode::None) {
            program.setUniformValue("paint", options_.edges == EdgeMode::Only ? 2 : 1);
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            // Without a depth test, so the lit outline shows through whatever lies in front of the
            // face.
            glDepthFunc(GL_ALWAYS);
            glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, highlightOffset);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        }
        // The layers drawn next count on GL_LESS.
        glDepthFunc(GL_LESS);
    }
    faces_.vao.release();
}

void GeometryRenderer::drawSpheres(const float* modelView, const float* projection) {
    if (spheres_.instanceCount == 0) return;
    sphereProgram_.bind();
    // QMatrix4x4 reads its 16 floats row by row, while these matrices are stored by columns; the
    // transpose puts them right.
    sphereProgram_.setUniformValue("modelView", QMatrix4x4(modelView).transposed());
    sphereProgram_.setUniformValue("projection", QMatrix4x4(projection).transposed());
    spheres_.vao.bind();
    // One call draws the unit mesh once per sphere; the vertex shader moves and scales each copy.
    glDrawElementsInstanced(GL_TRIANGLES, spheres_.count, GL_UNSIGNED_INT, nullptr, spheres_.instanceCount);
    spheres_.vao.release();
}

// Draws one mesh as points or as line segments, as `mode` says. The size is for GL_POINTS; callers
// that draw lines pass 1.
void GeometryRenderer::drawLines(Mesh& mesh, GLenum mode, const float* modelView, const float* projection,
                                 float pointSize) {
    // Nothing to draw; a mesh not yet filled may not even have a vertex buffer.
    if (mesh.count == 0) return;
    lineProgram_.bind();
    lineProgram_.setUniformValue("modelView", QMatrix4x4(modelView).transposed());
    lineProgram_.setUniformValue("projection", QMatrix4x4(projection).transposed());
    lineProgram_.setUniformValue("pointSize", pointSize);
    mesh.vao.bind();
    glDrawArrays(mode, 0, mesh.count);
    mesh.vao.release();
}

}  // namespace brantel
