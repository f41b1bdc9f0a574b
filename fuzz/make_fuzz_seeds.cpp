// make_fuzz_seeds FOLDER: seed inputs for fuzz_loader (a control byte, then
// the file) covering each way a record can end or go wrong.

#include <bit>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "support/CollisionFileBuilder.h"
#include "support/SyntheticCollisionFile.h"

using namespace brantel::testing;

namespace {

// The control byte stays apart from the file bytes until main joins them, so one encoded file can
// serve several seeds.
struct Seed {
    std::string name;
    std::uint8_t control;
    std::string file;
};

// One generator supplies the whole run, so the records are successive draws from a single seeded
// sequence.
std::string synthetic(std::uint64_t seed, std::size_t recordBytes, int count) {
    brantel::bench::SyntheticRecords records(seed);
    ByteWriter w;
    for (int i = 0; i < count; ++i) writeRecord(w, records.next(recordBytes));
    return std::move(w.str());
}

std::vector<Seed> seeds() {
    std::vector<Seed> out;
    const std::string barrier = encodeRecords({barrierRecord()});
    // By fuzz_loader's bit layout, 0x37 hides every section and sets German with a decimal comma,
    // while the top two bits of 0x40, 0x88 and 0xC0 select toggling, clearing and stopping. The
    // names carry the decimal value: 0x37 gives "barrier-55".
    for (const std::uint8_t control : std::initializer_list<std::uint8_t>{0x00, 0x08, 0x37, 0x40, 0x88, 0xC0}) {
        out.push_back({"barrier-" + std::to_string(control), control, barrier});
    }
    out.push_back({"synthetic-a", 0x08, synthetic(1, 600, 3)});
    out.push_back({"synthetic-b", 0x10, synthetic(2, 300, 6)});
    out.push_back({"synthetic-c", 0x48, synthetic(3, 1500, 2)});

    RecordSpec odd = barrierRecord();
    // The CR LF makes one name span two report lines.
    odd.name = "two\r\nlines_and_more_x";
    odd.unknownValue = -1;
    odd.spheres[0].center.y = std::bit_cast<float>(0x7FA00000u);  // signalling NaN
    odd.vertices[1].x = std::bit_cast<float>(0x7FC00000u);
    odd.vertices[2].z = 1e30f;
    out.push_back({"odd-values", 0x08, encodeRecords({odd, barrierRecord()})});

    RecordSpec headerNan = barrierRecord();
    // Exponent bits all set, quiet bit clear, fraction 1: a signalling NaN, placed in the header
    // after one good record.
    headerNan.center.z = std::bit_cast<float>(0xFF800001u);
    out.push_back({"header-snan", 0x00, encodeRecords({barrierRecord(), headerNan})});

    RecordSpec huge;
    huge.name = "huge";
    // The count claims 2147483647 faces where a single one follows.
    huge.faceCount = 2147483647u;
    huge.faces = {{1, 2, 3, 4}};
    out.push_back({"huge-count", 0x08, encodeRecords({huge})});

    RecordSpec skipped = barrierRecord();
    // 2^31 no longer fits a signed 32-bit count; control 0x04 hides spheres, so this section is
    // skipped.
    skipped.sphereCount = 0x80000000u;
    out.push_back({"count-2g", 0x04, encodeRecords({skipped})});

    RecordSpec badTag = barrierRecord();
    badTag.tag = "COLX";
    out.push_back({"bad-tag", 0x00, encodeRecords({barrierRecord(), badTag})});

    std::string cut = encodeRecords({barrierRecord(), barrierRecord()});
    // Only the second record loses bytes; the first stays whole.
    cut.resize(cut.size() - 30);
    out.push_back({"cut", 0x08, cut});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
        return 64;
    }
    try {
        for (const Seed& s : seeds()) {
            // The control byte must come first: fuzz_loader reads data[0] as options and the rest
            // as the file.
            writeFile(std::string(argv[1]) + "/seed-" + s.name, std::string(1, static_cast<char>(s.control)) + s.file);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
