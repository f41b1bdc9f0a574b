#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "format/CollisionDecoder.h"
#include "export/JsonExport.h"
#include "export/WalkStop.h"

namespace brantel {

class BufferedOutput;
class FileReader;

struct ObjOptions {
    ExportSections sections;
    std::string materialLibrary;  // file name for the "mtllib" line; empty: none
    // Faces of one record are held to be grouped by surface value up to this
    // many; a larger record's faces follow file order, a "usemtl" line before
    // each change of surface value.
    std::size_t groupedFaceLimit = std::size_t{1} << 20;
    // Sphere and box bytes of one record held for writing after the faces; a
    // larger section is read again from the file instead.
    std::size_t heldShapeBytes = std::size_t{1} << 20;
};

// The records as Wavefront OBJ: one "o" per record with its vertices and
// faces, then its boxes and spheres as meshes, each under the material of its
// surface value ("surface_<value>").
class ObjExport final : public RecordConsumer {
public:
    // `path` is opened again only for a record whose spheres or boxes are too
    // many to hold.
    ObjExport(BufferedOutput& out, std::string path, ObjOptions options);
    ~ObjExport();

    void recordStart(const RecordStart& record) override;
    bool showSection(Section section) override { return options_.sections.shows(section); }
    void elements(const ElementSlice& slice) override;
    void recordEnd(const RecordEnd& record) override;
    void trailingBytes(std::uint64_t offset, std::uint64_t length, WalkEnd why) override {
        stop_.trailingBytes(offset, length, why);
    }

    ExportEnd finish(const WalkResult& walk) { return stop_.end(walk); }
    // Every surface value a material was used for, ascending.
    const std::set<std::uint32_t>& surfaces() const noexcept { return surfaces_; }

private:
    struct HeldFace {
        CollisionFace face;
        std::uint32_t index;
    };
    class ShapeRereader;

    void writeVertices(const ElementSlice& slice);
    void takeFaces(const ElementSlice& slice);
    void writeFace(const CollisionFace& face, std::uint32_t index);
    void holdShapes(const ElementSlice& slice);
    void writeShapes(Section section);
    void writeBox(const CollisionBox& box, std::uint32_t index);
    void writeSphere(const CollisionSphere& sphere, std::uint32_t index);
    void useMaterial(std::uint32_t surface);
    void writeMeshVertex(double x, double y, double z);

    BufferedOutput& out_;
    std::string path_;
    ObjOptions options_;
    WalkStop stop_;
    std::set<std::uint32_t> surfaces_;

    // The record being written.
    RecordStart record_{};
    std::uint64_t vertexBase_ = 0;       // vertices written before this record
    std::uint64_t verticesWritten_ = 0;  // over the whole output
    std::uint32_t recordVertices_ = 0;
    std::vector<bool> nonFinite_;  // by vertex, only once one is met
    std::vector<HeldFace> faces_;
    bool facesInFileOrder_ = false;
    std::array<std::vector<unsigned char>, 2> heldShapes_;  // spheres, boxes
    std::array<bool, 2> shapesTooMany_{};
    bool haveMaterial_ = false;
    std::uint32_t material_ = 0;
};

// The material library for the surfaces an ObjExport used: one diffuse colour
// each, from the surface palette.
std::string MaterialLibrary(const std::set<std::uint32_t>& surfaces);

// The name an "o" line gives a record: blanks and control characters become
// "_", the rest is UTF-8; an empty name becomes "object_<index>".
std::string ObjObjectName(std::string_view nameBytes, std::int32_t index);

// Walks `file`, opened from `path`, into `out`.
struct ObjResult {
    ExportEnd end;
    std::set<std::uint32_t> surfaces;
};
ObjResult ExportObj(FileReader& file, const std::string& path, BufferedOutput& out,
                    const ObjOptions& options);

}  // namespace brantel
