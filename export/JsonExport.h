#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/CollisionDecoder.h"
#include "export/WalkStop.h"

namespace brantel {

class BufferedOutput;
class FileReader;

// Which sections an export writes; hidden ones are skipped as the report skips them.
struct ExportSections {
    bool spheres = true;
    bool boxes = true;
    bool verticesAndFaces = true;

    bool shows(Section section) const noexcept {
        switch (section) {
            case Section::Spheres: return spheres;
            case Section::Boxes: return boxes;
            case Section::Vertices:
            case Section::Faces: return verticesAndFaces;
        }
        return true;
    }
};

// Every record of a file as one JSON document, written as the walk goes: the
// memory used does not grow with the file. Keys follow file order, so
// "unknownValue" comes after "spheres", "truncated" closes each object, and
// "outcome" and "message" close the document. Two keys appear only on records
// that need them, so that the document carries every byte of a whole record:
// "nameField" (the 20 name bytes in hex, when bytes follow the name's zero)
// and "counts" (the four count fields, when they differ from the elements
// listed). A NaN other than the usual quiet one is "NaN(0x........)".
class JsonExport final : public RecordConsumer {
public:
    JsonExport(BufferedOutput& out, std::string_view fileName, std::uint64_t fileSize,
               ExportSections sections);
    // One run of records of a document whose head is written elsewhere;
    // `afterRecords` when records of earlier runs precede them. With a
    // `recordLimit`, the walk stops after that many records.
    JsonExport(BufferedOutput& out, ExportSections sections, bool afterRecords, std::int32_t recordLimit);

    void recordStart(const RecordStart& record) override;
    void sectionStart(Section section, std::uint32_t count, std::uint64_t countOffset) override;
    bool showSection(Section section) override { return sections_.shows(section); }
    void elements(const ElementSlice& slice) override;
    void unknownValue(std::int32_t value, std::uint64_t offset) override;
    void recordEnd(const RecordEnd& record) override;
    void trailingBytes(std::uint64_t offset, std::uint64_t length, WalkEnd why) override {
        stop_.trailingBytes(offset, length, why);
    }
    // Nothing more can reach an output that failed.
    bool stopRequested() override;

    // Closes the document after the walk.
    ExportEnd finish(const WalkResult& walk);

private:
    void closeArray();
    void writeCountsIfUnlike(const RecordEnd& record);
    void writeElement(const ElementSlice& slice, std::size_t i);

    BufferedOutput& out_;
    ExportSections sections_;
    WalkStop stop_;
    bool firstRecord_ = true;
    bool arrayOpen_ = false;
    bool firstElement_ = true;
    std::array<bool, kSectionCount> sectionWritten_{};
    bool unknownValueWritten_ = false;
    std::int32_t records_ = 0;
    std::int32_t recordLimit_ = 0;  // 0: none
};

// Walks `file` from its position into `out`; `shownName` is the "file" value.
// With more than one thread, a first walk cuts the records into runs of about
// `runBytes` of file, formatted on `threads` threads and written in order:
// the same bytes. Throws Failure when the file changed between the walks.
ExportEnd ExportJson(FileReader& file, std::string_view shownName, BufferedOutput& out,
                     ExportSections sections, unsigned threads = 1,
                     std::uint64_t runBytes = std::uint64_t{256} * 1024);

}  // namespace brantel
