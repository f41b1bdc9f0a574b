#include "report/LineIndex.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace brantel {
namespace {

// A position after the bytes around it moved by `shift`.
std::uint64_t Moved(std::uint64_t position, std::int64_t shift) noexcept {
    return position + static_cast<std::uint64_t>(shift);
}

}  // namespace

std::uint64_t NextCrLf(const char* base, std::uint64_t from, std::uint64_t limit) noexcept {
    std::uint64_t q = from;
    while (q + 1 < limit) {
        const void* cr = std::memchr(base + q, '\r', limit - q - 1);
        if (!cr) break;
        q = static_cast<std::uint64_t>(static_cast<const char*>(cr) - base);
        if (base[q + 1] == '\n') return q;
        ++q;  // a lone CR; in "\r\r\n" the pair starts at the second
    }
    return limit;
}

LineIndex::LineIndex(const GrowBuffer<char>& text, std::uint64_t textStart, Spacing spacing)
    : text_(&text), spacing_(spacing) {
    // A spacing of 0 would make every start a checkpoint; 1 does the same and
    // keeps the arithmetic below simple.
    spacing_.pieces = std::max<std::uint64_t>(spacing_.pieces, 1);
    spacing_.bytes = std::max<std::uint64_t>(spacing_.bytes, 1);
    reset(textStart);
}

void LineIndex::reset(std::uint64_t textStart) {
    checkpoints_.shrinkTo(0);
    checkpoints_.resize(0);
    addCheckpoint({0, textStart});
    count_ = 1;
    lastStart_ = end_ = textStart;
    longest_ = 0;
    longestKnown_ = true;
    cursor_ = {};
}

std::uint64_t LineIndex::nextPair(std::uint64_t from, std::uint64_t limit) const noexcept {
    return NextCrLf(text_->data(), from, limit);
}

std::size_t LineIndex::checkpointOfPiece(LineNumber i) const noexcept {
    const Checkpoint* first = checkpoints_.data();
    const Checkpoint* after = std::upper_bound(first, first + checkpoints_.size(), i,
                                               [](LineNumber p, const Checkpoint& c) { return p < c.piece; });
    return static_cast<std::size_t>(after - first) - 1;
}

std::uint64_t LineIndex::seek(LineNumber i) const noexcept {
    if (i + 1 == count_) return lastStart_;
    const bool cursorFits =
        cursor_.valid && cursor_.piece <= i &&
        (cursor_.checkpoint + 1 == checkpoints_.size() || checkpoints_[cursor_.checkpoint + 1].piece > i);
    Cursor at = cursor_;
    if (!cursorFits) {
        const std::size_t c = checkpointOfPiece(i);
        at = {true, c, checkpoints_[c].piece, checkpoints_[c].start};
    }
    for (; at.piece < i; ++at.piece) at.start = nextPair(at.start, end_) + 2;
    cursor_ = at;
    return at.start;
}

LineIndex::Span LineIndex::locate(LineNumber i) const noexcept {
    if (i + 1 == count_) return {lastStart_, end_};
    const std::uint64_t start = seek(i);
    // A piece that ends at a checkpoint may be long: take its end from there.
    const std::size_t next = cursor_.checkpoint + 1;
    if (next < checkpoints_.size() && checkpoints_[next].piece == i + 1)
        return {start, checkpoints_[next].start - 2};
    return {start, nextPair(start, end_)};
}

LineNumber LineIndex::pieceAt(std::uint64_t position) const noexcept {
    if (position >= lastStart_) return count_ - 1;
    const Checkpoint* first = checkpoints_.data();
    const Checkpoint* after =
        std::upper_bound(first, first + checkpoints_.size(), position,
                         [](std::uint64_t p, const Checkpoint& c) { return p < c.start; });
    if (after == first) return 0;
    const auto c = static_cast<std::size_t>(after - first) - 1;
    Cursor at{true, c, checkpoints_[c].piece, checkpoints_[c].start};
    if (cursor_.valid && cursor_.checkpoint == c && cursor_.start <= position) at = cursor_;
    // Starts between checkpoints lie less than `bytes` past the first of them,
    // so a position deep inside a long piece needs no scan to its end.
    const std::uint64_t limit = std::min(position, checkpoints_[c].start + spacing_.bytes - 1);
    for (;;) {
        const std::uint64_t pair = nextPair(at.start, limit);
        if (pair >= limit) break;
        at.start = pair + 2;
        ++at.piece;
    }
    cursor_ = at;
    return at.piece;
}

std::size_t LineIndex::firstStartAfter(std::uint64_t position) const noexcept {
    return position < checkpoints_[0].start ? 0 : pieceAt(position) + 1;
}

std::size_t LineIndex::firstStartFrom(std::uint64_t position) const noexcept {
    return position <= checkpoints_[0].start ? 0 : pieceAt(position - 1) + 1;
}

std::uint64_t LineIndex::longestByScan() const noexcept {
    std::uint64_t longest = 0;
    std::uint64_t start = checkpoints_[0].start;
    for (;;) {
        const std::uint64_t pair = nextPair(start, end_);
        longest = std::max(longest, pair - start);
        if (pair == end_) return longest;
        start = pair + 2;
    }
}

std::uint64_t LineIndex::longest() const noexcept {
    if (!longestKnown_) {
        // Only after the longest piece shrank or went: one pass, then known again.
        longest_ = longestByScan();
        longestKnown_ = true;
    }
    return longest_;
}

LineIndex::EditEdge LineIndex::edgeOf(std::size_t front, std::size_t back) const noexcept {
    EditEdge edge{front, back, start(front - 1), back < count_ ? start(back) : 0, false};
    for (std::size_t i = front - 1; longestKnown_ && i < back && i < count_; ++i) {
        edge.heldLongest |= length(i) == longest_;
    }
    return edge;
}

void LineIndex::rebuildCheckpoints(const EditEdge& edge, std::span<const std::uint64_t> found,
                                   std::int64_t frontShift, std::int64_t backShift) {
    const auto pieceOrder = [](const Checkpoint& c, LineNumber p) { return c.piece < p; };
    Checkpoint* first = checkpoints_.data();
    Checkpoint* last = first + checkpoints_.size();
    const auto keptFront =
        static_cast<std::size_t>(std::lower_bound(first, last, edge.front, pieceOrder) - first);
    const auto keptBackFrom =
        static_cast<std::size_t>(std::lower_bound(first, last, edge.back, pieceOrder) - first);
    const std::uint64_t renumber = found.size() - (edge.back - edge.front);  // wraps as a signed step would
    for (std::size_t k = 0; k < keptFront; ++k)
        checkpoints_[k].start = Moved(checkpoints_[k].start, frontShift);
    for (std::size_t k = keptBackFrom; k < checkpoints_.size(); ++k) {
        checkpoints_[k] = {checkpoints_[k].piece + renumber, Moved(checkpoints_[k].start, backShift)};
    }

    // New pieces get checkpoints by the rule appends follow. The piece after
    // them always gets one: the starts after it were spaced from a checkpoint
    // at or before it, which may be gone.
    std::vector<Checkpoint> middle;
    Checkpoint previous = checkpoints_[keptFront - 1];
    for (std::size_t j = 0; j < found.size(); ++j) {
        const Checkpoint here{edge.front + j, found[j]};
        if (here.piece - previous.piece >= spacing_.pieces || here.start - previous.start >= spacing_.bytes) {
            middle.push_back(here);
            previous = here;
        }
    }
    const bool backIsCheckpoint =
        keptBackFrom < checkpoints_.size() && checkpoints_[keptBackFrom].piece == edge.back + renumber;
    if (edge.back < count_ && !backIsCheckpoint) {
        middle.push_back({edge.front + found.size(), Moved(edge.backStart, backShift)});
    }

    const std::size_t tail = checkpoints_.size() - keptBackFrom;
    const std::size_t newSize = keptFront + middle.size() + tail;
    if (newSize > checkpoints_.size()) checkpoints_.resize(newSize);
    Checkpoint* base = checkpoints_.data();
    std::memmove(base + keptFront + middle.size(), base + keptBackFrom, tail * sizeof(Checkpoint));
    std::copy(middle.begin(), middle.end(), base + keptFront);
    checkpoints_.resize(newSize);
    lastCheckpoint_ = checkpoints_.back();
}

void LineIndex::replaceMiddle(const EditEdge& edge, std::span<const std::uint64_t> found,
                              std::int64_t frontShift, std::int64_t backShift, std::uint64_t end) {
    rebuildCheckpoints(edge, found, frontShift, backShift);
    const bool hasBack = edge.back < count_;
    const std::uint64_t backStart = Moved(edge.backStart, backShift);
    count_ = count_ - (edge.back - edge.front) + found.size();
    if (hasBack) {
        lastStart_ = Moved(lastStart_, backShift);
    } else {
        lastStart_ = found.empty() ? Moved(edge.lastFrontStart, frontShift) : found.back();
    }
    end_ = end;
    cursor_ = {};

    // Pieces front - 1 .. front + found.size() - 1 are new or changed; the others keep their lengths.
    const std::uint64_t after = hasBack ? backStart : end + 2;
    std::uint64_t newLongestHere = 0;
    std::uint64_t start = Moved(edge.lastFrontStart, frontShift);
    for (const std::uint64_t next : found) {
        newLongestHere = std::max(newLongestHere, next - 2 - start);
        start = next;
    }
    newLongestHere = std::max(newLongestHere, after - 2 - start);
    // A new piece at least as long as the old longest is the longest now;
    // otherwise the longest is lost only when one of the changed pieces was it.
    if (longestKnown_ && newLongestHere >= longest_) {
        longest_ = newLongestHere;
    } else if (edge.heldLongest) {
        longestKnown_ = false;
        // A small text is recounted at once: a load edits its first lines
        // while the report is short, and the longest must stay known as the
        // report grows, or the first question afterwards reads it all.
        if (end_ - checkpoints_[0].start <= kRecountAtOnceBytes) longest();
    }
}

}  // namespace brantel
