#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/GrowBuffer.h"

namespace brantel {

// A piece's number: 0 for the first piece of the text.
using LineNumber = std::uint64_t;
// A byte offset into the report text, a CR LF counting two.
using TextOffset = std::uint64_t;

// The position of the first CR LF pair at or after `from` whose CR lies before
// `limit - 1`, or `limit` when there is none. A lone CR or LF is an ordinary
// byte; in "\r\r\n" the pair starts at the second CR.
std::uint64_t NextCrLf(const char* base, std::uint64_t from, std::uint64_t limit) noexcept;

// Non-zero when some byte of `word` is a CR: eight bytes tested at once, for
// the report's many short lines.
constexpr std::uint64_t CrBytesIn(std::uint64_t word) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    const std::uint64_t x = word ^ (kOnes * '\r');
    return (x - kOnes) & ~x & kHighs;
}

// The index of the first CR in [bytes, bytes + n), or n.
inline std::size_t FirstCr(const char* bytes, std::size_t n) noexcept {
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= n; i += 8) {
        std::memcpy(&word, bytes + i, 8);
        // The lowest flag is exact; higher ones may be borrows.
        if (const std::uint64_t flags = CrBytesIn(word)) {
            return i + static_cast<std::size_t>(std::countr_zero(flags)) / 8;
        }
    }
    for (; i < n; ++i) {
        if (bytes[i] == '\r') return i;
    }
    return n;
}

// How far apart a LineIndex keeps its checkpoints (see there).
struct LineIndexSpacing {
    std::uint64_t pieces = 128;
    std::uint64_t bytes = 4096;
};

// Where each piece of a text starts, the pieces being the substrings between
// CR LF pairs. The text lies at positions [first start, end) of a buffer that
// the owner keeps; positions rather than offsets, so that moving the bytes in
// front of an edit moves only the starts in front of it.
//
// Storing every start would cost more than half the text for a report of
// short lines, so only checkpoints are kept: (piece, start) pairs, found
// again in between by scanning the text for CR LF pairs. A piece start is a
// checkpoint when it is the first, or when at least `pieces` pieces or
// `bytes` bytes lie between it and the checkpoint before, so a scan never
// crosses more than that, however long a single piece is.
//
// Invariants, holding after every public call:
// - there is at least one piece; the first checkpoint is piece 0;
// - checkpoints are true (piece, start) pairs of the current text, strictly
//   increasing in both; between two checkpoints (or after the last one) lie
//   fewer than `pieces` other starts, all less than `bytes` past the first;
// - end is not before the last start;
// - when known, the longest length is that of the longest piece. It is kept
//   up to date as pieces come and go, and only when a piece of the longest
//   length shrinks or goes is it forgotten, to be found again on request.
class LineIndex {
public:
    using Spacing = LineIndexSpacing;

    // `text` is read on every lookup; it may grow or move between calls.
    explicit LineIndex(const GrowBuffer<char>& text, std::uint64_t textStart = 0, Spacing spacing = {});

    // One empty piece at textStart.
    void reset(std::uint64_t textStart);

    std::size_t count() const noexcept { return count_; }
    std::uint64_t start(LineNumber i) const noexcept { return seek(i); }
    std::uint64_t lastStart() const noexcept { return lastStart_; }
    std::uint64_t end() const noexcept { return end_; }
    // Piece i without its CR LF (i < count()).
    std::uint64_t length(LineNumber i) const noexcept {
        const Span piece = locate(i);
        return piece.stop - piece.start;
    }
    // Start and end (before its CR LF) of piece i < count().
    struct Span {
        std::uint64_t start;
        std::uint64_t stop;
    };
    Span locate(LineNumber i) const noexcept;
    // The piece that holds `position` (a position inside a CR LF belongs to the
    // piece before it; positions past the end to the last piece).
    LineNumber pieceAt(std::uint64_t position) const noexcept;
    // The first piece starting after `position`, and at or after it.
    std::size_t firstStartAfter(std::uint64_t position) const noexcept;
    std::size_t firstStartFrom(std::uint64_t position) const noexcept;
    // The length of the longest piece.
    std::uint64_t longest() const noexcept;
    // How many checkpoints are kept: what the index costs.
    std::size_t checkpointCount() const noexcept { return checkpoints_.size(); }

    // The text grew at its end: a piece starts at `start` (after the current
    // last start and after a CR LF that ends before it).
    // Inline: the report's every line passes through here.
    void appendStart(std::uint64_t start) {
        // The last piece ends before the new start's CR LF and only ever grew.
        notePiece(start - 2 - lastStart_);
        lastStart_ = start;
        const std::uint64_t piece = count_++;
        if (piece - lastCheckpoint_.piece >= spacing_.pieces ||
            start - lastCheckpoint_.start >= spacing_.bytes) {
            addCheckpoint({piece, start});
        }
    }
    // The text now ends at `end`, which is not before the current end.
    void extendTo(std::uint64_t end) {
        end_ = end;
        notePiece(end - lastStart_);
    }

    // What replaceMiddle needs to know of the pieces around an edit, taken
    // while the text still holds them (front >= 1).
    struct EditEdge {
        std::size_t front;
        std::size_t back;
        std::uint64_t lastFrontStart;  // start of piece front - 1
        std::uint64_t backStart;       // start of piece back, if there is one
        bool heldLongest;              // one of pieces [front - 1, back) was the longest
    };
    EditEdge edgeOf(std::size_t front, std::size_t back) const noexcept;

    // After an edit in the middle of the text: starts [0, front) and [back,
    // count()) stay, moved by frontShift and backShift (the side of the edit
    // whose bytes did not move has a shift of 0); the starts in between give
    // way to `found`; the text now ends at `end`.
    void replaceMiddle(const EditEdge& edge, std::span<const std::uint64_t> found, std::int64_t frontShift,
                       std::int64_t backShift, std::uint64_t end);

private:
    static constexpr std::uint64_t kRecountAtOnceBytes = 64 * 1024;
    struct Checkpoint {
        std::uint64_t piece;
        std::uint64_t start;
    };

    void notePiece(std::uint64_t length) noexcept {
        if (longestKnown_ && length > longest_) longest_ = length;
    }
    void addCheckpoint(Checkpoint checkpoint) {
        checkpoints_.push_back(checkpoint);
        lastCheckpoint_ = checkpoint;
    }
    // The index of the last checkpoint at or before piece i.
    std::size_t checkpointOfPiece(LineNumber i) const noexcept;
    // The start of the first CR LF at or after `from` and before `limit`, or `limit`.
    std::uint64_t nextPair(std::uint64_t from, std::uint64_t limit) const noexcept;
    std::uint64_t seek(LineNumber i) const noexcept;
    void rebuildCheckpoints(const EditEdge& edge, std::span<const std::uint64_t> found,
                            std::int64_t frontShift, std::int64_t backShift);
    std::uint64_t longestByScan() const noexcept;

    const GrowBuffer<char>* text_;
    Spacing spacing_;
    // A few megabytes for the largest reports: a huge page would be mostly waste.
    GrowBuffer<Checkpoint> checkpoints_{GrowPages::Small};
    Checkpoint lastCheckpoint_{0, 0};
    std::size_t count_ = 1;
    std::uint64_t lastStart_ = 0;
    std::uint64_t end_ = 0;
    mutable std::uint64_t longest_ = 0;
    mutable bool longestKnown_ = true;
    // The last piece located, for views that walk consecutive pieces.
    struct Cursor {
        bool valid = false;
        std::size_t checkpoint = 0;
        LineNumber piece = 0;
        std::uint64_t start = 0;
    };
    mutable Cursor cursor_;
};

}  // namespace brantel
