/*
 * Builds collision files in memory, runs them through the OBJ exporter and checks the text that
 * comes out, either line by line or read back into a small model. Most tests take the same path:
 * RecordSpec values are encoded to bytes, Export turns these into text and an ObjResult, and Lines
 * or Read takes the text apart. Read resolves what OBJ leaves implicit, namely the object, group
 * and material in force at each face, so that the geometry can be checked by volume, by distance
 * or by exact float bits. The exact-text tests pin down order and wording, and the read-back tests
 * pin down meaning.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export/ObjExport.h"
#include "report/SurfacePalette.h"
#include "support/SyntheticCollisionFile.h"
#include "support/CollisionFileBuilder.h"
#include "support/ExportRun.h"

namespace brantel {
namespace {

using testing::barrierRecord;
using testing::encodeRecords;
using testing::RecordSpec;

struct Exported {
    std::string text;
    ObjResult result;
};

// The callback fills e.result while RunExport is still running, and RunExport's return value
// supplies the text, so both halves of the returned struct come from one and the same export.
Exported Export(const std::string& bytes, ObjOptions options = {}) {
    Exported e;
    e.text = testing::RunExport(bytes, [&](const std::string& path, FileReader& file, BufferedOutput& out) {
        e.result = ExportObj(file, path, out, options);
    });
    return e;
}

// Splits at "\n" only. A line end at the close of the text adds no empty last entry, while empty
// lines in between are kept and count towards the positions the tests use.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// An OBJ file read back: vertices, and faces with their material and group.
struct ObjModel {
    struct Face {
        std::array<std::uint64_t, 3> corners;  // 1-based
        std::string material, group, object;
    };
    // Kept as bit patterns so that comparisons are exact: as floats, 0 and -0 would count as
    // equal, and a NaN would differ from itself.
    std::vector<std::array<std::uint32_t, 3>> vertices;  // bits
    std::vector<Face> faces;
    std::vector<std::string> objects;
};

// Works as a small state machine: "usemtl", "g" and "o" lines only change the current names, and
// each "f" line takes a copy of them. A face with an empty group is therefore one written before
// any "g" line of its object, which is how the tests tell a record's own faces from those of its
// boxes and spheres.
ObjModel Read(const std::string& text) {
    ObjModel model;
    std::string material, group, object;
    for (const std::string& line : Lines(text)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "v") {
            std::array<std::uint32_t, 3> v{};
            for (auto& c : v) {
                std::string number;
                in >> number;
                // strtof rounds the decimal text directly to a float, so a number written with
                // enough digits comes back with the very bits it had before the export.
                c = std::bit_cast<std::uint32_t>(std::strtof(number.c_str(), nullptr));
            }
            model.vertices.push_back(v);
        } else if (kind == "f") {
            ObjModel::Face f{{}, material, group, object};
            for (auto& c : f.corners) in >> c;
            EXPECT_TRUE(in) << line;
            // Compared with the vertices read so far, not with the final count: a face may only
            // refer to vertices that stand above it in the text. Zero is refused because OBJ
            // counts from 1.
            for (const auto c : f.corners) EXPECT_TRUE(c >= 1 && c <= model.vertices.size()) << line;
            model.faces.push_back(f);
        } else if (kind == "usemtl") {
            in >> material;
        } else if (kind == "g") {
            in >> group;
        } else if (kind == "o") {
            in >> object;
            model.objects.push_back(object);
            // Group and material do not carry over to the next object. An object whose faces come
            // without a "usemtl" line of its own shows up with an empty material instead of
            // inheriting the previous one.
            group.clear();
            material.clear();
        } else {
            // Any keyword not handled above fails the test, so a new kind of line in the export
            // has to be added here. An empty line leaves `kind` empty and passes.
            EXPECT_TRUE(kind.empty() || kind == "#" || kind == "mtllib") << line;
        }
    }
    return model;
}

// Takes the 1-based corner of a face. at() throws when it is out of range, also for corner 0,
// which wraps round to the largest index.
std::array<double, 3> Point(const ObjModel& m, std::uint64_t corner) {
    const auto& v = m.vertices.at(corner - 1);
    return {std::bit_cast<float>(v[0]), std::bit_cast<float>(v[1]), std::bit_cast<float>(v[2])};
}

// A closed mesh turned outwards: every edge is used once in each direction,
// and the enclosed volume (divergence theorem) is positive; returns it.
double ClosedVolume(const ObjModel& m, const std::vector<ObjModel::Face>& faces) {
    // Counts directed edges: the face 1 2 3 adds (1,2), (2,3) and (3,1). A neighbour across the
    // first edge that is turned the same way must supply (2,1).
    std::map<std::pair<std::uint64_t, std::uint64_t>, int> edges;
    double volume = 0;
    for (const auto& f : faces) {
        for (std::size_t i = 0; i < 3; ++i) ++edges[{f.corners[i], f.corners[(i + 1) % 3]}];
        const auto a = Point(m, f.corners[0]), b = Point(m, f.corners[1]), c = Point(m, f.corners[2]);
        // The signed volume of the tetrahedron between the origin and the face, a · (b × c) / 6.
        // Parts outside the mesh cancel out in the sum, so the origin need not lie inside; a mesh
        // turned inwards would give a negative total.
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0])) /
                  6;
    }
    for (const auto& [edge, uses] : edges) {
        // A count of 2 means that two faces run along the edge in the same direction, so one of
        // them is turned over or doubled. The next check finds holes, where the opposite edge does
        // not occur.
        EXPECT_EQ(uses, 1);
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
    }
    return volume;
}

TEST(ObjExport, BarrierModel) {
    ObjOptions options;
    options.materialLibrary = "model.mtl";
    const Exported e = Export(encodeRecords({barrierRecord()}), options);
    const std::vector<std::string> lines = Lines(e.text);
    // The first 16 lines end at the seventh of the box's eight corners. They fix the corner order
    // that other checks rely on: x changes fastest, then y, then z. The text must have at least 16
    // lines for this range to be valid.
    const std::vector<std::string> head(lines.begin(), lines.begin() + 16);
    EXPECT_EQ(head, (std::vector<std::string>{"mtllib model.mtl", "o barrier", "v 0 0 0", "v 1 0 0",
                                              "v 0 1 0", "usemtl surface_12", "f 1 2 3", "g boxes_1",
                                              "usemtl surface_3", "v -4 -1 0", "v 4 -1 0", "v -4 1 0",
                                              "v 4 1 0", "v -4 -1 2.5", "v 4 -1 2.5", "v -4 1 2.5"}));
    EXPECT_TRUE(e.result.end.complete);
    // In ascending order, although surface 12 is the first to appear in the text.
    EXPECT_EQ(e.result.surfaces, (std::vector<std::uint32_t>{3, 12}));

    const ObjModel m = Read(e.text);
    // The record's own three vertices, eight for the box and 42 for the sphere.
    ASSERT_EQ(m.vertices.size(), 3u + 8u + 42u);
    std::vector<ObjModel::Face> box, sphere;
    for (const auto& f : m.faces) {
        if (f.group == "boxes_1") box.push_back(f);
        if (f.group == "spheres_1") sphere.push_back(f);
        if (f.group != "") {
            EXPECT_EQ(f.material, "surface_3");
        }
    }
    // Two triangles for each of the six sides.
    ASSERT_EQ(box.size(), 12u);
    EXPECT_NEAR(ClosedVolume(m, box), 8.0 * 2.0 * 2.5, 1e-9);
    ASSERT_GE(sphere.size(), 80u);
    // Inscribed in the unit sphere at (2, 0, 1): below 4/3 pi, above 80 % of it.
    const double volume = ClosedVolume(m, sphere);
    EXPECT_LT(volume, 4.0 / 3.0 * M_PI);
    EXPECT_GT(volume, 0.8 * 4.0 / 3.0 * M_PI);
    // Vertices 1 to 3 belong to the record and 4 to 11 to the box, so the sphere starts at 12. The
    // number is 1-based, as Point expects.
    for (std::uint64_t v = 12; v <= m.vertices.size(); ++v) {
        const auto p = Point(m, v);
        EXPECT_NEAR(std::hypot(p[0] - 2, p[1], p[2] - 1), 1.0, 1e-6);
    }
}

TEST(ObjExport, FacesGroupedBySurfaceAndIndicesCountedOverTheOutput) {
    RecordSpec first = barrierRecord();
    first.vertices.push_back({1, 1, 0});
    // The fourth number of each face is its surface. Surfaces 5 and 2 alternate, so grouped output
    // and file order give different texts.
    first.faces = {{0, 1, 2, 5}, {1, 3, 2, 2}, {0, 1, 3, 5}, {2, 3, 0, 2}};
    first.spheres.clear();
    first.boxes.clear();
    RecordSpec second = first;
    second.name = "second";
    second.faces = {{3, 2, 1, 7}};
    const std::string bytes = encodeRecords({first, second});
    const std::vector<std::string> grouped = Lines(Export(bytes).text);
    // Skips the "o" line and the four vertices. Indices run on over the whole output: the second
    // object's face {3, 2, 1} follows four earlier vertices and becomes 3+4+1, 2+4+1, 1+4+1, that
    // is "f 8 7 6".
    EXPECT_EQ(std::vector<std::string>(grouped.begin() + 5, grouped.end()),
              (std::vector<std::string>{"usemtl surface_2", "f 2 4 3", "f 3 4 1", "usemtl surface_5",
                                        "f 1 2 3", "f 1 2 4", "o second", "v 0 0 0", "v 1 0 0", "v 0 1 0",
                                        "v 1 1 0", "usemtl surface_7", "f 8 7 6"}));
    // Over the limit: file order, a material line at each change.
    ObjOptions options;
    // One less than the first record's four faces, which is enough to turn grouping off for it.
    options.groupedFaceLimit = 3;
    const std::vector<std::string> runs = Lines(Export(bytes, options).text);
    EXPECT_EQ(std::vector<std::string>(runs.begin() + 5, runs.begin() + 13),
              (std::vector<std::string>{"usemtl surface_5", "f 1 2 3", "usemtl surface_2", "f 2 4 3",
                                        "usemtl surface_5", "f 1 2 4", "usemtl surface_2", "f 3 4 1"}));
}

// Faces go out by surface and in file order within one, whether their values
// lie close together or far apart.
TEST(ObjExport, FacesBySurfaceKeepFileOrderWithinOne) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> surfaces;
    };
    std::vector<std::uint32_t> narrow, wide, edges;
    for (std::uint32_t i = 0; i < 500; ++i) {
        // At most 13 different values, 100 to 112, in scattered order.
        narrow.push_back(100 + (i * 7919u) % 13);
        // The product wraps at 32 bits, which is well defined for unsigned numbers. The results
        // are multiples of a million from 0 to 6,000,000, so few values spread over a wide range.
        wide.push_back((i * 2654435761u) % 7 * 1'000'000u);
        // Both ends of the range and its middle. A signed comparison would put 0xFFFFFFFF and
        // 0x80000000 before 0 and fail here.
        edges.push_back(i % 3 == 0 ? 0xFFFFFFFFu : (i % 3 == 1 ? 0u : 0x80000000u));
    }
    const Case cases[] = {
        {"narrow", narrow},
        {"wide", wide},
        {"extremes", edges},
        {"one out of place", {4, 4, 5, 5, 3, 5}},
        {"descending", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordSpec record = barrierRecord();
        record.spheres.clear();
        record.boxes.clear();
        record.faces.clear();
        std::vector<std::pair<std::uint32_t, std::string>> expected;
        for (std::size_t i = 0; i < c.surfaces.size(); ++i) {
            // Corners tell the faces apart.
            const auto a = static_cast<std::uint32_t>(i % 3), b = static_cast<std::uint32_t>(i / 3 % 3);
            // The pair (a, b) takes nine values before it repeats, for example i = 5 gives a = 2,
            // b = 1 and the line "f 3 2 3". Some faces name a corner twice; they are expected in
            // the output like the others. The default face limit must let 500 faces be grouped for
            // this test to hold.
            record.faces.push_back({a, b, 2, c.surfaces[i]});
            expected.emplace_back(c.surfaces[i], "f " + std::to_string(a + 1) + " " + std::to_string(b + 1) + " 3");
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        std::vector<std::pair<std::uint32_t, std::string>> got;
        std::uint32_t material = 0;
        for (const std::string& line : Lines(Export(encodeRecords({record})).text)) {
            // The prefix is 15 characters long, so the rest is the number. It stays in force for
            // the "f" lines below it until the next material line.
            if (line.starts_with("usemtl surface_")) material = static_cast<std::uint32_t>(std::stoul(line.substr(15)));
            if (line.starts_with("f ")) got.emplace_back(material, line);
        }
        // The expected list was sorted stably, so a face out of file order within its surface
        // fails just as a face under the wrong surface does.
        EXPECT_EQ(got, expected);
    }
}

TEST(ObjExport, WhatCannotBeDrawnIsLeftOutWithAComment) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RecordSpec r = barrierRecord();
    r.vertices.push_back({0, 0, 1});
    // The vertex is still written, as 0 0 0, because leaving it out would shift the index of every
    // vertex behind it: face 1 would then no longer be "f 1 3 4".
    r.vertices[1].y = nan;
    // One face for each outcome: the first uses the vertex with the NaN, the second is sound, and
    // the third names corner 4 where the last valid index is 3.
    r.faces = {{0, 1, 2, 12}, {0, 2, 3, 12}, {0, 2, 4, 12}};
    // Added behind the box that the barrier already has, hence "box 1" in the comment, counted
    // from 0. The sphere below is likewise number 1.
    r.boxes.push_back({{0, 0, 0}, {1, std::numeric_limits<float>::infinity(), 1}, 4});
    r.spheres.push_back({nan, {0, 0, 0}, 4});
    const std::string text = Export(encodeRecords({r})).text;
    const std::vector<std::string> lines = Lines(text);
    const std::vector<std::string> expected = {"o barrier",
                                               "v 0 0 0",
                                               "# vertex 1 is not finite (1 NaN 0): written as 0 0 0",
                                               "v 0 0 0",
                                               "v 0 1 0",
                                               "v 0 0 1",
                                               "# face 0 skipped: corner 1 is a vertex that is not finite",
                                               "usemtl surface_12",
                                               "f 1 3 4",
                                               "# face 2 skipped: corner 4 beyond 4 vertices",
                                               "g boxes_1",
                                               "usemtl surface_3"};
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 12), expected);
    EXPECT_NE(text.find("\n# box 1 skipped: not finite\ng spheres_1\n"), std::string::npos);
    EXPECT_NE(text.find("\n# sphere 1 skipped: not finite\n"), std::string::npos);
    // A skipped box or sphere adds no vertices: the four of the record, one box and one sphere
    // remain.
    EXPECT_EQ(Read(text).vertices.size(), 4u + 8u + 42u);
}

TEST(ObjExport, ObjectNames) {
    // Bytes above 127 are read as Windows-1252: 0xDF becomes the sharp s and 0x80 the euro sign,
    // while 0x81 has no character there and is escaped. Some literals are split because a hex
    // escape takes in every hex digit that follows it, so "\xA0" directly before "d" would be read
    // as one number.
    const struct {
        std::string name;
        std::int32_t index;
        std::string word;
    } cases[] = {
        {"barrier", 1, "barrier"},
        {"", 7, "object_7"},
        {"a b\tc\r\n\x7F\xA0"
         "d",
         1, "a%20b%09c%0D%0A%7F%A0d"},
        {"Stra\xDF"
         "e\x80\x81",
         1, "Stra\u00DF"
             "e\u20AC%81"},
        // A backslash at the end would join the next line; "%" and "#" would
        // make the escapes or a comment ambiguous.
        {"gate\\", 1, "gate%5C"},
        {"50%#", 1, "50%25%23"},
    };
    for (const auto& c : cases) EXPECT_EQ(ObjObjectName(c.name, c.index), c.word) << c.name;
}

// Names that differ only in what OBJ cannot hold, or not at all, stay apart:
// readers merge objects of one name.
TEST(ObjExport, EveryObjectNameIsOneWordAndUnique) {
    std::vector<RecordSpec> records;
    // The names are chosen to collide. The empty one is record 8 and so would be called
    // "object_8", the literal name of record 9. "b c" is escaped to "b%20c", which is also the raw
    // name of record 4, and "a" occurs twice.
    for (const char* name : {"b c", "b\tc", "b_c", "b%20c", "a\\", "a", "a", "", "object_8", "x#"}) {
        RecordSpec r = barrierRecord();
        r.name = name;
        records.push_back(r);
    }
    std::vector<std::string> words;  // what follows "o ", up to the line's end
    for (const std::string& line : Lines(Export(encodeRecords(records)).text)) {
        // Takes everything after "o ", spaces included, whereas Read takes a single word. The
        // later comparison of the two lists thus also shows that no name breaks into several
        // words.
        if (line.rfind("o ", 0) == 0) words.push_back(line.substr(2));
    }
    ASSERT_EQ(words.size(), records.size());
    std::vector<std::string> sorted = words;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << ::testing::PrintToString(words);
    for (const std::string& word : words) {
        EXPECT_EQ(word.find_first_of(" \t\r\\#"), std::string::npos) << word;
    }
    const ObjModel m = Read(Export(encodeRecords(records)).text);
    EXPECT_EQ(m.objects, words);
    EXPECT_EQ(m.objects[5], "a");
    // The second "a" is record 7 and gets "%00_" and its index. A name that itself contains "%00"
    // cannot produce this ending, since its percent sign is written as "%25".
    EXPECT_EQ(m.objects[6], "a%00_7");
}

// Spheres and boxes too many to hold are read again: the same output.
TEST(ObjExport, SectionsReadAgainGiveTheSameModel) {
    bench::SyntheticRecords generator(3);
    std::vector<RecordSpec> records;
    for (int i = 0; i < 40; ++i) records.push_back(generator.next(200'000));
    // Makes sure that one record has far more spheres than the small limit below can hold,
    // whatever the generator supplies.
    records[5].spheres.assign(50, {1.5f, {1, 2, 3}, 9});
    const std::string bytes = encodeRecords(records);
    ObjOptions reread;
    reread.heldShapeBytes = 30;  // one sphere or box at most
    const std::string held = Export(bytes).text;
    EXPECT_EQ(Export(bytes, reread).text, held);
    // Without spheres and boxes in the text the comparison above would prove nothing.
    EXPECT_NE(held.find("g spheres"), std::string::npos);
    EXPECT_NE(held.find("g boxes"), std::string::npos);
}

TEST(ObjExport, MaterialLibraryUsesThePalette) {
    const std::vector<std::string> lines =
        Lines(testing::CaptureOutput([](BufferedOutput& out) { WriteMaterialLibrary(out, {3, 12}); }));
    // Stops here if the count is off, because the fixed positions below would otherwise reach past
    // the end.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], "newmtl surface_3");
    EXPECT_EQ(lines[5], "newmtl surface_12");
    for (const auto& [line, surface] : {std::pair{lines[3], 3u}, std::pair{lines[6], 12u}}) {
        std::istringstream in(line);
        std::string kd;
        float r, g, b;
        in >> kd >> r >> g >> b;
        EXPECT_EQ(kd, "Kd");
        const Rgb colour = kSurfacePalette[surface];
        // Rounding allows for the few decimals in the text: a channel of 200 written as 0.784
        // gives 199.92 and still counts as 200.
        EXPECT_EQ(std::lround(r * 255), colour.r);
        EXPECT_EQ(std::lround(g * 255), colour.g);
        EXPECT_EQ(std::lround(b * 255), colour.b);
    }
}

TEST(ObjExport, StopsLikeTheJson) {
    const std::string barrier = encodeRecords({barrierRecord()});
    // The cut falls after the vertices and before the end of the record's only face, as the
    // message confirms.
    const Exported cut = Export(barrier.substr(0, 188));
    EXPECT_FALSE(cut.result.end.complete);
    EXPECT_EQ(cut.result.end.message, "The file ends inside record 1 at offset 0: 1 of 1 faces are missing");
    // Three bytes behind a whole record are enough to mark the end as incomplete, yet the record
    // before them is exported.
    const Exported tail = Export(barrier + "xyz");
    EXPECT_FALSE(tail.result.end.complete);
    EXPECT_EQ(Read(tail.text).objects, std::vector<std::string>{"barrier"});
}

// Generated files through OBJ and back: each record's vertices bit for bit,
// its faces (by corners and material) as a set, its boxes' corners.
TEST(ObjExport, RoundTripOfGeneratedFiles) {
    bench::SyntheticRecords generator(11);
    std::vector<RecordSpec> records;
    for (int i = 0; i < 60; ++i) records.push_back(generator.next(300'000));
    const ObjModel m = Read(Export(encodeRecords(records)).text);
    ASSERT_EQ(m.objects.size(), records.size());
    // Positions in the whole output, carried from record to record. Within a record they move past
    // its vertices and faces, then its boxes, then its spheres, so a count that is wrong in one
    // record shifts all later ones.
    std::size_t vertex = 0, face = 0;
    for (std::size_t k = 0; k < records.size(); ++k) {
        SCOPED_TRACE(k);
        const RecordSpec& r = records[k];
        // A repeated name carries its record's index.
        EXPECT_EQ(m.objects[k].substr(0, m.objects[k].find("%00_")),
                  ObjObjectName(r.name, static_cast<std::int32_t>(k + 1)));
        // The number of vertices before this record. Subtracting it and 1 turns an output index
        // back into the record's own: with a base of 53, corner 54 is vertex 0.
        const std::size_t base = vertex;
        for (const auto& v : r.vertices) {
            const auto& got = m.vertices.at(vertex++);
            EXPECT_EQ(got[0], std::bit_cast<std::uint32_t>(v.x));
            EXPECT_EQ(got[1], std::bit_cast<std::uint32_t>(v.y));
            EXPECT_EQ(got[2], std::bit_cast<std::uint32_t>(v.z));
        }
        std::vector<std::array<std::uint64_t, 4>> expected, got;
        for (const auto& f : r.faces) expected.push_back({f.a, f.b, f.c, f.surface});
        for (std::size_t i = 0; i < r.faces.size(); ++i) {
            const auto& f = m.faces.at(face++);
            // An empty group shows that this is still one of the record's own faces and that
            // `face` has not run into a box.
            EXPECT_EQ(f.group, "");
            got.push_back({f.corners[0] - base - 1, f.corners[1] - base - 1, f.corners[2] - base - 1,
                           std::stoull(f.material.substr(8))});
        }
        // The export regroups faces by surface, so both sides are sorted before they are compared.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
        for (const auto& b : r.boxes) {
            // The first corner is the minimum and the eighth, seven further on, the maximum; one
            // coordinate of each is compared.
            EXPECT_EQ(m.vertices.at(vertex)[0], std::bit_cast<std::uint32_t>(b.minimum.x));
            EXPECT_EQ(m.vertices.at(vertex + 7)[2], std::bit_cast<std::uint32_t>(b.maximum.z));
            vertex += 8;
            face += 12;
        }
        // Spheres are only stepped over here: 42 vertices and 80 triangles each.
        vertex += 42 * r.spheres.size();
        face += 80 * r.spheres.size();
        // After a mismatch the positions may be off, and every further record would only repeat
        // the failure.
        if (::testing::Test::HasFailure()) return;
    }
    // Nothing may be left over behind the last record.
    EXPECT_EQ(vertex, m.vertices.size());
    EXPECT_EQ(face, m.faces.size());
}

}  // namespace
}  // namespace brantel
