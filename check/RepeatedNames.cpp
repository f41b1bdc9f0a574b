/*
 * Finds the first record that had a given name, with a hash table that holds a 32-bit tag and a
 * record index instead of the name. An equal tag is only a hint: the earlier name is read back
 * from the file, at the offset kept for its record, and compared. The file is therefore mapped
 * only once two tags meet.
 */
#include "check/RepeatedNames.h"

#include <algorithm>

#include "base/MappedFile.h"

namespace brantel {

RepeatedNames::RepeatedNames(std::string path) : path_(std::move(path)) {}

RepeatedNames::~RepeatedNames() = default;

const MappedFile& RepeatedNames::file() {
    if (!mapped_) mapped_ = std::make_unique<MappedFile>(path_);
    return *mapped_;
}

std::uint32_t RepeatedNames::TagOf(std::string_view name) noexcept {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // The high half of a product: every bit of the hash reaches the low bits
    // the table starts its search at.
    return static_cast<std::uint32_t>((hash * 0x9E3779B97F4A7C15ull) >> 32);
}

std::int32_t RepeatedNames::firstWithName(const RecordStart& record) {
    // Repeated names get an offset too, so the vector stays indexed by record number.
    if (recordOffsets_.size() < static_cast<std::size_t>(record.index)) {
        recordOffsets_.resize(static_cast<std::size_t>(record.index));
    }
    recordOffsets_[static_cast<std::size_t>(record.index - 1)] = record.offset;

    const std::string_view name = record.header.nameText();
    // At most half the slots are ever filled, so every search below ends at an empty one. Sizes
    // are 64 and its doublings, which the masks rely on: the 33rd name makes 33 * 2 = 66 > 64 and
    // the table grows to 128.
    if ((count_ + 1) * 2 > slots_.size()) {
        std::vector<NameSlot> old(std::max<std::size_t>(64, slots_.size() * 2));
        old.swap(slots_);
        // Entries move by their stored tag alone, without reading the file again.
        for (const NameSlot& moved : old) {
            if (moved.record == 0) continue;
            std::size_t i = moved.tag & (slots_.size() - 1);
            while (slots_[i].record != 0) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = moved;
        }
    }
    const std::uint32_t tag = TagOf(name);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = tag & mask;
    for (; slots_[i].record != 0; i = (i + 1) & mask) {
        if (slots_[i].tag != tag) continue;
        const std::int32_t earlier = slots_[i].record;
        unsigned char bytes[kNameFieldSize];
        if (!file().copy(recordOffsets_[static_cast<std::size_t>(earlier - 1)] + header_field::kName, kNameFieldSize,
                         bytes)) {
            continue;  // the file changed: count the name as new
        }
        char field[kNameFieldSize];
        for (std::size_t k = 0; k < kNameFieldSize; ++k) field[k] = static_cast<char>(bytes[k]);
        const std::string_view stored(field, kNameFieldSize);
        // The stored name ends at its first NUL; in a field without one, find returns npos and the
        // whole field counts.
        if (stored.substr(0, stored.find('\0')) == name) return earlier;
    }
    // The search stopped at the first free slot on this tag's path, which is where a later search
    // for the same name will pass.
    slots_[i] = {tag, record.index};
    ++count_;
    return 0;
}

}  // namespace brantel
