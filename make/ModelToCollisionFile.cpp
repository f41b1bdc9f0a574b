/*
 * Runs a model import straight into a record writer whose bytes go to a replacement for the output
 * file. A counting target sits between import and writer and tallies what passes through. The
 * output is committed only after the import and the writer have both finished.
 */
#include "make/ModelToCollisionFile.h"

#include "base/AtomicFile.h"
#include "make/ModelImport.h"
#include "make/RecordWriter.h"

namespace brantel {
namespace {

class CountingTarget final : public RecordTarget {
public:
    CountingTarget(RecordTarget& next, ConvertedModel& counts) : next_(next), counts_(counts) {}
    void record(std::string_view file, MadeRecord& made) override {
        // Forwarding comes first, so a record on which the next target throws is not counted.
        next_.record(file, made);
        ++counts_.records;
        counts_.elements += made.record.spheres.size() + made.record.boxes.size() + made.record.faces.size();
    }

private:
    RecordTarget& next_;
    ConvertedModel& counts_;
};

}  // namespace

ConvertedModel WriteModelAsCollisionFile(const std::string& model, const std::string& output, MakeMessages& messages,
                                         WorkControl* control) {
    FileReplacement out(output, 0666);
    if (out.status() != ReplaceResult::Done) throw Failure("Cannot create file " + output);
    RecordWriter writer([&out](std::string_view bytes) { return out.write(bytes); }, false, messages);
    ConvertedModel counts;
    CountingTarget counting(writer, counts);
    ImportModel(model, ModelOptions{}, counting, messages, control);
    // The writer must finish before the commit, while its callback can still write to `out`.
    writer.finish();
    if (out.commit() != ReplaceResult::Done) throw Failure("Stream write error");
    return counts;
}

}  // namespace brantel
