#include "report/LiteralText.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "report/PageWarmer.h"

namespace brantel {
namespace {

// Copies n bytes and tells whether any of them is a CR, in one pass of 8-byte
// words: the report grows line by line, so copying and scanning each entry
// separately cost as much as the number texts.
bool copyFindingCr(char* out, const char* in, std::size_t n) noexcept {
    if (n < 8) {
        bool seen = false;
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = in[i];
            seen |= in[i] == '\r';
        }
        return seen;
    }
    std::uint64_t seen = 0;
    std::uint64_t word;
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        std::memcpy(&word, in + i, 8);
        std::memcpy(out + i, &word, 8);
        seen |= CrBytesIn(word);
    }
    // The last (possibly overlapping) word covers the tail.
    std::memcpy(&word, in + n - 8, 8);
    std::memcpy(out + n - 8, &word, 8);
    return (seen | CrBytesIn(word)) != 0;
}

}  // namespace

LiteralText::LiteralText(LineIndex::Spacing spacing, std::uint64_t frontRoom)
    : frontRoom_(frontRoom), index_(bytes_, frontRoom, spacing) {
    bytes_.resize(frontRoom);
    head_ = frontRoom;
}

LiteralText::~LiteralText() = default;

void LiteralText::warmPagesAhead(bool on) {
    if (!on) {
        if (!warmer_) return;
        warmer_.reset();
        // What was committed ahead and not filled would stay for good.
        bytes_.releaseUnusedPages();
        return;
    }
    if (!warmer_) warmer_ = std::make_unique<PageWarmer>();
    aimWarmer();
}

void LiteralText::expectGrowth(std::uint64_t bytes) noexcept {
    if (warmer_) warmer_->expectEnd(bytes < SIZE_MAX - bytes_.size() ? bytes_.size() + bytes : SIZE_MAX);
}

void LiteralText::aimWarmer() {
    if (!warmer_) return;
    if (bytes_.mapped()) {
        warmer_->aim(bytes_.data(), bytes_.capacity(), bytes_.size());
    } else {
        warmer_->pause();  // heap memory is left to the allocator
    }
}

void LiteralText::resizeBytes(std::size_t size) {
    if (warmer_ && size > bytes_.capacity()) {
        warmer_->pause();
        bytes_.resize(size);
        aimWarmer();
        return;
    }
    bytes_.resize(size);
    if (warmer_) warmer_->filled(size);
}

std::string_view LiteralText::pieceText(LineNumber i) const noexcept {
    if (i >= index_.count()) return {};
    const LineIndex::Span piece = index_.locate(i);
    return {bytes_.data() + piece.start, piece.stop - piece.start};
}

bool LiteralText::endsInPair() const noexcept {
    const std::uint64_t end = bytes_.size();
    return size() == 0 || (size() >= 2 && bytes_[end - 2] == '\r' && bytes_[end - 1] == '\n');
}

void LiteralText::indexPieces(std::uint64_t from) {
    // Record a piece start after every CR LF pair at or after `from`.
    const char* base = bytes_.data();
    const std::uint64_t end = bytes_.size();
    for (std::uint64_t pair = NextCrLf(base, from, end); pair != end; pair = NextCrLf(base, pair + 2, end)) {
        index_.appendStart(pair + 2);
    }
}


void LiteralText::AddLine(std::string_view entry) {
    const std::uint64_t oldEnd = bytes_.size();
    const bool pairBefore = endsInPair();
    const std::size_t n = entry.size();
    resizeBytes(oldEnd + n + 2);  // grows geometrically: no realloc per line
    char* const out = bytes_.data() + oldEnd;
    char* const pair = pairBefore ? out + n : out;
    pair[0] = '\r';
    pair[1] = '\n';
    if (copyFindingCr(pairBefore ? out : out + 2, entry.data(), n)) {
        // A pair cannot straddle the old end: either the old text ends in LF or
        // the appended bytes begin with CR.
        indexPieces(oldEnd);
    } else {
        // The only pair is the one just written.
        index_.appendStart(static_cast<std::uint64_t>(pair + 2 - bytes_.data()));
    }
    index_.extendTo(bytes_.size());
}

void LiteralText::AppendLines(std::string_view lines, std::span<const std::uint32_t> lineEnds) {
    if (!endsInPair()) {
        // The first line joins the last piece: line by line, as AddLine has it.
        std::uint32_t start = 0;
        for (const std::uint32_t end : lineEnds) {
            AddLine(lines.substr(start, end - start - 2));
            start = end;
        }
        return;
    }
    const std::uint64_t oldEnd = bytes_.size();
    resizeBytes(oldEnd + lines.size());
    std::memcpy(bytes_.data() + oldEnd, lines.data(), lines.size());
    for (const std::uint32_t end : lineEnds) index_.appendStart(oldEnd + end);
    index_.extendTo(bytes_.size());
}

void LiteralText::replaceRange(TextOffset begin, TextOffset end, std::string_view text) {
    // Piece starts up to `begin` stay; starts whose CR LF lies wholly after
    // `end` stay (shifted); the rest are found anew.
    const std::uint64_t removed = end - begin;
    const std::uint64_t added = text.size();
    const std::uint64_t tailLength = size() - end;
    const std::size_t keepFront = index_.firstStartAfter(head_ + begin);
    const std::size_t keepBackFrom = index_.firstStartFrom(head_ + end + 2);
    const LineIndex::EditEdge edge = index_.edgeOf(keepFront, keepBackFrom);

    // Move the smaller side. The front may move only into the room in front.
    const bool growing = added > removed;
    const std::uint64_t delta = growing ? added - removed : removed - added;
    const auto signedDelta = growing ? static_cast<std::int64_t>(delta) : -static_cast<std::int64_t>(delta);
    const bool moveFront = begin < tailLength && (!growing || delta <= head_);
    std::int64_t frontShift = 0;
    std::int64_t backShift = 0;
    if (moveFront) {
        char* base = bytes_.data();
        const std::uint64_t newHead = growing ? head_ - delta : head_ + delta;
        std::memmove(base + newHead, base + head_, begin);
        head_ = newHead;
        frontShift = -signedDelta;
    } else {
        const std::uint64_t oldAbsSize = bytes_.size();
        if (growing) resizeBytes(oldAbsSize + delta);
        char* base = bytes_.data();
        std::memmove(base + head_ + begin + added, base + head_ + end, tailLength);
        if (!growing) bytes_.resize(oldAbsSize - delta);
        backShift = signedDelta;
    }
    const std::uint64_t newAbsBegin = head_ + begin;
    if (added) std::memcpy(bytes_.data() + newAbsBegin, text.data(), added);

    // Pairs that begin from one byte before the edit up to its last byte.
    std::vector<std::uint64_t> found;
    const char* base = bytes_.data();
    const std::uint64_t scanFrom = newAbsBegin > head_ ? newAbsBegin - 1 : head_;
    const std::uint64_t limit = std::min(newAbsBegin + added + 1, bytes_.size());  // a CR before the edit's end
    for (std::uint64_t pair = NextCrLf(base, scanFrom, limit); pair != limit; pair = NextCrLf(base, pair + 2, limit)) {
        found.push_back(pair + 2);
    }
    index_.replaceMiddle(edge, found, frontShift, backShift, bytes_.size());
}

void LiteralText::replacePiece(LineNumber i, std::string_view text) {
    const TextOffset begin = pieceStart(i);
    replaceRange(begin, begin + pieceLength(i), text);
}

void LiteralText::deletePiece(LineNumber i) {
    const TextOffset begin = pieceStart(i);
    const TextOffset end = i + 1 < index_.count() ? pieceStart(i + 1) : size();
    replaceRange(begin, end, {});
}

void LiteralText::clear() {
    if (warmer_) warmer_->pause();
    bytes_.shrinkTo(frontRoom_);
    bytes_.resize(frontRoom_);
    aimWarmer();
    head_ = frontRoom_;
    index_.reset(head_);
}

}  // namespace brantel
