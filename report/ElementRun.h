#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "format/CollisionDecoder.h"

namespace brantel {

// Where a run's element bytes are read again: the loaded file as it was.
class ElementBytes {
public:
    virtual ~ElementBytes() = default;
    // Fills `out` with the file's bytes at `offset`; false when they cannot all be had.
    virtual bool read(std::uint64_t offset, std::span<unsigned char> out) const noexcept = 0;
};

// Consecutive element lines of one section, kept as where their elements lie
// in the file and how long each line is, instead of their bytes, which are
// written again (by WriteElementLine) when asked for. A report of hundreds of
// megabytes of element lines then holds about a byte per line, and a load
// writes nothing it does not show.
class ElementRun {
public:
    // Lines per block: a line's start is found from its block's start by
    // adding at most this many lengths.
    static constexpr std::uint32_t kBlockLines = 64;
    // Longer lines (none of the element kinds makes one) cannot be kept.
    static constexpr std::size_t kMaxLineLength = 255;

    ElementRun(std::shared_ptr<const ElementBytes> bytes, Section section, char separator, int language,
               std::uint32_t firstIndex, std::uint64_t fileOffset);

    // Whether `slice`'s elements come right after this run's, in the same section.
    bool continuedBy(const ElementSlice& slice) const noexcept;
    // Appends the next element's line, `length` bytes without its CR LF, or
    // its error line; false, with nothing appended, for a line too long to keep.
    bool addLine(std::size_t length, bool errorLine = false);
    // Gives back what growing left unused, once no more lines come.
    void shrink();

    Section section() const noexcept { return section_; }
    std::uint32_t lineCount() const noexcept { return static_cast<std::uint32_t>(lengths_.size()); }
    // Bytes, each line's CR LF included.
    std::uint64_t size() const noexcept { return size_; }
    std::uint64_t longest() const noexcept { return longest_; }
    std::size_t blockCount() const noexcept { return blockStarts_.size(); }
    // Offsets count from the run's first byte.
    std::uint64_t lineStart(std::uint32_t line) const noexcept;
    std::uint32_t lineLength(std::uint32_t line) const noexcept { return lengths_[line]; }
    // The line that holds `offset` (its CR LF belongs to it; past the end, the last line).
    std::uint32_t lineAt(std::uint64_t offset) const noexcept;

    // Appends lines [first, last) with their CR LFs to `out`. A line whose
    // element cannot be read again, or no longer gives a line of its length,
    // is written as that many '?': the lines keep their places either way.
    void write(std::uint32_t first, std::uint32_t last, std::string& out) const;
    // Lines [first, last) as a run of their own.
    ElementRun part(std::uint32_t first, std::uint32_t last) const;
    // Every byte the lines may hold.
    std::bitset<256> possibleBytes() const;

private:
    std::shared_ptr<const ElementBytes> bytes_;
    Section section_;
    char separator_;
    int language_;
    std::uint32_t firstIndex_;
    std::uint64_t fileOffset_;
    std::vector<std::uint8_t> lengths_;       // each line's, without its CR LF
    std::vector<std::uint64_t> blockStarts_;  // of lines 0, kBlockLines, 2 * kBlockLines, ...
    std::uint64_t size_ = 0;
    std::uint64_t longest_ = 0;
    bool errorLines_ = false;  // some line is its element's error line
};

}  // namespace brantel
