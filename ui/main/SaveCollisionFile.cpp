// File > Save as collision file...: the records of the loaded file written
// again through the same safe replacement as brantel-make -o.

#include <QFile>

#include "base/AtomicFile.h"
#include "base/FileStamp.h"
#include "base/Paths.h"
#include "format/FileReader.h"
#include "make/CollisionRecords.h"
#include "make/RecordWriter.h"
#include "ui/main/BrantelU.h"

namespace brantel {
namespace {

struct NoWarnings final : MakeMessages {
    void warning(std::string_view, const Problem&) override {}
};

// Whole records only: the report shows a record cut short by the end of the
// file, but its counts promise elements the file does not hold.
class WholeRecords final : public RecordTarget {
public:
    explicit WholeRecords(RecordWriter& writer) : writer_(writer) {}
    void record(std::string_view file, MadeRecord& made) override {
        if (!made.truncated) writer_.record(file, made);
    }

private:
    RecordWriter& writer_;
};

}  // namespace

void TForm1::m1_4Click() {
    if (recordsFile_.empty()) return;
    const auto chosen = dialogs_.chooseFileToSave(this, collisionSave);
    if (!chosen) return;
    const std::string target = QFile::encodeName(*chosen).toStdString();
    // The records shown are the file as it was when loaded.
    if (StampOf(recordsFile_) != loadedStamp_) throw Failure("The file " + recordsFile_ + " changed since it was loaded");
    // Nor over a model shown: its records would replace it.
    for (const std::string& loaded : {recordsFile_, CurrentFile}) {
        if (const auto a = StampOf(target), b = StampOf(loaded); a && a == b) {
            throw Failure("The output file " + target + " is the loaded file");
        }
    }
    FileReplacement out(target, 0666);
    if (out.status() != ReplaceResult::Done) throw Failure("Cannot create file " + target);
    NoWarnings quiet;
    RecordWriter writer([&out](std::string_view bytes) { return out.write(bytes); }, false, quiet);
    WholeRecords whole(writer);
    FileReader file(recordsFile_);
    ReadCollisionRecords(file, recordsFile_, whole, quiet);
    writer.finish();
    if (out.commit() != ReplaceResult::Done) throw Failure("Stream write error");
}

}  // namespace brantel
