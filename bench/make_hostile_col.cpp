// make_hostile_col SHAPE N OUT [OUT2]: collision files of the shapes that made
// time or memory grow where they should not.
//   dup-blocks N OLD NEW      OLD: N records named "a", then N named "c";
//                             NEW: the same blocks swapped
//   reversed N OLD NEW        N distinct names; NEW holds them in reverse order
//   distinct-names N OUT      N header-only records with distinct names
//   distinct-surfaces N OUT   one record: 3 vertices and N faces, each with a
//                             surface value of its own
//   random-faces N OUT        one record: N vertices and N faces with random corners

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "support/CollisionFileBuilder.h"
#include "support/SyntheticCollisionFile.h"

namespace {

using brantel::testing::ByteWriter;
using brantel::testing::RecordSpec;

class RecordFile {
public:
    explicit RecordFile(const char* path) : out_(path, std::ios::binary) {}
    void add(const RecordSpec& record) {
        w_.str().clear();
        brantel::testing::writeRecord(w_, record);
        out_.write(w_.str().data(), static_cast<std::streamsize>(w_.str().size()));
    }
    bool good() const { return out_.good(); }

private:
    std::ofstream out_;
    ByteWriter w_;
};

RecordSpec Named(std::string name) {
    RecordSpec r;
    r.name = std::move(name);
    r.radius = 1.0f;
    r.maximum = {1, 1, 1};
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view shape = argc >= 4 ? argv[1] : "";
    const bool two = shape == "dup-blocks" || shape == "reversed";
    if (argc != (two ? 5 : 4)) {
        std::fprintf(stderr, "usage: make_hostile_col dup-blocks|reversed N OLD NEW\n"
                             "       make_hostile_col distinct-names|distinct-surfaces|random-faces N OUT\n");
        return 64;
    }
    const auto n = static_cast<std::uint32_t>(std::stoul(argv[2]));
    RecordFile out(argv[3]);
    if (shape == "dup-blocks") {
        RecordFile swapped(argv[4]);
        for (const char* first : {"a", "c"}) {
            for (std::uint32_t i = 0; i < n; ++i) out.add(Named(first));
        }
        for (const char* first : {"c", "a"}) {
            for (std::uint32_t i = 0; i < n; ++i) swapped.add(Named(first));
        }
        return out.good() && swapped.good() ? 0 : 2;
    }
    if (shape == "reversed") {
        RecordFile reversed(argv[4]);
        for (std::uint32_t i = 0; i < n; ++i) out.add(Named("r" + std::to_string(i)));
        for (std::uint32_t i = n; i-- > 0;) reversed.add(Named("r" + std::to_string(i)));
        return out.good() && reversed.good() ? 0 : 2;
    }
    if (shape == "distinct-names") {
        for (std::uint32_t i = 0; i < n; ++i) out.add(Named("name" + std::to_string(i)));
    } else if (shape == "distinct-surfaces") {
        RecordSpec r = Named("surfaces");
        r.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        r.faces.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) r.faces.push_back({0, 1, 2, i * 2654435761u});
        out.add(r);
    } else if (shape == "random-faces") {
        brantel::bench::Rng random(5);
        RecordSpec r = Named("faces");
        r.vertices.reserve(n);
        r.faces.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            r.vertices.push_back(
                {static_cast<float>(i % 1000) / 1000.0f, static_cast<float>(i / 1000 % 1000) / 1000.0f, 0.5f});
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            r.faces.push_back({random.below(n), random.below(n), random.below(n), 1});
        }
        out.add(r);
    } else {
        std::fprintf(stderr, "make_hostile_col: unknown shape\n");
        return 64;
    }
    return out.good() ? 0 : 2;
}
