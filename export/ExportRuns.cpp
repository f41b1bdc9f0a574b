/*
 * Prepares an export for several threads: a first walk feeds record starts to a RunPlan, which
 * divides them into runs, and twins of the reader are made for the extra threads.
 */
#include "export/ExportRuns.h"

#include "base/Failure.h"
#include "format/FileReader.h"

namespace brantel {
namespace {

class RunFinder final : public RecordConsumer {
public:
    explicit RunFinder(std::uint64_t runBytes) : plan_(runBytes) {}
    void recordStart(const RecordStart& record) override { plan_.recordStart(record); }
    bool showSection(Section) override { return false; }
    std::vector<RecordRun> takeRuns() { return plan_.runs(); }

private:
    RunPlan plan_;
};

}  // namespace

std::vector<RecordRun> PlanExportRuns(FileReader& file, std::uint64_t runBytes) {
    const std::uint64_t start = file.position();
    RunFinder finder(runBytes);
    DecodeRecords(file, finder);
    file.seek(start);
    std::vector<RecordRun> runs = finder.takeRuns();
    // With no records there is still one run, from the start, so callers need not handle an empty
    // list.
    if (runs.empty()) runs.push_back({start, 0});
    return runs;
}

std::vector<FileReader*> ExportReaders(FileReader& file, unsigned threads,
                                       std::vector<std::unique_ptr<FileReader>>& twins) {
    std::vector<FileReader*> readers{&file};
    // Counts from 1 because the given reader serves the first thread. The twins are owned by the
    // caller's vector, which must outlive the pointers returned.
    for (unsigned i = 1; i < threads; ++i) {
        try {
            twins.push_back(std::make_unique<FileReader>(FileReader::Twin{}, file));
        } catch (const Failure&) {
            break;  // fewer threads
        }
        readers.push_back(twins.back().get());
    }
    return readers;
}

}  // namespace brantel
