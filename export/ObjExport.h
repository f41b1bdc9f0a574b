#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/CollisionDecoder.h"
#include "base/FlatSet.h"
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
    // many to hold, so it must give the same bytes again (not a pipe).
    ObjExport(BufferedOutput& out, std::string path, ObjOptions options);
    // One run of records of a model whose head is written elsewhere: vertex
    // numbers go on from `verticesBefore`, the records named in
    // `repeatedNames` (ascending indices) get the mark of a name written
    // before, and the walk stops after `recordLimit` records (0: none).
    struct Run {
        std::uint64_t verticesBefore = 0;
        const std::vector<std::int32_t>* repeatedNames = nullptr;
        std::int32_t recordLimit = 0;
    };
    ObjExport(BufferedOutput& out, std::string path, ObjOptions options, const Run& run);
    ~ObjExport();

    void recordStart(const RecordStart& record) override;
    bool showSection(Section section) override { return options_.sections.shows(section); }
    void elements(const ElementSlice& slice) override;
    void recordEnd(const RecordEnd& record) override;
    void trailingBytes(std::uint64_t offset, std::uint64_t length, WalkEnd why) override {
        stop_.trailingBytes(offset, length, why);
    }

    // Nothing more can reach an output that failed.
    bool stopRequested() override;

    ExportEnd finish(const WalkResult& walk) { return stop_.end(walk); }
    // Every surface value a material was used for, ascending.
    std::vector<std::uint32_t> takeSurfaces();

private:
    struct HeldFace {
        CollisionFace face;
        std::uint32_t index;
    };
    class ShapeRereader;

    void writeVertices(const ElementSlice& slice);
    void takeFaces(const ElementSlice& slice);
    void writeFace(const CollisionFace& face, std::uint32_t index);
    void writeFacesBySurface();
    void holdShapes(const ElementSlice& slice);
    void writeShapes(Section section);
    void writeBox(const CollisionBox& box, std::uint32_t index);
    void writeSphere(const CollisionSphere& sphere, std::uint32_t index);
    void useMaterial(std::uint32_t surface);

    BufferedOutput& out_;
    std::string path_;
    ObjOptions options_;
    WalkStop stop_;
    // Four bytes or so per distinct value and per record: files with
    // millions of either are met.
    FlatSet<std::uint32_t> surfaceSeen_;
    std::vector<std::uint32_t> surfaces_;
    FlatSet<std::uint64_t> objectNames_;  // hashes of the "o" names written

    // The record being written.
    RecordStart record_{};
    std::uint64_t vertexBase_ = 0;       // vertices written before this record
    std::uint64_t verticesWritten_ = 0;  // over the whole output
    std::uint32_t recordVertices_ = 0;
    std::vector<bool> nonFinite_;  // by vertex, only once one is met
    std::vector<HeldFace> faces_;
    std::vector<std::uint32_t> surfaceStarts_, faceOrder_;  // for writeFacesBySurface
    bool facesInFileOrder_ = false;
    std::array<std::vector<unsigned char>, 2> heldShapes_;  // spheres, boxes
    std::array<bool, 2> shapesTooMany_{};
    bool haveMaterial_ = false;
    std::uint32_t material_ = 0;
    const std::vector<std::int32_t>* repeatedNames_ = nullptr;
    std::int32_t records_ = 0;
    std::int32_t recordLimit_ = 0;
};

// The material library for the surfaces an ObjExport used: one diffuse colour
// each, from the surface palette.
void WriteMaterialLibrary(BufferedOutput& out, const std::vector<std::uint32_t>& surfaces);

// The name an "o" line gives a record, one OBJ word that every reader takes
// whole: the name in UTF-8 with each byte that cannot stand in it written as
// "%XX" (blanks, control characters, "%", "#" and "\", which at a line's end
// would join the next line); an empty name becomes "object_<index>". Two
// different names never give the same word.
std::string ObjObjectName(std::string_view nameBytes, std::int32_t index);

// Walks `file`, opened from `path`, into `out`. A name that was written
// already (a record name the file repeats) is made unique with "%00_<index>":
// a name holds no zero byte, so no other word contains "%00".
struct ObjResult {
    ExportEnd end;
    std::vector<std::uint32_t> surfaces;  // ascending
};
// With more than one thread, a first walk finds runs of about `runBytes` of
// file and what each needs of the records before it (vertex numbers, names
// written); the runs are formatted on `threads` threads and written in order:
// the same bytes. Throws Failure when the file changed between the walks.
ObjResult ExportObj(FileReader& file, const std::string& path, BufferedOutput& out,
                    const ObjOptions& options, unsigned threads = 1,
                    std::uint64_t runBytes = std::uint64_t{256} * 1024);

}  // namespace brantel
