#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "check/BoundsCheck.h"
#include "format/CollisionDecoder.h"
#include "base/MappedFile.h"
#include "base/WorkControl.h"
#include "check/Problem.h"
#include "check/RepeatedNames.h"

namespace brantel {

class FileReader;

// Finds what is wrong with a collision file in one walk and hands each problem
// to a sink in file order. Memory grows with the number of records (some 24
// bytes each, for the names seen, unless another walk answers for them) and with the largest record's vertices up to
// a limit beyond which they are read from the file, mapped into memory.
class FileCheck final : public RecordConsumer {
public:
    // `path` is opened again for the corners of a record with more vertices
    // than are held, and for a name whose hash was seen before, so it must give
    // the same bytes again (not a pipe). `names`, when given, answers for the
    // names of the records walked (a walk that starts mid-file needs it);
    // otherwise the check keeps its own table.
    FileCheck(ProblemSink& sink, std::string path, std::uint64_t fileSize, EarlierNames* names = nullptr);
    ~FileCheck();

    void recordStart(const RecordStart& record) override;
    void sectionStart(Section section, std::uint32_t count, std::uint64_t countOffset) override;
    void elements(const ElementSlice& slice) override;
    void unknownValue(std::int32_t value, std::uint64_t offset) override;
    void recordEnd(const RecordEnd& record) override;
    void trailingBytes(std::uint64_t offset, std::uint64_t length, WalkEnd why) override;
    void keepAlive() override;
    bool stopRequested() override;

    // Progress in bytes of `file` and the way to stop; both optional.
    void setControl(WorkControl* control, const FileReader* file) noexcept {
        control_ = control;
        file_ = file;
    }

    // Ends the walk after this many records (0: at the end of the file).
    void setRecordLimit(std::int32_t records) noexcept { recordLimit_ = records; }

    std::uint64_t problems() const noexcept { return reported_; }
    std::int32_t records() const noexcept { return records_; }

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
    const MappedFile& file();
    void checkCutField(const RecordEnd& record);
    void flush();

    ProblemSink& sink_;
    std::string path_;
    std::uint64_t fileSize_;
    std::uint64_t reported_ = 0;
    std::int32_t records_ = 0;
    std::int32_t recordLimit_ = 0;
    RepeatedNames ownNames_;
    EarlierNames& names_;

    RecordStart record_{};
    std::vector<Problem> held_;
    std::uint64_t dropped_ = 0;
    std::uint64_t firstDroppedOffset_ = 0;
    RecordBounds bounds_;
    std::uint32_t vertexCount_ = 0;
    std::uint64_t verticesOffset_ = 0;
    std::vector<Vec3Bits> vertices_;
    std::unique_ptr<MappedFile> mapped_;
    WorkControl* control_ = nullptr;
    const FileReader* file_ = nullptr;
};

// Checks `file`, opened from `path`, from its position on; returns the number of problems.
// With `control`, progress comes in bytes of `file` and the walk can be ended
// after any record.
std::uint64_t CheckFile(FileReader& file, const std::string& path, ProblemSink& sink,
                        WorkControl* control = nullptr);

}  // namespace brantel
