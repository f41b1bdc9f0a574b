#include "LineIndex.h"

#include <algorithm>
#include <cstring>

namespace brantel {

void LineIndex::reset(std::uint64_t textStart) {
    starts_.shrinkTo(1);
    starts_.resize(1);
    starts_[0] = textStart;
    end_ = textStart;
    longest_ = 0;
    longestKnown_ = true;
}

std::uint64_t LineIndex::length(LineNumber i) const noexcept {
    const std::uint64_t pieceEnd = i + 1 < starts_.size() ? starts_[i + 1] - 2 : end_;
    return pieceEnd - starts_[i];
}

LineNumber LineIndex::pieceAt(std::uint64_t position) const noexcept {
    // The last start that is not after the position.
    return firstStartAfter(position) - 1;
}

std::size_t LineIndex::firstStartAfter(std::uint64_t position) const noexcept {
    const std::uint64_t* first = starts_.data();
    return static_cast<std::size_t>(std::upper_bound(first, first + starts_.size(), position) - first);
}

std::size_t LineIndex::firstStartFrom(std::uint64_t position) const noexcept {
    const std::uint64_t* first = starts_.data();
    return static_cast<std::size_t>(std::lower_bound(first, first + starts_.size(), position) - first);
}

std::uint64_t LineIndex::longest() const noexcept {
    if (!longestKnown_) {
        // Only after the longest piece shrank or went: one pass, then known again.
        std::uint64_t longest = 0;
        for (std::size_t i = 0; i < starts_.size(); ++i) longest = std::max(longest, length(i));
        longest_ = longest;
        longestKnown_ = true;
    }
    return longest_;
}

void LineIndex::appendStart(std::uint64_t start) {
    // The last piece ends before the new start's CR LF and only ever grew.
    notePiece(start - 2 - starts_.back());
    starts_.push_back(start);
}

void LineIndex::extendTo(std::uint64_t end) {
    end_ = end;
    notePiece(end - starts_.back());
}

void LineIndex::replaceMiddle(std::size_t front, std::size_t back, std::span<const std::uint64_t> found,
                              std::int64_t frontShift, std::int64_t backShift, std::uint64_t end) {
    // Pieces front - 1 .. back - 1 change length; the others keep it. The
    // first start always stays (front >= 1).
    bool hadLongest = false;
    for (std::size_t i = front - 1; i < back; ++i) hadLongest |= longestKnown_ && length(i) == longest_;

    const auto moved = [](std::uint64_t v, std::int64_t shift) { return v + static_cast<std::uint64_t>(shift); };
    for (std::size_t k = 0; k < front; ++k) starts_[k] = moved(starts_[k], frontShift);
    for (std::size_t k = back; k < starts_.size(); ++k) starts_[k] = moved(starts_[k], backShift);

    const std::size_t middleOld = back - front;
    const std::size_t tailCount = starts_.size() - back;
    if (found.size() != middleOld) {
        const std::size_t newCount = front + found.size() + tailCount;
        if (found.size() > middleOld) starts_.resize(newCount);
        std::uint64_t* s = starts_.data();
        std::memmove(s + front + found.size(), s + back, tailCount * sizeof(std::uint64_t));
        if (found.size() < middleOld) starts_.resize(newCount);
    }
    std::copy(found.begin(), found.end(), starts_.data() + front);
    end_ = end;

    std::uint64_t newLongestHere = 0;
    for (std::size_t i = front - 1; i < front + found.size(); ++i) {
        newLongestHere = std::max(newLongestHere, length(i));
    }
    // A new piece at least as long as the old longest is the longest now;
    // otherwise the longest is lost only when one of the changed pieces was it.
    if (longestKnown_ && newLongestHere >= longest_) {
        longest_ = newLongestHere;
    } else if (hadLongest) {
        longestKnown_ = false;
    }
}

}  // namespace brantel
