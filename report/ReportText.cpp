/*
 * Keeps a long report as segments and finds a byte or a line by binary search in two arrays of
 * running totals, offsets_ and pieces_, which stand parallel to segments_. Appending changes just
 * the end, so earlier totals stay valid; an edit further up drops the cached run lines, changes
 * its segment and has recount put the later totals right before the observer is told. Reading in
 * order and searching write run lines into a buffer of their own, while looks at single lines go
 * through the small cache behind runLine. A caller that changes segments_ by another path must
 * keep the three vectors in step and forget the cached lines.
 */
#include "report/ReportText.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <future>
#include <system_error>

#include "base/AtomicFile.h"
#include "base/TextRules.h"
#include "report/CaseFoldScan.h"
#include "report/ElementRun.h"
#include "report/LiteralText.h"
#include "report/ParallelReport.h"

namespace brantel {
namespace {

// Room kept in front of the text so that edits of the first lines (the count
// line at the end of every load) move a few bytes instead of the whole report.
constexpr std::uint64_t kFrontRoom = 4096;
// Run lines written at a time when many are read in order.
constexpr std::uint32_t kLinesAtATime = 1024;
// Bytes gathered before a save writes them.
constexpr std::size_t kSaveChunk = std::size_t{1} << 20;
// Bytes of text one thread of a search looks through at a time.
constexpr std::uint64_t kSearchPartBytes = std::uint64_t{4} << 20;

// The bytes [from, to) of a run, with the lines that hold them written to `scratch`.
std::string_view RunBytes(const ElementRun& run, std::uint64_t from, std::uint64_t to, std::string& scratch) {
    // Needs from < to, because the last line is found from the byte at to - 1. The result points
    // into `scratch` and lasts until that is written again.
    const std::uint32_t first = run.lineAt(from);
    const std::uint32_t last = run.lineAt(to - 1) + 1;
    scratch.clear();
    run.write(first, last, scratch);
    const std::uint64_t start = run.lineStart(first);
    return std::string_view(scratch).substr(from - start, to - from);
}

}  // namespace

// A segment owns its text through one pointer and leaves the other null; the code tests `literal`
// or `run` to tell the kinds apart. The counts differ by kind: bytes with 3 pieces hold 2 CR LFs,
// whereas a run of 3 lines holds 3, since a run's last line has its pair too.
struct ReportText::Segment {
    std::unique_ptr<LiteralText> literal;  // one of the two
    std::unique_ptr<ElementRun> run;

    std::uint64_t bytes() const noexcept { return literal ? literal->size() : run->size(); }
    // The CR LFs in it; the pieces they end are its own.
    std::uint64_t breaks() const noexcept { return literal ? literal->pieceCount() - 1 : run->lineCount(); }
};

ReportText::ReportText() : ReportText(LineIndex::Spacing{}) {}

// Starts with one empty segment kept as bytes, so back() on the three vectors is valid from the
// beginning and the first entry of both totals is 0.
ReportText::ReportText(LineIndex::Spacing spacing) : spacing_(spacing) {
    segments_.push_back({std::make_unique<LiteralText>(spacing_, kFrontRoom), nullptr});
    offsets_.push_back(0);
    pieces_.push_back(0);
}

// Defined here because Segment is an incomplete type in the header, and destroying the vector
// needs the whole type.
ReportText::~ReportText() = default;

// --- where things lie ---

std::uint64_t ReportText::size() const noexcept { return offsets_.back() + segments_.back().bytes(); }

// The 1 is the piece after the last CR LF, which counts even when it is empty: two lines that both
// end in CR LF make three pieces.
std::size_t ReportText::pieceCount() const noexcept { return pieces_.back() + segments_.back().breaks() + 1; }

TextOffset ReportText::clampOffset(TextOffset v) const noexcept { return std::min(v, size()); }

ReportText::Place ReportText::placeOfPiece(LineNumber i) const noexcept {
    // The last segment that begins at or before the piece: empty segments are passed over.
    const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), i);
    // pieces_ begins with 0, so the search passes at least one entry and the subtraction cannot
    // wrap. With pieces_ {0, 0, 1000}, piece 0 lies in segment 1 and not in the empty segment 0,
    // and piece 1000 is piece 0 of segment 2. A piece past the end lands in the last segment, so
    // callers check the range first.
    const auto segment = static_cast<std::size_t>(after - pieces_.begin()) - 1;
    return {segment, i - pieces_[segment]};
}

// An offset on a border belongs to the later segment, and size() itself to the last one.
std::size_t ReportText::segmentAt(TextOffset offset) const noexcept {
    const auto after = std::upper_bound(offsets_.begin(), offsets_.end(), offset);
    return static_cast<std::size_t>(after - offsets_.begin()) - 1;
}

std::size_t ReportText::LineCount() const noexcept {
    const Segment& last = segments_.back();
    // An empty last piece is not a line of its own. After a run that piece is there by the nature
    // of runs, so a text that ends in one counts as ending in CR LF; an empty text has 0 lines.
    const bool lastPieceEmpty = !last.literal || last.literal->pieceLength(last.literal->pieceCount() - 1) == 0;
    return pieceCount() - (lastPieceEmpty ? 1 : 0);
}

TextOffset ReportText::lineStart(LineNumber i) const noexcept {
    const Place place = placeOfPiece(i);
    const Segment& segment = segments_[place.segment];
    const std::uint64_t at = offsets_[place.segment];
    if (segment.literal) return at + segment.literal->pieceStart(place.piece);
    // The empty piece after a run that ends the text.
    if (place.piece >= segment.run->lineCount()) return at + segment.run->size();
    return at + segment.run->lineStart(static_cast<std::uint32_t>(place.piece));
}

std::uint64_t ReportText::lineLength(LineNumber i) const noexcept {
    if (i >= pieceCount()) return 0;
    const Place place = placeOfPiece(i);
    const Segment& segment = segments_[place.segment];
    if (segment.literal) return segment.literal->pieceLength(place.piece);
    if (place.piece >= segment.run->lineCount()) return 0;
    return segment.run->lineLength(static_cast<std::uint32_t>(place.piece));
}

std::string_view ReportText::lineText(LineNumber i) const {
    if (i >= pieceCount()) return {};
    const Place place = placeOfPiece(i);
    const Segment& segment = segments_[place.segment];
    if (segment.literal) return segment.literal->pieceText(place.piece);
    if (place.piece >= segment.run->lineCount()) return {};
    return runLine(*segment.run, static_cast<std::uint32_t>(place.piece));
}

std::string_view ReportText::GetLine(LineNumber i) const {
    const std::string_view line = lineText(i);
    return line.substr(0, std::min<std::size_t>(line.size(), kGetLineLimit));
}

LineNumber ReportText::lineOfOffset(TextOffset offset) const noexcept {
    offset = clampOffset(offset);
    const std::size_t k = segmentAt(offset);
    const Segment& segment = segments_[k];
    const std::uint64_t local = offset - offsets_[k];
    if (segment.literal) return pieces_[k] + segment.literal->pieceAt(local);
    // The local offset reaches the run's size only when the run ends the text, as segmentAt would
    // otherwise have chosen the next segment. The answer is then the empty piece after the run.
    if (local >= segment.run->size()) return pieces_[k] + segment.run->lineCount();
    return pieces_[k] + segment.run->lineAt(local);
}

std::uint64_t ReportText::longestLineLength() const noexcept {
    std::uint64_t longest = 0;
    for (const Segment& segment : segments_) {
        longest = std::max(longest, segment.literal ? segment.literal->longest() : segment.run->longest());
    }
    return longest;
}

std::size_t ReportText::lineIndexCheckpoints() const noexcept {
    std::size_t checkpoints = 0;
    for (const Segment& segment : segments_) {
        checkpoints += segment.literal ? segment.literal->checkpointCount() : segment.run->blockCount();
    }
    return checkpoints;
}

std::uint64_t ReportText::runBytes() const noexcept {
    std::uint64_t bytes = 0;
    for (const Segment& segment : segments_) bytes += segment.run ? segment.run->size() : 0;
    return bytes;
}

// Writes whole blocks of lines, so that a view going from line to line finds most of them ready.
// The cache is changed from const methods without a lock; code that runs on several threads must
// use a buffer of its own, as the search with a limit does.
std::string_view ReportText::runLine(const ElementRun& run, std::uint32_t line) const {
    const std::uint32_t block = line / ElementRun::kBlockLines;
    const std::uint32_t first = block * ElementRun::kBlockLines;
    auto found = std::find_if(written_.begin(), written_.end(),
                              [&](const WrittenBlock& w) { return w.run == &run && w.block == block; });
    if (found == written_.end()) {
        // Slots are taken in turn, whichever was used last, and the slot's string keeps its memory
        // for the next block.
        found = written_.begin() + static_cast<std::ptrdiff_t>(nextWritten_);
        nextWritten_ = (nextWritten_ + 1) % written_.size();
        found->run = nullptr;  // until written whole
        found->bytes.clear();
        run.write(first, std::min(run.lineCount(), first + ElementRun::kBlockLines), found->bytes);
        found->run = &run;
        found->block = block;
    }
    // The block's bytes begin at its first line, so the line's place in them is the difference of
    // the two starts. The CR LF is left off by the length.
    const std::uint64_t at = run.lineStart(line) - run.lineStart(first);
    return std::string_view(found->bytes).substr(at, run.lineLength(line));
}

// Blocks are known by the address of their run. A new run may come to lie where a removed one was,
// and its lines would then be answered with the old text, so this comes before a change that can
// remove a run. The bytes themselves stay in place.
void ReportText::forgetWrittenLines() const {
    for (WrittenBlock& block : written_) block.run = nullptr;
}

// --- reading in order ---

bool ReportText::ForEachBytes(TextOffset begin, TextOffset end,
                              const std::function<bool(std::string_view)>& take) const {
    end = clampOffset(end);
    if (begin >= end) return true;
    std::string scratch;
    for (std::size_t k = segmentAt(begin); k < segments_.size() && offsets_[k] < end; ++k) {
        const Segment& segment = segments_[k];
        // Just the first segment can begin partway; the later ones are read from their first byte.
        const std::uint64_t from = begin > offsets_[k] ? begin - offsets_[k] : 0;
        const std::uint64_t to = std::min(end - offsets_[k], segment.bytes());
        // Passes over empty segments, for which RunBytes would have no last byte to look up.
        if (from >= to) continue;
        if (segment.literal) {
            if (!take({segment.literal->data() + from, static_cast<std::size_t>(to - from)})) return false;
            continue;
        }
        const ElementRun& run = *segment.run;
        for (std::uint64_t at = from; at < to;) {
            const std::uint32_t line = run.lineAt(at);
            // Stretches end at line starts, so no line is written twice within one reading, and
            // `scratch` stays small however long the run is. A run of 2500 lines read from its
            // start comes in stretches of 1024, 1024 and 452 lines.
            const std::uint32_t last = std::min(run.lineCount(), line + kLinesAtATime);
            const std::uint64_t stop = std::min(to, last == run.lineCount() ? run.size() : run.lineStart(last));
            if (!take(RunBytes(run, at, stop, scratch))) return false;
            at = stop;
        }
    }
    return true;
}

std::string ReportText::WholeText() const { return TextRange(0, size()); }

std::string ReportText::TextRange(TextOffset begin, std::uint64_t length) const {
    begin = clampOffset(begin);
    // The length is cut to what is left before it is added, so a huge one means "to the end" and
    // cannot wrap round.
    const TextOffset end = begin + std::min(length, size() - begin);
    std::string text;
    text.reserve(end - begin);
    ForEachBytes(begin, end, [&](std::string_view bytes) {
        text.append(bytes);
        return true;
    });
    return text;
}

char ReportText::byteAt(TextOffset offset) const {
    if (offset >= size()) return 0;
    const std::size_t k = segmentAt(offset);
    const Segment& segment = segments_[k];
    const std::uint64_t local = offset - offsets_[k];
    if (segment.literal) return segment.literal->data()[local];
    const ElementRun& run = *segment.run;
    const std::uint32_t line = run.lineAt(local);
    const std::uint64_t column = local - run.lineStart(line);
    if (column < run.lineLength(line)) return runLine(run, line)[column];
    // For a line of 10 bytes, columns 0 to 9 are text, 10 is the CR and 11 the LF. The pair is
    // answered without writing the line.
    return column == run.lineLength(line) ? '\r' : '\n';
}

bool ReportText::IsBlankText() const {
    // Element lines, and the lines in their place, are never blank.
    for (const Segment& segment : segments_) {
        if (segment.run ? segment.run->lineCount() != 0
                        : !IsBlank({segment.literal->data(), segment.literal->size()})) {
            return false;
        }
    }
    return true;
}

std::optional<TextOffset> ReportText::FindIgnoringAsciiCase(std::string_view needle, TextOffset from) const {
    const std::uint64_t total = size();
    if (from > total) return std::nullopt;
    if (needle.empty()) return from;
    // Element runs are written again to be searched: parts of the text are
    // searched on every core, a few megabytes each, so that a match near
    // `from` is still found at once.
    const unsigned threads = ReportThreads();
    for (TextOffset at = from; at < total;) {
        // A wave is one part for each thread, or what is left of the text. With 8 threads and 10
        // MiB left, the wave is 10 MiB in 3 parts of about 3.3 MiB; the next wave starts only if
        // this one found nothing.
        const std::uint64_t wave = std::min<std::uint64_t>(total - at, std::uint64_t{threads} * kSearchPartBytes);
        const unsigned parts = static_cast<unsigned>((wave + kSearchPartBytes - 1) / kSearchPartBytes);
        const auto partStart = [&](unsigned i) { return at + wave * i / parts; };
        // Futures from std::async wait for their task when destroyed, so the tasks cannot outlive
        // `needle` or this call, even if the search on this thread throws.
        std::vector<std::future<std::optional<TextOffset>>> others;
        for (unsigned i = 1; i < parts; ++i) {
            try {
                others.push_back(std::async(std::launch::async, [this, needle, from = partStart(i),
                                                                 limit = partStart(i + 1)] {
                    return FindIgnoringAsciiCase(needle, from, limit);
                }));
            } catch (const std::system_error&) {
                break;  // no thread to be had: the rest here
            }
        }
        // This thread takes the first part itself. A match across the border of two parts is not
        // lost, as each part reads on past its limit by the needle's length less one.
        std::optional<TextOffset> found = FindIgnoringAsciiCase(needle, at, partStart(1));
        // The futures stand in the order of the text, so the first hit kept is the earliest one.
        // The later ones are still waited for.
        for (auto& other : others) {
            const std::optional<TextOffset> there = other.get();
            if (!found) found = there;
        }
        // The parts no thread could be had for come last.
        if (const auto threaded = static_cast<unsigned>(others.size()) + 1; !found && threaded < parts) {
            found = FindIgnoringAsciiCase(needle, partStart(threaded), partStart(parts));
        }
        if (found) return found;
        at = partStart(parts);
    }
    return std::nullopt;
}

std::optional<TextOffset> ReportText::FindIgnoringAsciiCase(std::string_view needle, TextOffset from,
                                                            TextOffset limit) const {
    if (from > size() || from >= limit) return std::nullopt;
    if (needle.empty()) return from;
    // The bytes before the stretch in hand that a match may begin in.
    const std::size_t keep = needle.size() - 1;
    // A match that begins before `limit` may end this far past it.
    const TextOffset end = std::min(size(), limit + keep);
    std::string carry;
    TextOffset carryAt = 0;
    std::optional<TextOffset> found;
    // Looks for a match that begins in the carry or in `bytes` (at `at`).
    const auto look = [&](TextOffset at, std::string_view bytes) {
        if (!carry.empty()) {
            std::string joined = carry;
            joined.append(bytes.substr(0, keep));
            // Takes a hit here only if it begins in the carry, since later ones are found again in
            // `bytes` below. For "abc" over the stretches "xxab" and "cyy", the carry is "ab", the
            // joined text "abcy" and the hit 0, which is carryAt. No hit is npos, which is not
            // below the carry's size.
            if (const std::size_t hit = brantel::FindIgnoringAsciiCase(joined, needle, 0); hit < carry.size()) {
                found = carryAt + hit;
                return true;
            }
        }
        if (const std::size_t hit = brantel::FindIgnoringAsciiCase(bytes, needle, 0); hit != std::string_view::npos) {
            found = at + hit;
            return true;
        }
        // The carry, if any, lies right before `bytes`.
        if (bytes.size() >= keep) {
            carry.assign(bytes.substr(bytes.size() - keep));
        } else {
            // A stretch shorter than the carry's limit is added to it, so a match can still be put
            // together over three or more short stretches.
            carry.append(bytes);
            if (carry.size() > keep) carry.erase(0, carry.size() - keep);
        }
        carryAt = at + bytes.size() - carry.size();
        return false;
    };
    std::string scratch;
    for (std::size_t k = segmentAt(from); k < segments_.size() && offsets_[k] < end && !found; ++k) {
        const Segment& segment = segments_[k];
        const std::uint64_t base = offsets_[k];
        const std::uint64_t local = from > base ? from - base : 0;
        const std::uint64_t bytes = std::min(segment.bytes(), end - base);
        if (local >= bytes) continue;
        if (segment.literal) {
            look(base + local, {segment.literal->data() + local, static_cast<std::size_t>(bytes - local)});
            continue;
        }
        const ElementRun& run = *segment.run;
        const std::bitset<256> possible = run.possibleBytes();
        // One needle byte that the run can hold in neither case rules out a match wholly inside
        // it, and the run's middle need not be written.
        const bool mayHold = std::all_of(needle.begin(), needle.end(), [&](char c) {
            const auto b = static_cast<unsigned char>(c);
            const unsigned char upper = UpperAscii(b);
            const auto lower = static_cast<unsigned char>(upper >= 'A' && upper <= 'Z' ? upper + ('a' - 'A') : b);
            return possible[b] || possible[upper] || possible[lower];
        });
        if (!mayHold) {
            // Only a match that reaches in from either side: the first and the last bytes are enough.
            // A match joining the two would lie wholly in the run: none can.
            const std::uint64_t headEnd = std::min(bytes, local + keep);
            // Keeps the two ends from overlapping. With `keep` 2, a run of 100 bytes gives 0 to 2
            // and 98 to 100, while one of 3 bytes gives 0 to 2 and 2 to 3, which join without a
            // gap, so the carry handed to the next segment is right in both cases.
            const std::uint64_t tailStart = std::max(headEnd, bytes > keep ? bytes - keep : 0);
            if (headEnd > local && look(base + local, RunBytes(run, local, headEnd, scratch))) break;
            if (bytes > tailStart) look(base + tailStart, RunBytes(run, tailStart, bytes, scratch));
            continue;
        }
        // The same stretches as in ForEachBytes, but ending at the first hit; the carry takes care
        // of matches across them.
        for (std::uint64_t at = local; at < bytes && !found;) {
            const std::uint32_t last = std::min(run.lineCount(), run.lineAt(at) + kLinesAtATime);
            const std::uint64_t stop = std::min(bytes, last == run.lineCount() ? run.size() : run.lineStart(last));
            look(base + at, RunBytes(run, at, stop, scratch));
            at = stop;
        }
    }
    if (found && *found >= limit) return std::nullopt;
    return found;
}

// --- changes ---

bool ReportText::endsInPair() const {
    const std::uint64_t n = size();
    return n == 0 || (n >= 2 && byteAt(n - 2) == '\r' && byteAt(n - 1) == '\n');
}

LiteralText& ReportText::literalTail() {
    if (!segments_.back().literal) {
        // The segment goes in last: size() and pieceCount() add the totals at the back to the last
        // segment's own counts, and would be wrong if it came first. The empty piece after the run
        // becomes piece 0 of the new segment, hence the 1 taken off.
        offsets_.push_back(size());
        pieces_.push_back(pieceCount() - 1);
        segments_.push_back({std::make_unique<LiteralText>(spacing_, 0), nullptr});
    }
    return *segments_.back().literal;
}

// Relies on the totals before `first` being right and builds on them. The first segment's entries
// stay 0, so the loop starts at 1 at the earliest.
void ReportText::recount(std::size_t first) {
    offsets_.resize(segments_.size());
    pieces_.resize(segments_.size());
    for (std::size_t k = std::max<std::size_t>(first, 1); k < segments_.size(); ++k) {
        offsets_[k] = offsets_[k - 1] + segments_[k - 1].bytes();
        pieces_[k] = pieces_[k - 1] + segments_[k - 1].breaks();
    }
}

// Counts the lines before the append, as the entry changes the count. No recount is needed,
// because just the last segment grows.
std::int64_t ReportText::AddLine(std::string_view entry) {
    const auto before = static_cast<std::int64_t>(LineCount());
    literalTail().AddLine(entry);
    textChanged();
    return before;
}

void ReportText::AppendLines(std::string_view lines, std::span<const std::uint32_t> lineEnds) {
    literalTail().AppendLines(lines, lineEnds);
    textChanged();
}

void ReportText::AppendElementRun(ElementRun run) {
    // A run without lines has nothing to show and is not kept as a segment.
    if (run.lineCount() == 0) return;
    if (!endsInPair()) {
        // Its first line joins the last piece: as bytes, as AddLine has it.
        std::string bytes;
        run.write(0, run.lineCount(), bytes);
        std::vector<std::uint32_t> ends;
        for (std::uint32_t i = 0; i < run.lineCount(); ++i) {
            // The 2 is the line's CR LF: a first line of 10 bytes ends at 12, where the second
            // begins.
            ends.push_back(static_cast<std::uint32_t>(run.lineStart(i) + run.lineLength(i) + 2));
        }
        AppendLines(bytes, ends);
        return;
    }
    run.shrink();
    // Read while the three vectors still agree. Taking out an empty segment below does not change
    // either number. The run's first line takes the place of the empty last piece, so its number
    // is pieceCount() - 1.
    const std::uint64_t offset = size();
    const std::uint64_t piece = pieceCount() - 1;
    // An empty text kept as bytes after a run goes: the run takes its place.
    const Segment& last = segments_.back();
    // The first segment stays whatever it holds, and so does the one being warmed, since warmed_
    // points at it. An empty segment left between runs does no harm: the searches for a place pass
    // over it.
    if (segments_.size() > 1 && last.literal && last.literal->size() == 0 && last.literal.get() != warmed_) {
        segments_.pop_back();
        offsets_.pop_back();
        pieces_.pop_back();
    }
    segments_.push_back({nullptr, std::make_unique<ElementRun>(std::move(run))});
    offsets_.push_back(offset);
    pieces_.push_back(piece);
    textChanged();
}

void ReportText::splitRun(std::size_t segment, std::uint32_t line, const std::string_view* replacement) {
    const ElementRun& run = *segments_[segment].run;
    std::vector<Segment> parts;
    if (line > 0) parts.push_back({nullptr, std::make_unique<ElementRun>(run.part(0, line))});
    if (replacement) {
        auto text = std::make_unique<LiteralText>(spacing_, 0);
        text->AddLine(*replacement);
        parts.push_back({std::move(text), nullptr});
    }
    if (line + 1 < run.lineCount()) {
        parts.push_back({nullptr, std::make_unique<ElementRun>(run.part(line + 1, run.lineCount()))});
    }
    // Not the first segment, which is always kept as bytes: one is left.
    segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(segment));
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(segment), std::make_move_iterator(parts.begin()),
                     std::make_move_iterator(parts.end()));
    recount(segment);
}

void ReportText::ReplaceLine(LineNumber i, std::string_view text) {
    if (i >= pieceCount()) return;
    // Taken before the edit; it still holds afterwards, as nothing in front of line i changes.
    const TextOffset begin = lineStart(i);
    // Replacing a line by its own text (the find commands do) changes
    // nothing, so views need not re-measure a report of millions of lines.
    if (lineText(i) != text) {
        const Place place = placeOfPiece(i);
        Segment& segment = segments_[place.segment];
        forgetWrittenLines();
        if (segment.literal) {
            segment.literal->replacePiece(place.piece, text);
            // The segment's own start has not moved, just those after it.
            recount(place.segment + 1);
        } else if (place.piece < segment.run->lineCount()) {
            splitRun(place.segment, static_cast<std::uint32_t>(place.piece), &text);
        } else {
            // The empty piece after a run that ends the text.
            literalTail().replacePiece(0, text);
        }
        textChanged();
    }
    // Done for an unchanged line too, so replacing a line by its own text puts the caret at its
    // end and scrolls there.
    anchor_ = caret_ = begin + text.size();
    selectionChanged();
    requestScroll(caret_);
}

void ReportText::DeleteLine(LineNumber i) {
    if (i >= pieceCount()) return;
    const Place place = placeOfPiece(i);
    Segment& segment = segments_[place.segment];
    forgetWrittenLines();
    if (segment.literal) {
        segment.literal->deletePiece(place.piece);
        recount(place.segment + 1);
    } else if (place.piece < segment.run->lineCount()) {
        splitRun(place.segment, static_cast<std::uint32_t>(place.piece), nullptr);
    }
    // The selection's ends are not moved along with the text, just kept within its new, shorter
    // length.
    anchor_ = clampOffset(anchor_);
    caret_ = clampOffset(caret_);
    textChanged();
}

void ReportText::ClearText() {
    forgetWrittenLines();
    segments_.resize(1);  // the first is always kept as bytes
    // The resize destroyed the later segments, so a pointer to one of them must go before
    // warmPagesAhead or expectGrowth could use it. Warming of the first segment goes on.
    if (warmed_ && warmed_ != segments_.front().literal.get()) warmed_ = nullptr;  // went with its segment
    segments_.front().literal->clear();
    offsets_.assign(1, 0);
    pieces_.assign(1, 0);
    anchor_ = caret_ = 0;
    textChanged();
    selectionChanged();
}

void ReportText::warmPagesAhead(bool on) {
    if (!on) {
        if (warmed_) warmed_->warmPagesAhead(false);
        warmed_ = nullptr;
        return;
    }
    // Warming follows the end of the text and holds for one segment at a time. Calling this again
    // after a run was appended makes a new tail, ends the warming of the earlier segment and
    // starts it on the new one.
    LiteralText& tail = literalTail();
    if (warmed_ && warmed_ != &tail) warmed_->warmPagesAhead(false);
    warmed_ = &tail;
    tail.warmPagesAhead(true);
}

void ReportText::expectGrowth(std::uint64_t bytes) noexcept {
    if (warmed_) warmed_->expectGrowth(bytes);
}

// --- selection, batches, saving ---

TextOffset ReportText::SelectionStart() const noexcept { return std::min(anchor_, caret_); }

std::uint64_t ReportText::SelectionLength() const noexcept {
    // The lengths are unsigned, so the smaller end is taken from the larger whichever way the
    // selection was made.
    return anchor_ < caret_ ? caret_ - anchor_ : anchor_ - caret_;
}

void ReportText::SetSelectionStart(TextOffset v) {
    anchor_ = caret_ = clampOffset(v);
    selectionChanged();
}

void ReportText::SetSelectionLength(std::uint64_t n) {
    const std::uint64_t start = SelectionStart();
    anchor_ = start;
    // Compared with the room left instead of adding first, so that a huge n selects to the end and
    // does not wrap.
    caret_ = n > size() - start ? size() : start + n;
    selectionChanged();
    requestScroll(caret_);
}

void ReportText::setSelection(TextOffset anchor, TextOffset caret) {
    anchor_ = clampOffset(anchor);
    caret_ = clampOffset(caret);
    selectionChanged();
}

void ReportText::BeginBatch() {
    // Batches nest, and the observer hears of the outermost one. The depth is raised before the
    // call, so InBatch() is already true inside it.
    if (batchDepth_++ == 0 && observer_) observer_->reportBatchChanged(true);
}

void ReportText::EndBatch() {
    if (batchDepth_ == 0) return;
    // Text changes made during the batch were not told one by one; this call is the observer's
    // sign to catch up. The depth is 0 by then, so changes made from inside it are told again.
    if (--batchDepth_ == 0 && observer_) observer_->reportBatchChanged(false);
}

void ReportText::SaveText(const std::string& path) const {
    WriteFileReplacing(path, [this](ByteSink& sink) {
        // Pieces of a few lines each are gathered into large writes.
        std::string pending;
        bool written = ForEachBytes(0, size(), [&](std::string_view bytes) {
            // Writes what is gathered before it would pass 1 MiB: with 900 KiB pending, a stretch
            // of 200 KiB writes the 900 first. Stretches of 1 MiB or more then go straight to the
            // sink, and the order holds because nothing is pending any more.
            if (pending.size() + bytes.size() > kSaveChunk && !pending.empty()) {
                if (!sink.write(pending)) return false;
                pending.clear();
            }
            if (bytes.size() >= kSaveChunk) return sink.write(bytes);
            pending.append(bytes);
            return true;
        });
        // The rest below a full chunk. After a failed write nothing more is sent.
        if (written && !pending.empty()) sink.write(pending);
    });
}

void ReportText::requestScroll(TextOffset offset) {
    scroll_.offset = offset;
    // The serial tells a second request for the same offset from the first. Both fields are set
    // before the observer is called, so it can read the new request.
    ++scroll_.serial;
    if (observer_) observer_->reportScrollRequested(offset);
}

void ReportText::textChanged() {
    if (observer_ && batchDepth_ == 0) observer_->reportTextChanged();
}

void ReportText::selectionChanged() {
    // Told during a batch as well, unlike changes of the text.
    if (observer_) observer_->reportSelectionChanged();
}

}  // namespace brantel
