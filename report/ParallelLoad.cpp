#include "report/ParallelLoad.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/Failure.h"
#include "format/FileReader.h"
#include "report/CollisionLoader.h"
#include "report/ElementLine.h"
#include "report/ElementRun.h"
#include "report/LineIndex.h"
#include "report/ObjectIndex.h"
#include "report/ParallelReport.h"
#include "report/ReportBuilder.h"
#include "report/ReportEntry.h"
#include "report/ReportText.h"

namespace brantel {
namespace {

// How long the loading thread waits for the next chunk before it pumps again.
constexpr auto kPumpWait = std::chrono::milliseconds(5);
// Elements in a slice worth a run of their own: a run, and the text kept as
// bytes that follows it, cost some hundreds of bytes of their own, which a
// short run would not save.
constexpr std::size_t kRunFrom = 256;

// An object entry, or where the last entry's section begins, noted by a
// formatting thread with its line counted within the chunk it lies in.
struct ObjectEvent {
    bool entry = true;  // else a section's first element line
    Section section = Section::Spheres;
    std::uint64_t line = 0;
    std::uint64_t recordOffset = 0;
    ObjectName name;
};

// How a run's walk ended, carried by its last chunk.
struct RunFinish {
    WalkResult walk;
    std::optional<std::string> failure;  // a header it cannot print
    bool outOfMemory = false;
    bool endsWalk = true;   // the load's walk ends with this run
    bool diverged = false;  // its last record did not end where the next run begins
};

// Whole lines of the report in file order, with what goes with them.
struct Chunk {
    explicit Chunk(std::size_t capacity) : bytes(std::make_unique_for_overwrite<char[]>(capacity)) {}

    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::vector<std::uint32_t> lineEnds;  // after each line's CR LF
    // Element lines kept by reference, each after the lines of `lineEnds` before it.
    struct Run {
        std::size_t after;
        ElementRun lines;
    };
    std::vector<Run> runs;
    std::size_t runLines = 0;
    std::uint64_t runBytes = 0;
    std::vector<ObjectEvent> objects;
    SurfaceValues values;
    std::optional<std::string> warning;  // shown once the lines are in
    bool endsRecord = false;             // the last line is a record's last
    std::uint64_t progress = 0;          // read position after its last whole record; 0: none ended in it
    std::int32_t records = 0;            // records begun up to its end
    bool last = false;                   // of its run
    std::size_t run = 0;                 // whose it is while taken
    RunFinish finish;                    // when last

    // Lines in it so far, kept by reference or not.
    std::size_t lineCount() const noexcept { return lineEnds.size() + runLines; }
    // What it holds of the report, for when to hand it on.
    std::uint64_t weight() const noexcept { return size + runBytes; }

    void clear() {
        size = 0;
        lineEnds.clear();
        runs.clear();
        runLines = 0;
        runBytes = 0;
        objects.clear();
        values = SurfaceValues();
        warning.reset();
        endsRecord = last = false;
        progress = 0;
        records = 0;
        finish = RunFinish();
    }
};

// Thrown inside a formatting thread's walk once the load no longer wants it.
struct Abandoned {};

// What the planning thread, the formatting threads and the loading thread
// share: the runs as they are found, the chunks done per run, and a bounded
// store of chunks to fill.
class LoadRuns {
public:
    LoadRuns(const ParallelLoadTuning& tuning, std::size_t maxChunks)
        : tuning_(tuning), maxChunks_(maxChunks) {
        tuning_.chunkBytes = std::max(tuning_.chunkBytes, 2 * (kEntryCapacity + 2));
    }

    const ParallelLoadTuning& tuning() const noexcept { return tuning_; }

    PublishedRuns& published() noexcept { return published_; }

    // The next run to format; nothing once there are no more or the load is abandoned.
    std::optional<std::pair<std::size_t, PlannedRun>> takeRun() {
        const std::size_t run = nextRun_.fetch_add(1);
        const std::optional<PlannedRun> plan = published_.wait(run);
        if (!plan) return std::nullopt;
        return std::pair{run, *plan};
    }

    // A cleared chunk for `run`. A run holds at most chunksPerThread at a
    // time, and the runs after the one being appended share what the bound
    // leaves over that. So the run being appended never waits for later runs
    // to give chunks back, only for its own, which the loading thread
    // returns; and when its turn comes, a run holds no more than its share.
    Chunk& takeChunk(std::size_t run) {
        std::unique_lock lock(mutex_);
        // Each waits only for what can let it on: a later run for the turn to
        // move, the run being appended for one of its chunks to come back.
        while (!abandoned_ && !mayTake(run)) (run <= turn_ ? chunkReturned_ : turnMoved_).wait(lock);
        if (abandoned_) throw Abandoned();
        ++held_[run];
        Chunk* chunk = nullptr;
        if (!free_.empty()) {
            chunk = free_.back();
            free_.pop_back();
        } else {
            all_.push_back(std::make_unique<Chunk>(tuning_.chunkBytes));
            chunk = all_.back().get();
        }
        chunk->run = run;
        return *chunk;
    }

    void handOn(std::size_t run, Chunk& chunk) {
        {
            std::lock_guard lock(mutex_);
            done_[run].push_back(&chunk);
        }
        chunkReady_.notify_all();
    }

    // The next chunk of `run` once there is one, or null after a short wait.
    Chunk* nextChunk(std::size_t run) {
        std::unique_lock lock(mutex_);
        if (turn_ != run) {
            turn_ = run;
            turnMoved_.notify_all();  // its thread may be waiting for a chunk
        }
        const auto ready = [&] {
            const auto it = done_.find(run);
            return broken_ || (it != done_.end() && !it->second.empty());
        };
        if (!chunkReady_.wait_for(lock, kPumpWait, ready)) return nullptr;
        if (broken_) throw std::bad_alloc();  // a thread could not go on
        auto it = done_.find(run);
        Chunk* chunk = it->second.front();
        it->second.pop_front();
        if (it->second.empty()) done_.erase(it);
        return chunk;
    }
    void giveBack(Chunk& chunk) {
        chunk.clear();
        {
            std::lock_guard lock(mutex_);
            if (const auto it = held_.find(chunk.run); it != held_.end() && --it->second == 0) held_.erase(it);
            free_.push_back(&chunk);
        }
        chunkReturned_.notify_all();
    }

    void abandon() {
        {
            std::lock_guard lock(mutex_);
            abandoned_ = true;
        }
        published_.abandon();
        chunkReady_.notify_all();
        chunkReturned_.notify_all();
        turnMoved_.notify_all();
    }
    bool abandoned() const noexcept { return published_.abandoned(); }
    std::size_t chunksMade() {
        std::lock_guard lock(mutex_);
        return all_.size();
    }
    // A formatting thread failed outside any run's walk: the load cannot be whole.
    void breakDown() {
        {
            std::lock_guard lock(mutex_);
            broken_ = true;
        }
        chunkReady_.notify_all();
    }

private:
    bool mayTake(std::size_t run) const {
        const auto heldBy = [&](std::size_t r) {
            const auto it = held_.find(r);
            return it == held_.end() ? std::size_t{0} : it->second;
        };
        const std::size_t own = std::max<std::size_t>(tuning_.chunksPerThread, 1);
        if (heldBy(run) >= own) return false;
        if (run <= turn_) return true;
        std::size_t later = 0;
        for (auto it = held_.upper_bound(turn_); it != held_.end(); ++it) later += it->second;
        return later + own < maxChunks_;
    }

    ParallelLoadTuning tuning_;
    const std::size_t maxChunks_;
    std::mutex mutex_;
    std::condition_variable chunkReady_;     // for the loading thread
    std::condition_variable chunkReturned_;  // for the run being appended
    std::condition_variable turnMoved_;      // for the runs after it
    PublishedRuns published_;
    std::atomic<std::size_t> nextRun_{0};
    std::map<std::size_t, std::deque<Chunk*>> done_;
    std::vector<std::unique_ptr<Chunk>> all_;
    std::vector<Chunk*> free_;
    std::map<std::size_t, std::size_t> held_;  // chunks taken and not given back, by run
    std::size_t turn_ = 0;
    bool abandoned_ = false;
    bool broken_ = false;
};

// How much more a report is likely to grow, `grown` bytes having come of
// the first `read` bytes of a file of `size`: at that rate over the bytes
// left, and an eighth more, since records differ.
std::uint64_t LikelyGrowth(std::uint64_t grown, std::uint64_t read, std::uint64_t size) noexcept {
    constexpr std::uint64_t kSlack = 256 * 1024;
    if (read == 0) return UINT64_MAX;
    // A record's end may lie past the file's end: its hidden elements were cut.
    const std::uint64_t left = read < size ? size - read : 0;
    const double likely = static_cast<double>(grown) / static_cast<double>(read) * static_cast<double>(left) * 1.125;
    return likely < 0x1p62 ? static_cast<std::uint64_t>(likely) + kSlack : UINT64_MAX;
}

// One formatting thread: formats whole runs into chunks, as the loading
// thread's walk would write them into the report.
class ChunkWriter final : public ReportLines, public ObjectEntrySink, public LoadHost {
public:
    ChunkWriter(LoadRuns& runs, const ReportFormat& format, bool wantValues, FileReader& file,
                std::shared_ptr<const ElementBytes> elementBytes)
        : runs_(runs), format_(format), wantValues_(wantValues), file_(file), elementBytes_(std::move(elementBytes)) {}

    void work() {
        try {
            while (const auto run = runs_.takeRun()) formatRun(run->first, run->second);
        } catch (const Abandoned&) {
        } catch (...) {
            runs_.breakDown();
        }
    }

    // ReportLines
    std::int64_t AddLine(std::string_view entry) override {
        const std::size_t n = entry.size();
        char* const out = place(entry);
        const auto line = static_cast<std::int64_t>(chunk_->lineCount());
        const auto base = static_cast<std::uint32_t>(chunk_->size);
        // Pieces end after each CR LF, found as the text's own scan finds them;
        // the pair just written ends the last.
        for (std::size_t p = FirstCr(out, n + 1);; p += 1 + FirstCr(out + p + 1, n - p)) {
            if (out[p + 1] != '\n') continue;
            chunk_->lineEnds.push_back(base + static_cast<std::uint32_t>(p + 2));
            if (p == n) break;
            ++p;
        }
        chunk_->size += n + 2;
        return line;
    }
    std::int64_t AddSingleLine(std::string_view entry) override {
        place(entry);
        const auto line = static_cast<std::int64_t>(chunk_->lineCount());
        chunk_->size += entry.size() + 2;
        chunk_->lineEnds.push_back(static_cast<std::uint32_t>(chunk_->size));
        return line;
    }
    std::int64_t AddElementRun(const ElementSlice& slice, char separator, int language,
                               SurfaceValues* values) override {
        if (!elementBytes_ || slice.size() == 0) return -1;
        if (!chunk_) nextChunk(false);
        const bool continues = !chunk_->runs.empty() && chunk_->runs.back().after == chunk_->lineEnds.size() &&
                               chunk_->runs.back().lines.continuedBy(slice);
        // Short sections cost less as bytes than as runs of their own.
        if (!continues && slice.size() < kRunFrom) return -1;
        const auto first = static_cast<std::int64_t>(chunk_->lineCount());
        if (!continues) {
            chunk_->runs.push_back({chunk_->lineEnds.size(),
                                    ElementRun(elementBytes_, slice.section, separator, language, slice.firstIndex,
                                               slice.offset)});
        }
        switch (slice.section) {
            case Section::Spheres: measure<Section::Spheres>(slice, separator, language, values); break;
            case Section::Boxes: measure<Section::Boxes>(slice, separator, language, values); break;
            case Section::Vertices: measure<Section::Vertices>(slice, separator, language, values); break;
            case Section::Faces: measure<Section::Faces>(slice, separator, language, values); break;
        }
        return first;
    }
    char* EntryRoom() override {
        if (!chunk_ || runs_.tuning().chunkBytes - chunk_->size < kEntryCapacity + 2) nextChunk(false);
        return chunk_->bytes.get() + chunk_->size;
    }

    // ObjectEntrySink
    void AddObjectEntry(std::string_view name, std::int64_t nameLine, std::uint64_t recordOffset) override {
        chunk_->objects.push_back(
            {true, Section::Spheres, static_cast<std::uint64_t>(nameLine), recordOffset, ObjectName(name)});
    }
    void SetFirstElementLine(Section section, std::int64_t line) noexcept override {
        // Noted by the builder right after the line went into this chunk;
        // a failed note only leaves the jump to the section out.
        try {
            chunk_->objects.push_back({false, section, static_cast<std::uint64_t>(line), 0, {}});
        } catch (const std::bad_alloc&) {
        }
    }

    // LoadHost: the format the load began with; the loading thread pumps.
    SectionOptions sectionOptions() override { return format_.sections; }
    int languageIndex() override { return format_.languageIndex; }
    char decimalSeparator() override { return format_.decimalSeparator; }
    bool formatFixed() override { return true; }
    void progressStart(std::uint64_t) override {}
    void progressPosition(std::uint64_t position) override { progress_ = position; }
    void processEvents() override {
        // A record's end: the chunk goes on once it is worth the hand-over.
        if (!chunk_) nextChunk(false);
        chunk_->progress = progress_;
        if (chunk_->weight() >= runs_.tuning().handOnFrom) nextChunk(true, false);
    }
    void warn(std::string_view message) override {
        if (!chunk_) nextChunk(false);
        chunk_->warning.emplace(message);
        nextChunk(false, false);
    }
    bool stopRequested() override {
        return runs_.abandoned() || (limit_ != 0 && builder_->records() - recordsBefore_ >= limit_);
    }

private:
    // Copies the entry and a CR LF to the end of the chunk in hand (a new one
    // when it is full), where AddLine finds its line ends.
    char* place(std::string_view entry) {
        const std::size_t n = entry.size();
        if (!chunk_ || runs_.tuning().chunkBytes - chunk_->size < n + 2) {
            // The entry may lie in the chunk about to be handed on.
            spare_.assign(entry);
            entry = spare_;
            nextChunk(false);
            if (runs_.tuning().chunkBytes - chunk_->size < n + 2) throw std::bad_alloc();
        }
        char* const out = chunk_->bytes.get() + chunk_->size;
        if (out != entry.data()) std::memmove(out, entry.data(), n);
        out[n] = '\r';
        out[n + 1] = '\n';
        return out;
    }

    // Each element's line is written here only to learn its length: the run
    // keeps the lengths, and the lines are written again when shown.
    template <Section Kind>
    void measure(const ElementSlice& slice, char separator, int language, SurfaceValues* values) {
        ElementRun& lines = chunk_->runs.back().lines;
        const std::uint32_t linesBefore = lines.lineCount();
        const std::uint64_t bytesBefore = lines.size();
        for (std::size_t i = 0; i < slice.size(); ++i) {
            const WrittenElementLine line = MeasureElementLineOf<Kind>(
                slice.raw(i), slice.firstIndex + static_cast<std::uint32_t>(i), separator, language);
            // Every element line fits a run, and a section's count stays below
            // 2^31: this fails only for an error line longer than any there is.
            if (!lines.addLine(line.length, line.errorLine)) throw Failure("Error line too long");
            if (values && line.hasSurface) AddSurfaceValue(*values, line.surface);
        }
        chunk_->runLines += lines.lineCount() - linesBefore;
        chunk_->runBytes += lines.size() - bytesBefore;
    }

    void formatRun(std::size_t run, const PlannedRun& plan) {
        run_ = run;
        recordsBefore_ = plan.recordsBefore;
        limit_ = plan.limit;
        ReportBuilder builder(*this, *this, this, wantValues_ ? &values_ : nullptr);
        builder.continueAfter(plan.recordsBefore);
        builder_ = &builder;
        struct Forget {
            ChunkWriter& writer;
            ~Forget() {
                writer.builder_ = nullptr;
                writer.chunk_ = nullptr;  // held by the store, which outlives the thread
                writer.values_ = SurfaceValues();
            }
        } forget{*this};
        RunFinish finish;
        WalkRules rules = ReportWalkRules();
        rules.recordsBefore = plan.recordsBefore;
        file_.seekRange(plan.offset, plan.end(file_.size()));
        try {
            finish.walk = DecodeRecords(file_, builder, rules);
        } catch (const Failure& failure) {
            finish.failure = failure.what();
        } catch (const std::bad_alloc&) {
            finish.outOfMemory = true;
        }
        const bool atLimit = plan.limit != 0 && !finish.failure && !finish.outOfMemory &&
                             finish.walk.end == WalkEnd::Stopped &&
                             builder.records() - plan.recordsBefore == plan.limit;
        if (atLimit) {
            finish.endsWalk = false;
            finish.diverged = finish.walk.endOffset != plan.nextOffset;
        }
        if (!chunk_) nextChunk(false);
        chunk_->last = true;
        chunk_->finish = std::move(finish);
        handOn(atLimit);
    }

    // Hands the chunk in hand on (when there is one) and, unless told not
    // to, takes the next.
    void nextChunk(bool endsRecord, bool takeNext = true) {
        if (chunk_) handOn(endsRecord);
        if (takeNext) chunk_ = &runs_.takeChunk(run_);
    }
    void handOn(bool endsRecord) {
        if (wantValues_) {
            chunk_->values = std::move(values_);
            values_ = SurfaceValues();
        }
        chunk_->records = builder_->records();
        chunk_->endsRecord = endsRecord;
        Chunk& chunk = *chunk_;
        chunk_ = nullptr;
        runs_.handOn(run_, chunk);
    }

    LoadRuns& runs_;
    const ReportFormat format_;
    const bool wantValues_;
    FileReader& file_;
    std::size_t run_ = 0;
    std::int32_t recordsBefore_ = 0;
    std::int32_t limit_ = 0;
    const ReportBuilder* builder_ = nullptr;
    Chunk* chunk_ = nullptr;
    SurfaceValues values_;  // of the chunk in hand
    std::uint64_t progress_ = 0;
    std::string spare_;
    const std::shared_ptr<const ElementBytes> elementBytes_;  // null: element lines as bytes
};

// The chunk's lines in order: its bytes, and the runs between them.
void AppendChunk(ReportText& text, Chunk& chunk) {
    std::size_t line = 0;  // of chunk.lineEnds, appended so far
    std::vector<std::uint32_t> ends;
    const auto appendBytes = [&](std::size_t upTo) {
        if (upTo == line) return;
        const std::uint32_t from = line == 0 ? 0 : chunk.lineEnds[line - 1];
        const std::span<const std::uint32_t> lineEnds(chunk.lineEnds.data() + line, upTo - line);
        if (from == 0) {
            text.AppendLines({chunk.bytes.get(), lineEnds.back()}, lineEnds);
        } else {
            ends.assign(lineEnds.begin(), lineEnds.end());
            for (std::uint32_t& end : ends) end -= from;
            text.AppendLines({chunk.bytes.get() + from, ends.back()}, ends);
        }
        line = upTo;
    };
    for (Chunk::Run& run : chunk.runs) {
        appendBytes(run.after);
        text.AppendElementRun(std::move(run.lines));
    }
    appendBytes(chunk.lineEnds.size());
}

// The threads of one load; abandoned and joined however the load ends.
class LoadThreads {
public:
    explicit LoadThreads(LoadRuns& runs) noexcept : runs_(runs) {}
    ~LoadThreads() {
        runs_.abandon();
        for (std::thread& thread : threads_) thread.join();
    }
    LoadThreads(const LoadThreads&) = delete;
    LoadThreads& operator=(const LoadThreads&) = delete;

    bool start(std::function<void()> body) {
        try {
            threads_.emplace_back(std::move(body));
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

private:
    LoadRuns& runs_;
    std::vector<std::thread> threads_;
};

}  // namespace

ParallelLoadEnd LoadRecordsInParallel(FileReader& file, ReportText& text, ObjectIndex& objects,
                                      SurfaceValues* values, LoadHost& host, unsigned threads,
                                      std::int32_t& records, const ParallelLoadTuning& tuning,
                                      const std::shared_ptr<const ElementBytes>& elementBytes) {
    const ReportFormat format = host.format();
    const std::uint64_t sizeBefore = text.size();
    const ParallelLoadEnd oneWalkFromStart{false, {}, 0};
    // A stop asked for before the first record comes after it: one walk has that.
    if (host.stopRequested()) return oneWalkFromStart;
    // A reader for the planner and one per formatting thread.
    std::vector<std::unique_ptr<FileReader>> readers;
    for (unsigned i = 0; i <= threads; ++i) {
        try {
            readers.push_back(std::make_unique<FileReader>(FileReader::Twin{}, file));
        } catch (const Failure&) {
            break;
        }
    }
    if (readers.size() < 3) return oneWalkFromStart;

    LoadRuns runs(tuning, tuning.chunksPerThread * (readers.size() - 1));
    RunCutter cutter(runs.published(), format.sections, tuning.runBytes);
    std::vector<std::unique_ptr<ChunkWriter>> writers;
    for (std::size_t i = 1; i < readers.size(); ++i) {
        writers.push_back(
            std::make_unique<ChunkWriter>(runs, format, values != nullptr, *readers[i], elementBytes));
    }
    // Declared after what the threads use: joined before it goes.
    LoadThreads started(runs);
    const auto plan = [&] {
        try {
            cutter.walk(*readers[0]);
        } catch (...) {
            // The last run found goes on to the end of the walk.
        }
    };
    if (!started.start(plan)) return oneWalkFromStart;
    bool formatting = false;
    for (const auto& writer : writers) formatting = started.start([&w = *writer] { w.work(); }) || formatting;
    if (!formatting) return oneWalkFromStart;

    const auto ended = [&](ParallelLoadEnd end) {
        end.chunksMade = runs.chunksMade();
        return end;
    };
    std::size_t run = 0;
    bool atRecordEnd = true;       // pumps may let commands in
    std::uint64_t recordsEnd = 0;  // read position after the last record appended
    for (;;) {
        Chunk* const chunk = runs.nextChunk(run);
        if (chunk) {
            const auto base = static_cast<std::int64_t>(text.LineCount());
            AppendChunk(text, *chunk);
            for (const ObjectEvent& event : chunk->objects) {
                const std::int64_t line = base + static_cast<std::int64_t>(event.line);
                if (event.entry) {
                    objects.AddObjectEntry(event.name.view(), line, event.recordOffset);
                } else {
                    objects.SetFirstElementLine(event.section, line);
                }
            }
            if (values) {
                for (const std::uint32_t value : chunk->values.values()) AddSurfaceValue(*values, value);
            }
            records = chunk->records;
            if (chunk->progress != 0) {
                recordsEnd = chunk->progress;
                host.progressPosition(recordsEnd);
                text.expectGrowth(LikelyGrowth(text.size() - sizeBefore, recordsEnd, file.size()));
            }
            const std::optional<std::string> warning = std::move(chunk->warning);
            const bool last = chunk->last;
            const RunFinish finish = std::move(chunk->finish);
            atRecordEnd = chunk->endsRecord;
            runs.giveBack(*chunk);
            if (warning) host.warn(*warning);
            if (last) {
                if (finish.failure) throw Failure(*finish.failure);
                if (finish.outOfMemory) throw std::bad_alloc();
                if (finish.endsWalk) return ended({true, finish.walk, 0});
                if (finish.diverged) return ended({false, {}, finish.walk.endOffset});
                ++run;
            }
        }
        if (!atRecordEnd) {
            host.keepAlive();
            continue;
        }
        host.processEvents();
        if (host.stopRequested()) {
            // Asked before the first record: one walk reads that record first.
            if (recordsEnd == 0) return ended({false, {}, 0});
            return ended({true, WalkResult{WalkEnd::Stopped, records, recordsEnd}, 0});
        }
        // Commands changed what the report shows: the rest as one walk reads it now.
        if (!(host.format() == format)) return ended({false, {}, recordsEnd});
    }
}

}  // namespace brantel
