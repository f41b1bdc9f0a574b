/*
 * Records line lengths as they arrive and makes the text from the file's elements on demand.
 * addLine fills the lengths and the block starts, lineStart and lineAt turn these into positions,
 * and write sizes its output from them before it reads anything. The recorded lengths have the
 * last word over the text made later, so positions already given out stay true.
 */
#include "report/ElementRun.h"

#include <algorithm>
#include <cstring>

#include "report/ElementLine.h"
#include "report/ReportEntry.h"

namespace brantel {
namespace {

static_assert(ElementRun::kMaxLineLength >= kMaxElementLineLength, "every element line fits a run");

// Elements read again at a time when many lines are written.
constexpr std::uint32_t kReadElements = 1024;

}  // namespace

ElementRun::ElementRun(std::shared_ptr<const ElementBytes> bytes, Section section, char separator, int language,
                       std::uint32_t firstIndex, std::uint64_t fileOffset)
    : bytes_(std::move(bytes)),
      section_(section),
      separator_(separator),
      language_(language),
      firstIndex_(firstIndex),
      fileOffset_(fileOffset) {}

// Both tests matter: a run of 20 lines from index 100 accepts index 120, and only if its bytes
// also lie 20 elements on. Otherwise the one base offset could not find every element.
bool ElementRun::continuedBy(const ElementSlice& slice) const noexcept {
    return slice.section == section_ && slice.firstIndex == firstIndex_ + lineCount() &&
           slice.offset == fileOffset_ + std::uint64_t{lineCount()} * ElementSize(section_);
}

bool ElementRun::addLine(std::size_t length, bool errorLine) {
    // Tested before anything changes, so a refusal leaves the run as it was. The count limit keeps
    // lineCount's narrowing exact.
    if (length > kMaxLineLength || lengths_.size() >= UINT32_MAX) return false;
    errorLines_ = errorLines_ || errorLine;
    // Must precede the two updates below: at 0, 64, 128 lines, size_ is still the start of the
    // line being added.
    if (lengths_.size() % kBlockLines == 0) blockStarts_.push_back(size_);
    lengths_.push_back(static_cast<std::uint8_t>(length));
    size_ += length + 2;
    longest_ = std::max<std::uint64_t>(longest_, length);
    return true;
}

void ElementRun::shrink() {
    lengths_.shrink_to_fit();
    blockStarts_.shrink_to_fit();
}

std::uint64_t ElementRun::lineStart(std::uint32_t line) const noexcept {
    std::uint64_t start = blockStarts_[line / kBlockLines];
    for (std::uint32_t i = line - line % kBlockLines; i < line; ++i) start += lengths_[i] + 2u;
    return start;
}

// Needs at least one line. The first block starts at 0, so the search then always finds a block to
// step back to.
std::uint32_t ElementRun::lineAt(std::uint64_t offset) const noexcept {
    const auto after = std::upper_bound(blockStarts_.begin(), blockStarts_.end(), offset);
    const auto block = static_cast<std::uint32_t>(after - blockStarts_.begin()) - 1;
    std::uint64_t start = blockStarts_[block];
    const std::uint32_t last = lineCount() - 1;
    std::uint32_t line = block * kBlockLines;
    for (; line < last; ++line) {
        const std::uint64_t next = start + lengths_[line] + 2u;
        if (offset < next) break;
        start = next;
    }
    return line;
}

void ElementRun::write(std::uint32_t first, std::uint32_t last, std::string& out) const {
    const std::size_t elementSize = ElementSize(section_);
    const std::uint64_t from = lineStart(first);
    // One past the last line has no start to look up: with 64 lines, lineStart(64) would read a
    // second block that was never made.
    const std::uint64_t to = last == lineCount() ? size_ : lineStart(last);
    std::size_t at = out.size();
    out.resize(at + (to - from));
    std::vector<unsigned char> elements;
    // Lines are formatted here first, since a changed element may give one longer than its place
    // in the output.
    char line[kEntryCapacity];
    while (first < last) {
        const std::uint32_t count = std::min(last - first, kReadElements);
        elements.resize(std::size_t{count} * elementSize);
        // A failed read turns the whole batch, up to 1024 lines, into question marks; later
        // batches are still tried.
        const bool read = bytes_->read(fileOffset_ + std::uint64_t{first} * elementSize, elements);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t length = lengths_[first + i];
            char* const place = out.data() + at;
            if (read && WriteElementLine(line, section_, elements.data() + i * elementSize, firstIndex_ + first + i,
                                         separator_, language_) == length) {
                std::memcpy(place, line, length);
            } else {
                std::memset(place, '?', length);
            }
            place[length] = '\r';
            place[length + 1] = '\n';
            at += length + 2;
        }
        first += count;
    }
}

ElementRun ElementRun::part(std::uint32_t first, std::uint32_t last) const {
    ElementRun run(bytes_, section_, separator_, language_, firstIndex_ + first,
                   fileOffset_ + std::uint64_t{first} * ElementSize(section_));
    run.lengths_.reserve(last - first);
    for (std::uint32_t i = first; i < last; ++i) run.addLine(lengths_[i]);
    run.errorLines_ = errorLines_;  // perhaps not in the part: it may only hold more bytes
    return run;
}

std::bitset<256> ElementRun::possibleBytes() const {
    std::bitset<256> bytes = ElementLineBytes(section_, separator_);
    if (errorLines_) {
        for (const char c : ElementErrorLine(section_, language_)) bytes.set(static_cast<unsigned char>(c));
    }
    return bytes;
}

}  // namespace brantel
