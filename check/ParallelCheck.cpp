#include "check/ParallelCheck.h"

#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/BufferedOutput.h"
#include "base/Failure.h"
#include "check/FileCheck.h"
#include "check/RepeatedNames.h"
#include "export/ExportRuns.h"
#include "format/FileReader.h"

namespace brantel {
namespace {

// Problems as lines on an output, through one reused string: hundreds of
// thousands of lines are met.
template <class Out>
class ProblemLines final : public ProblemSink {
public:
    ProblemLines(Out& out, std::string_view file) : out_(out), file_(file) {}
    void problem(const Problem& problem) override {
        line_.clear();
        AppendProblemLine(line_, file_, problem);
        line_ += '\n';
        out_.write(line_);
    }
    bool broken() const override {
        if constexpr (std::is_same_v<Out, RunOutput>) {
            return out_.stopping();
        } else {
            return out_.failed();
        }
    }

private:
    Out& out_;
    std::string_view file_;
    std::string line_;
};

// Record `record` has the name record `first` had first.
struct RepeatedName {
    std::int32_t record = 0;
    std::int32_t first = 0;
};

// The repeated names of each run, handed from the first walk to the thread
// that checks the run. Stored before the run is published.
class RunNames {
public:
    void store(std::size_t run, std::vector<RepeatedName> names) {
        std::lock_guard lock(mutex_);
        if (byRun_.size() <= run) byRun_.resize(run + 1);
        byRun_[run] = std::move(names);
    }
    std::vector<RepeatedName> take(std::size_t run) {
        std::lock_guard lock(mutex_);
        return run < byRun_.size() ? std::move(byRun_[run]) : std::vector<RepeatedName>{};
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<RepeatedName>> byRun_;
};

// A run's answers, asked in record order.
class RunAnswers final : public EarlierNames {
public:
    explicit RunAnswers(std::vector<RepeatedName> names) noexcept : names_(std::move(names)) {}
    std::int32_t firstWithName(const RecordStart& record) override {
        while (next_ < names_.size() && names_[next_].record < record.index) ++next_;
        return next_ < names_.size() && names_[next_].record == record.index ? names_[next_].first : 0;
    }

private:
    std::vector<RepeatedName> names_;
    std::size_t next_ = 0;
};

// The first walk: cuts the records into runs and answers every record's name.
// It reads no elements, yet meets the records the check meets.
class CheckRunCutter final : public RecordConsumer {
public:
    CheckRunCutter(PublishedRuns& runs, RunNames& names, const std::string& path, std::uint64_t runBytes)
        : runs_(runs), names_(names), repeated_(path), cuts_(runBytes) {}

    // Walks `file` from its start. The runs are closed however the walk ends;
    // they are abandoned when it failed, for the answers after it are missing.
    void walk(FileReader& file) {
        try {
            file.seek(0);
            DecodeRecords(file, *this);
            publish(cuts_.last());
        } catch (...) {
            failure_ = std::current_exception();
            runs_.abandon();
        }
        runs_.close();
    }
    std::exception_ptr failure() const { return failure_; }

    void recordStart(const RecordStart& record) override {
        if (const std::optional<PlannedRun> done = cuts_.cutBefore(record)) publish(*done);
        if (const std::int32_t first = repeated_.firstWithName(record)) openNames_.push_back({record.index, first});
    }
    void sectionStart(Section, std::uint32_t count, std::uint64_t) override { count_ = count; }
    // The check reads none of a count negative as a signed count; any other
    // is skipped whole, as the check would read it.
    bool showSection(Section) override { return ElementsRun(count_) != count_; }
    bool stopRequested() override { return runs_.abandoned(); }

private:
    void publish(const PlannedRun& run) {
        names_.store(published_++, std::move(openNames_));
        openNames_.clear();
        runs_.publish(run);
    }

    PublishedRuns& runs_;
    RunNames& names_;
    RepeatedNames repeated_;
    RunCuts cuts_;
    std::vector<RepeatedName> openNames_;  // of the run still open
    std::size_t published_ = 0;
    std::uint32_t count_ = 0;
    std::exception_ptr failure_;
};

// The first walk on a thread of its own and a reader of its own, beside the
// checking; on the calling thread, before it, when either cannot be had.
class FirstWalk {
public:
    FirstWalk(FileReader& file, const std::string& path, std::uint64_t runBytes)
        : cutter_(runs_, names_, path, runBytes), walk_(file, [this](FileReader& reader) { cutter_.walk(reader); }) {}
    ~FirstWalk() { finish(); }
    FirstWalk(const FirstWalk&) = delete;
    FirstWalk& operator=(const FirstWalk&) = delete;

    PublishedRuns& runs() noexcept { return runs_; }
    RunNames& names() noexcept { return names_; }
    // Ends the walk where it is, if it is still going; then what it threw.
    std::exception_ptr finish() {
        runs_.abandon();
        walk_.join();
        return cutter_.failure();
    }

private:
    PublishedRuns runs_;
    RunNames names_;
    CheckRunCutter cutter_;
    WalkBeside walk_;  // last: started once the rest is there
};

// What the runs of one check share; set at the turns of the runs.
struct CheckShared {
    FirstWalk& first;
    const std::string& path;
    std::string_view shownName;
    std::uint64_t problems = 0;
    std::exception_ptr failure;
    bool changed = false;
};

// Checks one run after another with a FileCheck of its own.
class RunChecker final : public RunFormatter {
public:
    RunChecker(CheckShared& shared, FileReader& file) noexcept : shared_(shared), file_(file) {}

    RunEnd formatRun(std::size_t run, RunOutput& out) override {
        const std::optional<PlannedRun> found = shared_.first.runs().wait(run);
        if (!found) return {true, {}};  // abandoned: the walk failed
        const PlannedRun& plan = *found;
        CheckShared& shared = shared_;
        try {
            RunAnswers names(shared_.first.names().take(run));
            ProblemLines<RunOutput> lines(out, shared_.shownName);
            FileCheck check(lines, shared_.path, file_.size(), &names);
            check.setRecordLimit(plan.limit);
            file_.seek(plan.offset);
            WalkRules rules;
            rules.recordsBefore = plan.recordsBefore;
            const WalkResult walk = DecodeRecords(file_, check, rules);
            const std::uint64_t problems = check.problems();
            if (plan.limit == 0) {
                return {true, [&shared, problems] { shared.problems += problems; }};
            }
            // Not where the first walk said the next run begins: the file changed.
            if (walk.end != WalkEnd::Stopped || walk.records != plan.limit || walk.endOffset != plan.nextOffset) {
                return {true, [&shared] { shared.changed = true; }};
            }
            return {false, [&shared, problems] { shared.problems += problems; }};
        } catch (...) {
            return {true, [&shared, failure = std::current_exception()] { shared.failure = failure; }};
        }
    }

private:
    CheckShared& shared_;
    FileReader& file_;
};

}  // namespace

std::uint64_t CheckFileToLines(FileReader& file, const std::string& path, std::string_view shownName,
                               BufferedOutput& out, unsigned threads, std::uint64_t runBytes) {
    if (threads <= 1) {
        ProblemLines<BufferedOutput> lines(out, shownName);
        return CheckFile(file, path, lines);
    }
    FirstWalk first(file, path, runBytes);
    CheckShared shared{first, path, shownName, 0, nullptr, false};
    std::vector<std::unique_ptr<FileReader>> twins;
    std::vector<std::unique_ptr<RunFormatter>> checkers;
    for (FileReader* reader : ExportReaders(file, threads, twins)) {
        checkers.push_back(std::make_unique<RunChecker>(shared, *reader));
    }
    OrderedBufferedOutput ordered(out);
    const bool outputFailed = FormatRunsInOrder(first.runs(), checkers, ordered);
    const std::exception_ptr walkFailure = first.finish();
    if (outputFailed) return shared.problems;  // the output tells
    if (walkFailure) std::rethrow_exception(walkFailure);
    if (shared.failure) std::rethrow_exception(shared.failure);
    if (shared.changed) throw Failure("file " + std::string(shownName) + " changed while it was read");
    return shared.problems;
}

}  // namespace brantel
