#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "format/CollisionFormat.h"
#include "report/NumberText.h"

namespace brantel {

// A float of an entry could not be printed (a signalling not-a-number).
struct BadFloat {};

// The longest entry, a box line, stays well below this.
inline constexpr std::size_t kEntryCapacity = 512;

// A short text kept in a buffer of fixed size, so that an entry takes it as
// one move of kRoom bytes rather than a copy of a length known only at run
// time (a small record's labels cost more as calls than as bytes).
class PaddedText {
public:
    static constexpr std::size_t kRoom = 16;

    PaddedText() noexcept = default;
    explicit PaddedText(std::string_view text) noexcept : text_(text) {
        if (text.size() <= kRoom) std::memcpy(bytes_.data(), text.data(), text.size());
    }

private:
    friend class ReportEntry;
    std::array<char, kRoom> bytes_{};
    std::string_view text_;
};

// Assembles one report entry, which may span several lines, at a caller's
// room of kEntryCapacity bytes: no allocation per line. It holds no bytes
// itself: while an entry could point into its own buffer, its end was kept in
// memory across every call it made (a sixth of a small record's time).
class ReportEntry {
public:
    explicit ReportEntry(char* room) noexcept : start_(room), end_(room) {}
    ReportEntry(const ReportEntry&) = delete;
    ReportEntry& operator=(const ReportEntry&) = delete;

    ReportEntry& text(std::string_view s) noexcept {
        std::memcpy(end_, s.data(), s.size());
        end_ += s.size();
        return *this;
    }
    // Moves kRoom bytes, so the entry must have that many free past its text.
    ReportEntry& text(const PaddedText& padded) noexcept {
        if (padded.text_.size() > PaddedText::kRoom) return text(padded.text_);
        std::memcpy(end_, padded.bytes_.data(), PaddedText::kRoom);
        end_ += padded.text_.size();
        return *this;
    }
    // The first `length` bytes of a fixed-size field: the whole field is
    // moved at once, which costs less than a copy of a length known only now.
    template <std::size_t N>
    ReportEntry& fieldText(const std::array<char, N>& field, std::size_t length) noexcept {
        std::memcpy(end_, field.data(), N);
        end_ += length;
        return *this;
    }
    ReportEntry& unsignedText(std::uint64_t v) noexcept {
        end_ = FormatUnsigned(end_, v);
        return *this;
    }
    ReportEntry& signedText(std::int64_t v) noexcept {
        end_ = FormatSigned(end_, v);
        return *this;
    }
    ReportEntry& indexText(std::uint32_t v) noexcept {
        end_ = FormatIndex(end_, v);
        return *this;
    }
    ReportEntry& hexByte(std::uint8_t v) noexcept {
        end_ = FormatHexByte(end_, v);
        return *this;
    }
    // Throws BadFloat for a signalling not-a-number.
    ReportEntry& floatText(FloatBits bits, char separator) {
        if (!tryFloatText(bits, separator)) throw BadFloat{};
        return *this;
    }
    // False, with the entry as it was, for a signalling not-a-number.
    bool tryFloatText(FloatBits bits, char separator) noexcept {
        char* next = FormatFloatBits(end_, bits, separator);
        if (!next) return false;
        end_ = next;
        return true;
    }
    ReportEntry& vec3(const Vec3Bits& v, char separator);
    std::size_t size() const noexcept { return static_cast<std::size_t>(end_ - start_); }
    // Drops what follows the first `length` bytes.
    void cutTo(std::size_t length) noexcept { end_ = start_ + length; }
    std::string_view view() const noexcept { return {start_, static_cast<std::size_t>(end_ - start_)}; }

private:
    char* start_;
    char* end_;
};

// Counts the bytes a ReportEntry would be given, writing none: a line kept by
// reference needs only its length until it is shown.
class EntryLength {
public:
    EntryLength& text(std::string_view s) noexcept {
        length_ += s.size();
        return *this;
    }
    EntryLength& unsignedText(std::uint64_t v) noexcept {
        length_ += UnsignedTextLength(v);
        return *this;
    }
    EntryLength& indexText(std::uint32_t v) noexcept {
        length_ += IndexTextLength(v);
        return *this;
    }
    // Throws BadFloat for a signalling not-a-number, as ReportEntry does.
    EntryLength& floatText(FloatBits bits, char /*separator*/) {
        const std::size_t length = FloatTextLength(bits);
        if (length == 0) throw BadFloat{};
        length_ += length;
        return *this;
    }
    EntryLength& vec3(const Vec3Bits& v, char separator);
    std::size_t size() const noexcept { return length_; }

private:
    std::size_t length_ = 0;
};

// A vector's three floats, as every line shows them.
template <class Entry>
Entry& Vec3Text(Entry& entry, const Vec3Bits& v, char separator) {
    return entry.floatText(v.x, separator).text("; ").floatText(v.y, separator).text("; ").floatText(v.z, separator);
}
inline ReportEntry& ReportEntry::vec3(const Vec3Bits& v, char separator) { return Vec3Text(*this, v, separator); }
inline EntryLength& EntryLength::vec3(const Vec3Bits& v, char separator) { return Vec3Text(*this, v, separator); }

namespace detail {
struct EntryBytes {
    char bytes[kEntryCapacity];
};
}  // namespace detail

// A ReportEntry with room of its own, for an entry made apart from any lines.
class OwnedEntry : private detail::EntryBytes, public ReportEntry {
public:
    OwnedEntry() noexcept : ReportEntry(bytes) {}
};

}  // namespace brantel
