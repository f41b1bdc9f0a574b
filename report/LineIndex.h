#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "GrowBuffer.h"

namespace brantel {

// A piece's number: 0 for the first piece of the text.
using LineNumber = std::uint64_t;
// A byte offset into the report text, a CR LF counting two.
using TextOffset = std::uint64_t;

// Where each piece of a text starts, the pieces being the substrings between
// CR LF pairs. The text lies at positions [first start, end) of a buffer that
// the owner keeps; positions rather than offsets, so that moving the bytes in
// front of an edit moves only the starts in front of it.
//
// Invariants, holding after every public call:
// - there is at least one start, and the starts strictly increase;
// - each start after the first lies right after a CR LF of the text, and
//   after each CR LF of the text lies a start; end is not before the last start;
// - when known, the longest length is that of the longest piece. It is kept
//   up to date as pieces come and go, and only when a piece of the longest
//   length shrinks or goes is it forgotten, to be found again on request.
class LineIndex {
public:
    explicit LineIndex(std::uint64_t textStart = 0) { reset(textStart); }

    // One empty piece at textStart.
    void reset(std::uint64_t textStart);

    std::size_t count() const noexcept { return starts_.size(); }
    std::uint64_t start(LineNumber i) const noexcept { return starts_[i]; }
    std::uint64_t end() const noexcept { return end_; }
    // Piece i without its CR LF (i < count()).
    std::uint64_t length(LineNumber i) const noexcept;
    // The piece that holds `position` (a position inside a CR LF belongs to the
    // piece before it; positions past the end to the last piece).
    LineNumber pieceAt(std::uint64_t position) const noexcept;
    // The first piece starting after `position`, and at or after it.
    std::size_t firstStartAfter(std::uint64_t position) const noexcept;
    std::size_t firstStartFrom(std::uint64_t position) const noexcept;
    // The length of the longest piece.
    std::uint64_t longest() const noexcept;

    // The text grew at its end: a piece starts at `start` (after the current
    // last start and after a CR LF that ends before it).
    void appendStart(std::uint64_t start);
    // The text now ends at `end`, which is not before the current end.
    void extendTo(std::uint64_t end);

    // After an edit in the middle of the text: starts [0, front) and [back,
    // count()) stay, moved by frontShift and backShift (the side of the edit
    // whose bytes did not move has a shift of 0); the starts in between give
    // way to `found`; the text now ends at `end`.
    void replaceMiddle(std::size_t front, std::size_t back, std::span<const std::uint64_t> found,
                       std::int64_t frontShift, std::int64_t backShift, std::uint64_t end);

private:
    void notePiece(std::uint64_t length) noexcept {
        if (longestKnown_ && length > longest_) longest_ = length;
    }

    GrowBuffer<std::uint64_t> starts_;
    std::uint64_t end_ = 0;
    mutable std::uint64_t longest_ = 0;
    mutable bool longestKnown_ = true;
};

}  // namespace brantel
