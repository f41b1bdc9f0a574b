#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/LineIndex.h"

namespace brantel {

class ElementRun;
class LiteralText;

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
// or LF is an ordinary character). Offsets count bytes, a CR LF counting two.
//
// It is kept as segments of whole lines: text kept as its bytes, and runs of
// element lines kept as where their elements lie in the loaded file, written
// again when asked for (ElementRun). Lines never cross segments: every
// segment but the last ends in CR LF. The first segment is always kept as
// bytes, with room in front for edits of the first lines.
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
    // Appends a run's lines without their bytes: what AddLine for each would give.
    void AppendElementRun(ElementRun run);

    std::size_t LineCount() const noexcept;
    // At most the first 4096 bytes of line i; empty for a line that does not
    // exist. Valid until the next change or the next look at a line's text.
    std::string_view GetLine(LineNumber i) const;
    void ReplaceLine(LineNumber i, std::string_view text);
    void DeleteLine(LineNumber i);
    void ClearText();
    // A copy of the whole text.
    std::string WholeText() const;
    // True when every byte is a blank or a control character (an empty text too).
    bool IsBlankText() const;

    TextOffset SelectionStart() const noexcept;
    std::uint64_t SelectionLength() const noexcept;
    // An empty selection at v (clamped to the end); does not scroll.
    void SetSelectionStart(TextOffset v);
    // Selects n bytes from SelectionStart, caret at the end, scrolled into view.
    void SetSelectionLength(std::uint64_t n);

    void BeginBatch();
    void EndBatch();
    bool InBatch() const noexcept { return batchDepth_ > 0; }

    // Writes the text byte for byte; throws Failure("Cannot create file <path>")
    // or Failure("Stream write error"). An existing file is replaced only once
    // the new content is completely written.
    void SaveText(const std::string& path) const;

    // --- for views and searches ---
    std::uint64_t size() const noexcept;
    // Hands the bytes of [begin, end) to `take` in order, in pieces, until it
    // returns false; false then.
    bool ForEachBytes(TextOffset begin, TextOffset end, const std::function<bool(std::string_view)>& take) const;
    // The `length` bytes from `begin` (clamped to the text).
    std::string TextRange(TextOffset begin, std::uint64_t length) const;
    // The byte at `offset`; 0 past the end.
    char byteAt(TextOffset offset) const;
    // The first offset at or after `from` where `needle` occurs, ASCII letters
    // compared without case. Element runs that cannot hold it are looked at
    // only where a match could reach into them from outside; the others are
    // written again, on every core.
    std::optional<TextOffset> FindIgnoringAsciiCase(std::string_view needle, TextOffset from) const;
    // The same for a match that begins before `limit`, on this thread; safe on
    // several threads at once, for parts of one search.
    std::optional<TextOffset> FindIgnoringAsciiCase(std::string_view needle, TextOffset from, TextOffset limit) const;
    // What the line index keeps, for measurements.
    std::size_t lineIndexCheckpoints() const noexcept;
    // Bytes kept as element runs rather than as bytes, for measurements.
    std::uint64_t runBytes() const noexcept;
    // Pieces: the substrings between CR LF pairs (the empty text has one).
    std::size_t pieceCount() const noexcept;
    // Offset of the first byte of piece i (i < pieceCount()).
    TextOffset lineStart(LineNumber i) const noexcept;
    // Length of piece i without its CR LF; 0 for a piece that does not exist.
    std::uint64_t lineLength(LineNumber i) const noexcept;
    // The whole of piece i without its CR LF; empty for a piece that does not
    // exist. Valid until the next change or the next look at a line's text.
    std::string_view lineText(LineNumber i) const;
    // The piece that holds `offset` (an offset inside a CR LF belongs to the
    // piece before it; offsets past the end to the last piece).
    LineNumber lineOfOffset(TextOffset offset) const noexcept;
    // The length of the longest piece.
    std::uint64_t longestLineLength() const noexcept;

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
    struct Segment;
    // Where piece i lies: its segment and its piece within.
    struct Place {
        std::size_t segment;
        std::uint64_t piece;
    };

    Place placeOfPiece(LineNumber i) const noexcept;
    std::size_t segmentAt(TextOffset offset) const noexcept;
    bool endsInPair() const;
    // The last segment as text kept as bytes, a new one if it is a run.
    LiteralText& literalTail();
    // Segments from `first` on were replaced: their starts are counted again.
    void recount(std::size_t first);
    void splitRun(std::size_t segment, std::uint32_t line, const std::string_view* replacement);
    std::string_view runLine(const ElementRun& run, std::uint32_t line) const;
    void forgetWrittenLines() const;
    void requestScroll(TextOffset offset);
    void textChanged();
    void selectionChanged();
    TextOffset clampOffset(TextOffset v) const noexcept;

    LineIndex::Spacing spacing_;
    std::vector<Segment> segments_;
    std::vector<std::uint64_t> offsets_;  // of each segment's first byte
    std::vector<std::uint64_t> pieces_;   // of each segment's first piece (the CR LFs before it)
    LiteralText* warmed_ = nullptr;       // the segment whose pages are warmed, if any
    // Blocks of run lines written lately, for views that look at lines one by one.
    struct WrittenBlock {
        const ElementRun* run = nullptr;
        std::uint32_t block = 0;
        std::string bytes;
    };
    mutable std::array<WrittenBlock, 8> written_;
    mutable std::size_t nextWritten_ = 0;
    TextOffset anchor_ = 0;
    TextOffset caret_ = 0;
    int batchDepth_ = 0;
    ScrollRequest scroll_;
    ReportObserver* observer_ = nullptr;
};

}  // namespace brantel
