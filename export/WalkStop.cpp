/*
 * Turns the way a walk ended into an export's verdict: complete, or stopped with a message saying
 * where and why. The record and trailing bytes remembered in WalkStop supply the details, so both
 * must have been passed on before end() is called.
 */
#include "export/WalkStop.h"

namespace brantel {

namespace {

// The first field of the record the walk could not read.
std::string UnreadField(const RecordEnd& record) {
    // Tested in file order, unknownValue lying between spheres and boxes, so the first field not
    // read is where the walk broke off.
    if (!record.section(Section::Spheres).read) return std::string(WordsOf(Section::Spheres).count);
    if (!record.unknownValueRead) return "unknownValue";
    for (const Section s : {Section::Boxes, Section::Vertices, Section::Faces}) {
        if (!record.section(s).read) return std::string(WordsOf(s).count);
    }
    return "last field";
}

std::string RecordWords(const RecordEnd& record) {
    return "record " + std::to_string(record.index) + " at offset " + std::to_string(record.offset);
}

}  // namespace

ExportEnd WalkStop::end(const WalkResult& walk) const {
    switch (walk.end) {
        // No record started here, so last_ still describes the one before; the place comes from
        // trailingBytes().
        case WalkEnd::ShortHeader:
            return {false, "Error while reading collision data: " + std::to_string(trailingLength_) +
                               " bytes at offset " + std::to_string(trailingOffset_) +
                               " are too few for a record header"};
        case WalkEnd::BadTag:
            return {false, "No collision data found at offset " + std::to_string(trailingOffset_) +
                               ": the bytes there do not begin with COLL"};
        case WalkEnd::HeaderInvalidFloat:
            return {false, "Invalid floating point operation in the header of " + RecordWords(last_)};
        case WalkEnd::Stopped: return {false, "Stopped"};
        case WalkEnd::UnreadableField:
        case WalkEnd::EndOfData: break;
    }
    // An empty file has no last record and so counts as complete.
    if (!lastRecordTruncated()) return {};
    // Comes before the missing elements: a cut in an earlier section also leaves the next field
    // unread, and that field is named.
    if (last_.outcome == RecordOutcome::UnreadableField || walk.end == WalkEnd::UnreadableField) {
        return {false, "Stream read error: the file ends inside the " + UnreadField(last_) + " of " +
                           RecordWords(last_)};
    }
    for (const Section s : kSectionsInFileOrder) {
        const SectionInfo& info = last_.section(s);
        // With a count of 10 and 7 delivered, this reports 3 of 10; skipped sections keep missing
        // at 0.
        if (info.missing > 0) {
            return {false, "The file ends inside " + RecordWords(last_) + ": " +
                               std::to_string(info.missing) + " of " + std::to_string(info.count) + " " +
                               std::string(WordsOf(s).plural) + " are missing"};
        }
    }
    return {false, "The file ends inside " + RecordWords(last_)};
}

}  // namespace brantel
