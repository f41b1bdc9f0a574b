/*
 * Checks or mends a made record, fills in the header fields its source did not give, and gathers
 * the encoded bytes in a buffer for the sink. Without repair, a truncated record or a wrong count
 * ends the work with a failure; with repair, both go on to be mended. Bytes short of the threshold
 * stay in the buffer until finish(), which must therefore follow the last record().
 */
#include "make/RecordWriter.h"

#include "make/RecordBounds.h"
#include "make/Repair.h"

namespace brantel {

namespace {
constexpr std::size_t kHandOnAt = std::size_t{1} << 20;
}

RecordWriter::RecordWriter(Sink sink, bool repair, MakeMessages& messages)
    : sink_(std::move(sink)), repair_(repair), messages_(messages) {}

void RecordWriter::record(std::string_view file, MadeRecord& made) {
    if (made.truncated && !repair_) {
        throw MakeFailure(file, RecordProblem(made, made.inputOffset, "record",
                                              "cut short by the end of the file; --repair keeps the elements it has"));
    }
    if (!repair_) {
        // A count must say what the file will hold: the elements listed, or
        // (2^31 and more) none at all.
        for (const Section s : kSectionsInFileOrder) {
            const std::uint32_t count = made.record.counts[SectionNumber(s)];
            const std::size_t listed = made.record.elementCount(s);
            // A count of 3 with 2 elements listed fails here, and so does 0 with 2 listed, since
            // the exception needs a non-zero count and an empty list.
            if (count == listed || (ElementsRun(count) == 0 && count != 0 && listed == 0)) continue;
            throw MakeFailure(file, RecordProblem(made, made.inputOffset, "counts",
                                                  std::to_string(count) + " given for " + std::to_string(listed) +
                                                      " elements listed"));
        }
    }
    if (!made.boundsGiven) {
        ApplyComputedHeader(made.record);
    } else if (!made.sizeGiven) {
        made.record.header.size = static_cast<std::uint32_t>(made.record.length() - kSizeFieldExcludes);
    }
    if (repair_) {
        RepairRecord(made, file, messages_);
        // Names may be referred to from elsewhere: a second one is only reported.
        const auto [seen, isNew] = names_.try_emplace(std::string(made.record.header.nameText()), records_ + 1);
        // On a repeat try_emplace keeps the first entry, so a third record of one name is also
        // reported against the first.
        if (!isNew) {
            messages_.warning(file, RecordProblem(made, made.inputOffset + header_field::kName, "name",
                                                  "the same name as object " + std::to_string(seen->second) +
                                                      " of the output: left as it is"));
        }
    }
    EncodeRecord(made.record, pending_);
    ++records_;
    if (pending_.size() >= kHandOnAt) handOn();
}

void RecordWriter::handOn() {
    if (pending_.empty()) return;
    // A refusal throws before bytes_ is raised or the buffer cleared, so bytes() counts only what
    // the sink accepted.
    if (!sink_(pending_)) throw Failure("Stream write error");
    bytes_ += pending_.size();
    pending_.clear();
    // A record far larger than usual is not kept around in the buffer.
    if (pending_.capacity() > 4 * kHandOnAt) pending_.shrink_to_fit();
}

void RecordWriter::finish() { handOn(); }

}  // namespace brantel
