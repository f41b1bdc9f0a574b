// The data modes on arbitrary files: JSON, OBJ and the checker. The first
// input byte chooses the options; the rest is the file, handed over through a
// memfd so that it is read like any other path.
//
//   bit 0..2  hide vertices/faces, boxes, spheres (JSON and OBJ)
//   bit 3     tiny OBJ limits, so that faces go out in file order and spheres
//             and boxes are read again

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/BufferedOutput.h"
#include "check/FileCheck.h"
#include "format/FileReader.h"
#include "export/JsonExport.h"
#include "export/ObjExport.h"
#include "support/JsonReader.h"

namespace {

// Aborts rather than throws, so the fuzzer sees a crash and keeps the input; unlike assert it also
// works with NDEBUG defined.
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_data_modes: invariant broken: %s\n", what);
        std::abort();
    }
}

int MemFd(const char* name) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    Require(fd >= 0, "memfd_create");
    return fd;
}

// Reads by explicit offset from the first byte, so the descriptor's own position neither matters
// nor moves. The loop stops at the end of the data or at a read error.
std::string ReadBack(int fd) {
    std::string text;
    char chunk[65536];
    off_t at = 0;
    for (ssize_t n; (n = ::pread(fd, chunk, sizeof chunk, at)) > 0; at += n)
        text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

// Runs `produce` into a fresh output and returns what it wrote.
template <typename Produce>
std::string Capture(Produce produce) {
    // One descriptor for each type of `produce`, kept between runs and emptied at every call, so
    // runs do not use up descriptors.
    static const int fd = MemFd("out");
    // Truncating leaves the write position where it was.
    Require(::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0, "output emptied");
    {
        // The inner block ends the output's life, after a flush that must succeed, before the text
        // is read back.
        brantel::BufferedOutput out(fd, 4096);
        produce(out);
        Require(out.flush(), "output written");
    }
    return ReadBack(fd);
}

void CheckJson(const std::string& path, brantel::ExportSections sections, std::uint64_t size) {
    brantel::ExportEnd end;
    const std::string text = Capture([&](brantel::BufferedOutput& out) {
        brantel::FileReader file(path);
        end = brantel::ExportJson(file, "fuzz.col", out, sections);
    });
    brantel::testing::JsonValue doc;
    try {
        doc = brantel::testing::JsonReader::Parse(text);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        Require(false, "the JSON is valid");
    }
    Require(doc.at("outcome").text == (end.complete ? "complete" : "stopped"), "outcome");
    Require(std::stoull(doc.at("size").text) == size, "size");
    const auto& objects = doc.at("objects").items;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        Require(std::stoull(objects[i].at("index").text) == i + 1, "index counts from 1");
        // A listed record must have its whole 72-byte header in the file: in 100 bytes the last
        // possible offset is 28.
        Require(std::stoull(objects[i].at("offset").text) + 72 <= size, "record within the file");
    }
}

// Reads the text line by line and tells lines apart by their first word; an empty line has none
// and fails.
void CheckObj(const std::string& path, brantel::ObjOptions options) {
    const std::string text = Capture([&](brantel::BufferedOutput& out) {
        brantel::FileReader file(path);
        brantel::ExportObj(file, path, out, options);
    });
    std::istringstream lines(text);
    std::uint64_t vertices = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "v") {
            for (int i = 0; i < 3; ++i) {
                double value = std::numeric_limits<double>::quiet_NaN();
                in >> value;
                Require(static_cast<bool>(in) && std::isfinite(value), "a vertex of three finite numbers");
            }
            ++vertices;
        } else if (kind == "f") {
            for (int i = 0; i < 3; ++i) {
                std::uint64_t corner = 0;
                in >> corner;
                // Corners count from 1 over the vertices written so far: after three "v" lines, "f
                // 1 2 3" passes and "f 1 2 4" aborts.
                Require(static_cast<bool>(in) && corner >= 1 && corner <= vertices,
                        "a face on written vertices");
            }
        } else {
            Require(kind == "o" || kind == "g" || kind == "usemtl" || kind == "#", "a known OBJ line");
        }
    }
}

// Holds the offset of the last problem across calls, so an instance serves one check of one file.
// Equal offsets are allowed, and so is one equal to the file's size.
class ProblemOrder final : public brantel::ProblemSink {
public:
    explicit ProblemOrder(std::uint64_t size) : size_(size) {}
    void problem(const brantel::Problem& p) override {
        Require(p.offset >= last_, "problems in file order");
        Require(p.offset <= size_, "problem within the file");
        Require(brantel::ProblemLine("f", p).find('\n') == std::string::npos, "one line per problem");
        last_ = p.offset;
    }

private:
    std::uint64_t size_;
    std::uint64_t last_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a first byte there are no options; a single byte is valid and stands for an empty
    // file.
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    static const int input = MemFd("fuzz.col");
    // The memfd is reused, so a shorter input would otherwise keep the tail of a longer one.
    Require(::ftruncate(input, 0) == 0, "ftruncate");
    // pwrite may take fewer bytes than asked, so the loop goes on from what was written.
    for (std::size_t written = 0; written < size - 1;) {
        const ssize_t n =
            ::pwrite(input, data + 1 + written, size - 1 - written, static_cast<off_t>(written));
        Require(n > 0, "pwrite");
        written += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(input);
    // A set bit hides, so the tests are inverted: control 5 clears the first and third flags and
    // leaves the second set.
    const brantel::ExportSections sections{(control & 4) == 0, (control & 2) == 0, (control & 1) == 0};

    CheckJson(path, sections, size - 1);

    brantel::ObjOptions obj;
    obj.sections = sections;
    if (control & 8) {
        obj.groupedFaceLimit = 2;
        obj.heldShapeBytes = 20;
    }
    CheckObj(path, obj);

    brantel::FileReader file(path);
    ProblemOrder order(size - 1);
    brantel::CheckFile(file, path, order);
    return 0;
}
