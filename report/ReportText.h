#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/GrowBuffer.h"
#include "report/LineIndex.h"

namespace brantel {

class PageWarmer;

// Told about changes so a view can repaint; the text never depends on it.
class ReportObserver {
public:
    // Text replaced, removed or appended. Not called while a batch is open.
    virtual void reportTextChanged() = 0;
    virtual void reportSelectionChanged() = 0;
    // The offset that must be scrolled into view (see ScrollRequest).
    virtual void reportScrollRequested(TextOffset offset) = 0;
    // The outermost BeginBatch (true) or EndBatch (false).
    virtual void reportBatchChanged(bool open) = 0;

protected:
    ~ReportObserver() = default;
};

// The report: one 8-bit string whose lines are separated by CR LF (a lone CR
// or LF is an ordinary character), with an index of where each piece starts.
// Offsets count bytes, a CR LF counting two. Edits near the front move the
// bytes before the edit instead of the (usually huge) tail.
class ReportText {
public:
    static constexpr std::size_t kGetLineLimit = 4096;

    struct ScrollRequest {
        TextOffset offset = 0;
        std::uint64_t serial = 0;  // 0: nothing was ever requested
    };

    ReportText();
    // With its line index's checkpoints closer than usual: for tests.
    explicit ReportText(LineIndex::Spacing spacing);
    ~ReportText();
    ReportText(const ReportText&) = delete;
    ReportText& operator=(const ReportText&) = delete;

    // Appends an entry and returns the line count before the call: the index of
    // the entry's first line when the text was empty or ended in CR LF.
    std::int64_t AddLine(std::string_view entry);
    // Appends whole lines, each ending in CR LF with none inside; lineEnds[i]
    // is where line i ends (after its CR LF) in `lines`. One copy for many
    // lines: what AddLine for each would give.
    void AppendLines(std::string_view lines, std::span<const std::uint32_t> lineEnds);

    std::size_t LineCount() const noexcept;
    // At most the first 4096 bytes of line i; empty for a line that does not exist.
    std::string_view GetLine(LineNumber i) const noexcept;
    void ReplaceLine(LineNumber i, std::string_view text);
    void DeleteLine(LineNumber i);
    void ClearText();
    // The whole text as stored; valid until the next change.
    std::string_view WholeText() const noexcept { return {data(), size()}; }

    TextOffset SelectionStart() const noexcept;
    std::uint64_t SelectionLength() const noexcept;
    // An empty selection at v (clamped to the end); does not scroll.
    void SetSelectionStart(TextOffset v);
    // Selects n bytes from SelectionStart, caret at the end, scrolled into view.
    void SetSelectionLength(std::uint64_t n);

    void BeginBatch();
    void EndBatch();
    bool InBatch() const noexcept { return batchDepth_ > 0; }

    // Writes WholeText byte for byte; throws Failure("Cannot create file <path>")
    // or Failure("Stream write error"). An existing file is replaced only once
    // the new content is completely written.
    void SaveText(const std::string& path) const;

    // --- for views and searches ---
    const char* data() const noexcept { return bytes_.data() + head_; }
    std::uint64_t size() const noexcept { return bytes_.size() - head_; }
    // What the line index keeps, for measurements.
    std::size_t lineIndexCheckpoints() const noexcept { return index_.checkpointCount(); }
    // Pieces: the substrings between CR LF pairs (the empty text has one).
    std::size_t pieceCount() const noexcept { return index_.count(); }
    // Offset of the first byte of piece i (i < pieceCount()).
    TextOffset lineStart(LineNumber i) const noexcept { return index_.start(i) - head_; }
    // Length of piece i without its CR LF; 0 for a piece that does not exist.
    std::uint64_t lineLength(LineNumber i) const noexcept { return i < index_.count() ? index_.length(i) : 0; }
    // The whole of piece i without its CR LF; empty for a piece that does not exist.
    std::string_view lineText(LineNumber i) const noexcept;
    // The piece that holds `offset` (an offset inside a CR LF belongs to the
    // piece before it; offsets past the end to the last piece).
    LineNumber lineOfOffset(TextOffset offset) const noexcept { return index_.pieceAt(head_ + clampOffset(offset)); }
    // The length of the longest piece, kept as the text changes.
    std::uint64_t longestLineLength() const noexcept { return index_.longest(); }

    // Selection as the view keeps it: the caret may stand before the anchor.
    TextOffset anchor() const noexcept { return anchor_; }
    TextOffset caret() const noexcept { return caret_; }
    // Sets both ends (clamped); does not scroll.
    void setSelection(TextOffset anchor, TextOffset caret);

    ScrollRequest scrollRequest() const noexcept { return scroll_; }

    void setObserver(ReportObserver* observer) noexcept { observer_ = observer; }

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
    void requestScroll(TextOffset offset);
    void textChanged();
    void selectionChanged();
    TextOffset clampOffset(TextOffset v) const noexcept { return v < size() ? v : size(); }

    GrowBuffer<char> bytes_;  // [head_, size) is the text
    LineIndex index_;         // piece starts as positions in bytes_; reads bytes_
    std::uint64_t head_ = 0;
    TextOffset anchor_ = 0;
    TextOffset caret_ = 0;
    int batchDepth_ = 0;
    ScrollRequest scroll_;
    ReportObserver* observer_ = nullptr;
    std::unique_ptr<PageWarmer> warmer_;  // after bytes_: stops before they go
};

}  // namespace brantel
