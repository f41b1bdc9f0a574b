#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "base/GrowBuffer.h"
#include "report/LineIndex.h"

namespace brantel {

class PageWarmer;

// Text kept as its bytes: one 8-bit string whose pieces are the substrings
// between CR LF pairs (a lone CR or LF is an ordinary byte), with an index of
// where each piece starts. Offsets count from its first byte. Edits near the
// front move the bytes before the edit instead of the (usually huge) tail,
// as far as the room kept in front allows.
class LiteralText {
public:
    LiteralText(LineIndex::Spacing spacing, std::uint64_t frontRoom);
    ~LiteralText();
    LiteralText(const LiteralText&) = delete;
    LiteralText& operator=(const LiteralText&) = delete;

    // Appends an entry and a CR LF; a text that does not end in CR LF has its
    // last piece joined by the entry's first.
    void AddLine(std::string_view entry);
    // Appends whole lines, each ending in CR LF with none inside; lineEnds[i]
    // is where line i ends (after its CR LF) in `lines`.
    void AppendLines(std::string_view lines, std::span<const std::uint32_t> lineEnds);
    // Puts `text` in place of piece i's bytes (not its CR LF); i < pieceCount().
    void replacePiece(LineNumber i, std::string_view text);
    // Removes piece i and the CR LF after it, if any; i < pieceCount().
    void deletePiece(LineNumber i);
    void clear();

    const char* data() const noexcept { return bytes_.data() + head_; }
    std::uint64_t size() const noexcept { return bytes_.size() - head_; }
    bool endsInPair() const noexcept;
    std::size_t pieceCount() const noexcept { return index_.count(); }
    TextOffset pieceStart(LineNumber i) const noexcept { return index_.start(i) - head_; }
    std::uint64_t pieceLength(LineNumber i) const noexcept { return index_.length(i); }
    std::string_view pieceText(LineNumber i) const noexcept;
    // The piece that holds `offset` (offset <= size(); a CR LF belongs to the piece before it).
    LineNumber pieceAt(TextOffset offset) const noexcept { return index_.pieceAt(head_ + offset); }
    std::uint64_t longest() const noexcept { return index_.longest(); }
    std::size_t checkpointCount() const noexcept { return index_.checkpointCount(); }

    // While on, a thread commits the memory the text is about to grow into,
    // so that the kernel's zeroing of fresh pages runs on another core. For
    // long appends (a load); the text is the same either way. Turning it off
    // gives back the pages committed past the end.
    void warmPagesAhead(bool on);
    // While pages are warmed: the text is expected to grow by about this
    // many bytes more, and pages past that are left alone.
    void expectGrowth(std::uint64_t bytes) noexcept;

private:
    void indexPieces(std::uint64_t from);
    // Resizes the bytes, keeping the warming thread off a range that moves.
    void resizeBytes(std::size_t size);
    void aimWarmer();
    void replaceRange(TextOffset begin, TextOffset end, std::string_view text);

    const std::uint64_t frontRoom_;
    GrowBuffer<char> bytes_;  // [head_, size) is the text
    LineIndex index_;         // piece starts as positions in bytes_; reads bytes_
    std::uint64_t head_ = 0;
    std::unique_ptr<PageWarmer> warmer_;  // after bytes_: stops before they go
};

}  // namespace brantel
