#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/BoundsCheck.h"
#include "format/CollisionDecoder.h"
#include "base/FileDescriptor.h"
#include "check/Problem.h"

namespace brantel {

class FileReader;

// Finds what is wrong with a collision file in one walk and hands each problem
// to a sink in file order. Memory grows only with the number of records (the
// names seen) and with the largest record's vertices (up to a limit beyond
// which they are read again from the file).
class FileCheck final : public RecordConsumer {
public:
    // `path` is opened again only for the corners of a record with more
    // vertices than are held.
    FileCheck(ProblemSink& sink, std::string path, std::uint64_t fileSize);

    void recordStart(const RecordStart& record) override;
    void sectionStart(Section section, std::uint32_t count, std::uint64_t countOffset) override;
    void elements(const ElementSlice& slice) override;
    void unknownValue(std::int32_t value, std::uint64_t offset) override;
    void recordEnd(const RecordEnd& record) override;
    void trailingBytes(std::uint64_t offset, std::uint64_t length, WalkEnd why) override;

    std::uint64_t problems() const noexcept { return reported_; }

    // Problems held for one record before the rest are only counted.
    static constexpr std::size_t kMaxHeldProblems = 100000;
    static constexpr std::size_t kMaxHeldVertices = std::size_t{1} << 21;

private:
    void add(std::uint64_t offset, std::string where, std::string text);
    void addElement(const ElementSlice& slice, std::size_t i, std::uint64_t offset, std::string text);
    void checkHeader(const CollisionHeader& header, std::uint64_t offset);
    void checkSphere(const ElementSlice& slice, std::size_t i);
    void checkBox(const ElementSlice& slice, std::size_t i);
    void checkVertex(const ElementSlice& slice, std::size_t i);
    void checkFace(const ElementSlice& slice, std::size_t i);
    bool vertexAt(std::uint32_t index, Vec3Bits& vertex);
    void checkCutField(const RecordEnd& record);
    void flush();

    ProblemSink& sink_;
    std::string path_;
    std::uint64_t fileSize_;
    std::uint64_t reported_ = 0;
    std::unordered_map<std::string, std::int32_t> names_;

    RecordStart record_{};
    std::vector<Problem> held_;
    std::uint64_t dropped_ = 0;
    std::uint64_t firstDroppedOffset_ = 0;
    RecordBounds bounds_;
    std::uint32_t vertexCount_ = 0;
    std::uint64_t verticesOffset_ = 0;
    std::vector<Vec3Bits> vertices_;
    std::optional<FileDescriptor> rereadFd_;
};

// Checks `file`, opened from `path`, from its position on; returns the number of problems.
std::uint64_t CheckFile(FileReader& file, const std::string& path, ProblemSink& sink);

}  // namespace brantel
