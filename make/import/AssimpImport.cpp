// The model import module: a 3D model read through the import library, handed
// on as records. Loaded by make/ModelImport.cpp on the first import.
#include "make/ModelImporter.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "check/BoundsCheck.h"
#include "base/DataText.h"
#include "make/ObjExactNumbers.h"
#include "base/Paths.h"

namespace brantel {
namespace {

// A position's three float bit patterns as one key: corners are joined only
// when they are the same floats (0 and -0 apart, as the file stores them).
struct PositionKey {
    FloatBits x, y, z;
    // Compares bit patterns, not float values, so equal NaN patterns match as well and a key can
    // be found again whatever it holds.
    bool operator==(const PositionKey&) const = default;
};
struct PositionHash {
    // Different multipliers keep the same numbers in another order, such as 1, 2, 3 and 3, 2, 1,
    // from hashing alike by design. The final shift folds high bits into the low ones, which a
    // table may use alone to choose a bucket. The hash must depend on nothing that operator==
    // ignores.
    std::size_t operator()(const PositionKey& k) const noexcept {
        std::uint64_t h = (std::uint64_t{k.x} * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t{k.y} * 0xC2B2AE3D27D4EB4Full);
        h ^= std::uint64_t{k.z} * 0x165667B19E3779F9ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

FloatBits Bits(float f) noexcept { return std::bit_cast<FloatBits>(f); }

// The stem of a path: "models/crate.obj" -> "crate".
std::string StemOf(const std::string& path) {
    std::string name(FileNameOf(path));
    const std::size_t dot = name.rfind('.');
    // Only the last ending goes, so "crate.v2.obj" gives "crate.v2". A dot at the very front does
    // not count, so ".obj" stays whole instead of becoming empty.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

bool NoArea(const CollisionVertex& a, const CollisionVertex& b, const CollisionVertex& c) {
    return HasNoArea(ToPoint({a.x, a.y, a.z}), ToPoint({b.x, b.y, b.z}), ToPoint({c.x, c.y, c.z}));
}

// Goes through the bit pattern both ways, so no arithmetic or conversion can alter the value that
// exact() returns.
float Exact(const ObjExactNumbers& exact, float asRead) {
    return std::bit_cast<float>(exact.exact(std::bit_cast<FloatBits>(asRead)));
}

// One record being assembled from meshes.
class RecordBuild {
public:
    // Marking bounds and size as not given leaves them to the record's receiver; RecordWriter
    // computes both from the finished elements.
    RecordBuild(std::string name, std::int32_t index, const ModelOptions& options)
        : name_(std::move(name)) {
        made_.index = index;
        made_.boundsGiven = false;
        made_.sizeGiven = false;
        made_.record.header.id = options.id;
    }

    // Adds one mesh's triangles to the record, with positions already moved into model space.
    // Corners are joined through joined_, which lives as long as the record, so meshes of one
    // record share vertices where they meet. dropped is added to, not reset.
    void addMesh(const aiMesh& mesh, const aiMatrix4x4& transform, std::uint32_t surface,
                 const ObjExactNumbers* exact, std::uint64_t& dropped) {
        std::vector<CollisionVertex> corner(mesh.mNumVertices);
        for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
            aiVector3D p = mesh.mVertices[i];
            // Must come before the transform: the exact numbers are matched to coordinates as
            // read, and a transformed value would no longer be one of those.
            if (exact) p = {Exact(*exact, p.x), Exact(*exact, p.y), Exact(*exact, p.z)};
            p = transform * p;
            corner[i] = {Bits(p.x), Bits(p.y), Bits(p.z)};
        }
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices != 3) continue;  // points and lines: not surfaces
            const CollisionVertex& a = corner[face.mIndices[0]];
            const CollisionVertex& b = corner[face.mIndices[1]];
            const CollisionVertex& c = corner[face.mIndices[2]];
            // Tested on the transformed corners, the ones the record will hold, so a face
            // flattened by its node's transform is dropped too.
            if (NoArea(a, b, c)) {
                ++dropped;
                continue;
            }
            // Only corners of faces kept become vertices.
            made_.record.faces.push_back({vertexAt(a), vertexAt(b), vertexAt(c), surface});
        }
    }

    void addBox(const CollisionBox& box) { made_.record.boxes.push_back(box); }
    void addSphere(const CollisionSphere& sphere) { made_.record.spheres.push_back(sphere); }

    // The name goes in first, so that warnings about the record name it.
    void setName(std::string_view file, MakeMessages& messages) {
        // The length is judged after conversion, in Windows-1252 bytes, so an accented letter that
        // takes two bytes in UTF-8 counts as one. A name of exactly 20 bytes fits without a
        // warning; one of 23 loses its last 3.
        std::size_t lost = 0;
        std::string bytes = Utf8ToWindows1252(name_, lost);
        auto& field = made_.record.header.name;
        const std::size_t kept = std::min(bytes.size(), kNameFieldSize);
        std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept), field.begin());
        if (lost != 0) {
            messages.warning(file, RecordProblem(made_, 0, "name",
                                                 std::to_string(lost) +
                                                     " characters Windows-1252 lacks are written as '?'"));
        }
        if (bytes.size() > kNameFieldSize) {
            messages.warning(file, RecordProblem(made_, 0, "name", "cut to the 20 bytes of the name field"));
        }
    }

    const MadeRecord& made() const noexcept { return made_; }

    // The reference points into this object, so it must be used up before the build is destroyed,
    // as close() does.
    MadeRecord& finish() {
        // Vertices no face kept would only be points in the record: left out.
        made_.record.countElements();
        return made_;
    }

private:
    // The list's size before the insertion is the new vertex's index: the first position gets 0,
    // the next different one 1, and a repeat of the first gets 0 again without growing the list.
    // Map and list must therefore grow together.
    std::uint32_t vertexAt(const CollisionVertex& v) {
        const PositionKey key{v.x, v.y, v.z};
        const auto [at, isNew] = joined_.try_emplace(key, static_cast<std::uint32_t>(made_.record.vertices.size()));
        if (isNew) made_.record.vertices.push_back({key.x, key.y, key.z});
        return at->second;
    }

    std::string name_;
    MadeRecord made_;
    std::unordered_map<PositionKey, std::uint32_t, PositionHash> joined_;
};

int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The record name behind an OBJ object name as the export writes it: bytes
// that cannot stand in a name as "%XX", and a name seen before marked with
// "%23" and its record number (objects of one name would be merged).
std::string ObjRecordName(std::string name) {
    // Done before decoding, while the mark can still be told from a name's own text: "crate%232"
    // loses its mark and gives "crate", whereas in "a%23b" no number follows, so it is kept and
    // decodes to "a#b".
    if (const std::size_t mark = name.rfind("%23"); mark != std::string::npos && mark + 3 < name.size() &&
                                                    SurfaceNumber(std::string_view(name).substr(mark + 3))) {
        name.resize(mark);
    }
    std::string decoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Both digits must be there and valid, or the percent sign is copied as it stands. "%41"
        // gives 4 * 16 + 1 = 65, the letter A, while a closing "%4" stays unchanged.
        if (name[i] == '%' && i + 2 < name.size() && HexValue(name[i + 1]) >= 0 && HexValue(name[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(name[i + 1]) * 16 + HexValue(name[i + 2]));
            i += 2;
        } else {
            decoded += name[i];
        }
    }
    return decoded;
}

class SceneWalk {
public:
    SceneWalk(const aiScene& scene, const std::string& path, const ModelOptions& options, RecordTarget& target,
              MakeMessages& messages)
        : scene_(scene), path_(path), options_(options), target_(target), messages_(messages) {}

    // The exact numbers must be read before the walk, which uses them for every corner. With
    // oneRecord the single record is opened here and stays open through the whole walk; the last
    // close() hands on whatever record is still open.
    void run() {
        if (isObj_) exact_ = ObjExactNumbers::Read(path_);
        if (options_.oneRecord) open(*options_.oneRecord);
        walk(*scene_.mRootNode, aiMatrix4x4());
        close();
    }

private:
    // The user's map is asked first, by the full material name, so it can override even a name
    // that carries a number. Failing that, "surface_12" and plain "12" both give 12, and any name
    // without a usable number gets the default.
    std::uint32_t surfaceOf(const aiMesh& mesh) const {
        if (mesh.mMaterialIndex >= scene_.mNumMaterials) return options_.defaultSurface;
        aiString name;
        scene_.mMaterials[mesh.mMaterialIndex]->Get(AI_MATKEY_NAME, name);
        const std::string text(name.C_Str());
        if (const auto mapped = options_.surfaceMap.find(text); mapped != options_.surfaceMap.end()) {
            return mapped->second;
        }
        std::string_view number(text);
        if (number.starts_with("surface_")) number.remove_prefix(8);
        return SurfaceNumber(number).value_or(options_.defaultSurface);
    }

    std::string nameOf(const aiNode& node) const {
        std::string name(node.mName.C_Str());
        // The library's stand-ins for a file without object names.
        if (name.empty() || name.front() == '<' || name == FileNameOf(path_)) return StemOf(path_);
        // Only OBJ names are decoded; in other formats a percent sign is part of the name.
        return isObj_ ? ObjRecordName(name) : name;
    }

    // The export writes a record's boxes and spheres as groups "boxes_INDEX"
    // and "spheres_INDEX" (once just "boxes" and "spheres") right after its
    // object: 12 triangles per box, 80 per sphere.
    static bool IsShapeGroup(const aiNode& node, std::string_view kind, const aiScene& scene, unsigned perShape) {
        std::string_view name(node.mName.C_Str());
        if (!name.starts_with(kind)) return false;
        name.remove_prefix(kind.size());
        // Accepts "boxes" and "boxes_3", but not "boxes2" or "boxes_old", which may be ordinary
        // objects with similar names.
        if (!name.empty() && (name.front() != '_' || !SurfaceNumber(name.substr(1)))) return false;
        // A group with children is refused because walk() does not descend into a shape group, and
        // its children would be lost.
        if (node.mNumMeshes == 0 || node.mNumChildren != 0) return false;
        for (unsigned m = 0; m < node.mNumMeshes; ++m) {
            const aiMesh& mesh = *scene.mMeshes[node.mMeshes[m]];
            // Counted for each mesh by itself, since addShapes() cuts every mesh into whole
            // shapes: 24 triangles make two boxes, while 18 make the node an ordinary object.
            if (mesh.mNumFaces == 0 || mesh.mNumFaces % perShape != 0) return false;
        }
        return true;
    }

    void addShapes(const aiNode& node, const aiMatrix4x4& transform, bool boxes) {
        const unsigned perShape = boxes ? 12 : 80;
        for (unsigned m = 0; m < node.mNumMeshes; ++m) {
            const aiMesh& mesh = *scene_.mMeshes[node.mMeshes[m]];
            const std::uint32_t surface = surfaceOf(mesh);
            // Stays within the mesh because IsShapeGroup() has already made sure that its face
            // count is a multiple of perShape.
            for (unsigned first = 0; first < mesh.mNumFaces; first += perShape) {
                std::vector<aiVector3D> points;
                for (unsigned f = first; f < first + perShape; ++f) {
                    const aiFace& face = mesh.mFaces[f];
                    for (unsigned k = 0; k < face.mNumIndices; ++k) {
                        aiVector3D p = mesh.mVertices[face.mIndices[k]];
                        if (exact_) p = {Exact(*exact_, p.x), Exact(*exact_, p.y), Exact(*exact_, p.z)};
                        points.push_back(transform * p);
                    }
                }
                // Starts from a real corner, so the extent is not pulled towards the origin.
                // Corners shared by several triangles occur repeatedly in points, which does not
                // alter the minimum or maximum.
                aiVector3D lo = points.front(), hi = points.front();
                for (const aiVector3D& p : points) {
                    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
                }
                // The extent is taken after the transform, so a turned node yields the
                // axis-aligned box around its turned corners.
                if (boxes) {
                    build_->addBox({{Bits(lo.x), Bits(lo.y), Bits(lo.z)}, {Bits(hi.x), Bits(hi.y), Bits(hi.z)}, surface});
                    continue;
                }
                // A sphere drawn as an icosphere: its centre the middle of the
                // corners' box, its radius their mean distance from it.
                const double c[3] = {(static_cast<double>(lo.x) + static_cast<double>(hi.x)) / 2, (static_cast<double>(lo.y) + static_cast<double>(hi.y)) / 2,
                                     (static_cast<double>(lo.z) + static_cast<double>(hi.z)) / 2};
                // Summed in double and narrowed once at the end, to keep rounding small. Corners
                // reaching from 1 to 5 on each axis give a centre of 3, and if all lie 2 away from
                // it, the radius is 2.
                double sum = 0;
                for (const aiVector3D& p : points) {
                    const double d[3] = {static_cast<double>(p.x) - c[0], static_cast<double>(p.y) - c[1], static_cast<double>(p.z) - c[2]};
                    sum += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                }
                const auto r = static_cast<float>(sum / static_cast<double>(points.size()));
                build_->addSphere({Bits(r),
                                   {Bits(static_cast<float>(c[0])), Bits(static_cast<float>(c[1])),
                                    Bits(static_cast<float>(c[2]))},
                                   surface});
            }
        }
    }

    // Visits a node, then its children in file order. A node with meshes starts its own record
    // unless all go into one; a child recognised as a shape group adds to the open record instead
    // of being walked.
    void walk(const aiNode& node, const aiMatrix4x4& parent) {
        const aiMatrix4x4 transform = parent * node.mTransformation;
        if (node.mNumMeshes > 0) {
            if (!options_.oneRecord) open(nameOf(node));
            addMeshes(node, transform);
        }
        const aiNode* last = nullptr;  // the child the shape groups that follow belong to
        for (unsigned i = 0; i < node.mNumChildren; ++i) {
            const aiNode& child = *node.mChildren[i];
            const aiMatrix4x4 childTransform = transform * child.mTransformation;
            const bool boxes = IsShapeGroup(child, "boxes", scene_, 12);
            const bool spheres = IsShapeGroup(child, "spheres", scene_, 80);
            // Without an earlier sibling there is no object for the shapes to belong to, so the
            // child is walked as an ordinary node.
            if (last && (boxes || spheres)) {
                // No record is open when the object before had no meshes, as with one made of
                // boxes alone. It is opened now under that object's name, not the group's.
                if (!build_) open(nameOf(*last));
                addShapes(child, childTransform, boxes);
                // Leaves last unchanged, so "spheres_3" after "boxes_3" still belongs to the same
                // object.
                continue;
            }
            // Ends the previous object's record even if this child opens none; otherwise shapes
            // following a child without meshes would be added to the object before it.
            if (!options_.oneRecord) close();
            last = &child;
            // Passes this node's transform rather than childTransform, because walk() applies the
            // child's own and would otherwise apply it twice.
            walk(child, transform);
        }
    }

    // Needs an open record, which walk() or run() has seen to. Dropped faces are counted afresh
    // for each mesh, so a warning gives the number for the mesh it names.
    void addMeshes(const aiNode& node, const aiMatrix4x4& transform) {
        for (unsigned m = 0; m < node.mNumMeshes; ++m) {
            const aiMesh& mesh = *scene_.mMeshes[node.mMeshes[m]];
            std::uint64_t dropped = 0;
            build_->addMesh(mesh, transform, surfaceOf(mesh), exact_ ? &*exact_ : nullptr, dropped);
            if (dropped != 0) {
                messages_.warning(path_, RecordProblem(build_->made(), 0, "mesh '" + std::string(mesh.mName.C_Str()) + "'",
                                                       std::to_string(dropped) + " faces without area dropped"));
            }
        }
    }

    // Closes any record still open first, so records reach the target one at a time and in order.
    // The index is raised before use, which numbers the first record 1.
    void open(const std::string& name) {
        close();
        build_ = std::make_unique<RecordBuild>(name, ++index_, options_);
        build_->setName(path_, messages_);
    }

    void close() {
        if (!build_) return;
        MadeRecord& made = build_->finish();
        // The target works on the build's own record, so the build may be destroyed only after
        // this call returns.
        target_.record(path_, made);
        build_.reset();
    }

    const aiScene& scene_;
    const std::string& path_;
    const ModelOptions& options_;
    RecordTarget& target_;
    MakeMessages& messages_;
    std::unique_ptr<RecordBuild> build_;
    std::int32_t index_ = 0;
    std::optional<ObjExactNumbers> exact_;
    // Initialised from path_, which must therefore stay declared above it.
    bool isObj_ = path_.size() > 4 && (path_.ends_with(".obj") || path_.ends_with(".OBJ"));
};

// The library's progress as work done out of a thousand; a stop asked for ends
// the read at the library's next occasion.
class ProgressToControl final : public Assimp::ProgressHandler {
public:
    explicit ProgressToControl(WorkControl& control) : control_(control) {}
    bool Update(float percentage) override {
        constexpr std::uint64_t kSteps = 1000;
        // A negative figure is not passed on as progress, but the stop request is still answered.
        // 0.25 becomes 250 of 1000, and figures above 1 are held at 1000.
        if (percentage >= 0.0f) {
            control_.progress(static_cast<std::uint64_t>(std::min(percentage, 1.0f) * kSteps), kSteps);
        }
        return !control_.stopRequested();
    }

private:
    WorkControl& control_;
};

void ImportModelHere(const std::string& path, const ModelOptions& options, RecordTarget& target,
                     MakeMessages& messages, WorkControl* control) {
    // Owns the scene as well as the handler, so it must outlive the SceneWalk below, which keeps a
    // reference to the scene.
    Assimp::Importer importer;
    // The importer owns the handler from here on.
    if (control) importer.SetProgressHandler(new ProgressToControl(*control));
    // Only triangles: joining corners and dropping degenerate faces are done
    // here, by exact position, which the library's own steps do not promise.
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
    // A scene flagged incomplete is refused like a missing one. The root node is checked here
    // because the walk dereferences it without a test.
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
        // A stop makes the read fail too, so it is told apart first and not reported as an
        // unreadable model.
        if (control && control->stopRequested()) throw Failure("Stopped");
        // A blank record, needed only to give the message the usual form.
        MadeRecord none;
        throw MakeFailure(path, RecordProblem(none, 0, "model", std::string("cannot be read: ") + importer.GetErrorString()));
    }
    SceneWalk(*scene, path, options, target, messages).run();
}

// Has static storage, so the pointer handed out below stays valid for as long as the module is
// loaded.
constexpr ModelImporter kImporter{kModelImporterVersion, ImportModelHere};

}  // namespace
}  // namespace brantel

// C linkage keeps the symbol's name plain and default visibility keeps it exported, so it can be
// looked up by this name at run time; renaming it would break that lookup.
extern "C" __attribute__((visibility("default"))) const brantel::ModelImporter* brantel_model_importer() {
    return &brantel::kImporter;
}
