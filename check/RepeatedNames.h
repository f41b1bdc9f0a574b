#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/CollisionDecoder.h"

namespace brantel {

class MappedFile;

// Which earlier record a record's name was first given to, asked record by
// record in file order.
class EarlierNames {
public:
    // The first record with this record's name, or 0 when the name is new.
    virtual std::int32_t firstWithName(const RecordStart& record) = 0;

protected:
    ~EarlierNames() = default;
};

// The first record of each name, by hash: some 24 bytes a record. A hash
// seen before is confirmed against the name in the file, so the file at
// `path` must give the same bytes again (not a pipe).
class RepeatedNames final : public EarlierNames {
public:
    explicit RepeatedNames(std::string path);
    ~RepeatedNames();
    RepeatedNames(const RepeatedNames&) = delete;
    RepeatedNames& operator=(const RepeatedNames&) = delete;

    // Also remembers the record when its name is new. Records come in file
    // order, each once.
    std::int32_t firstWithName(const RecordStart& record) override;

    // The 32 bits of a name the table keeps; names alike in them are told
    // apart by the file.
    static std::uint32_t TagOf(std::string_view name) noexcept;

private:
    const MappedFile& file();

    std::string path_;
    std::unique_ptr<MappedFile> mapped_;
    // A 32-bit tag and the record index (0: empty).
    struct NameSlot {
        std::uint32_t tag = 0;
        std::int32_t record = 0;
    };
    std::vector<NameSlot> slots_;
    std::size_t count_ = 0;
    std::vector<std::uint64_t> recordOffsets_;  // by record index - 1
};

}  // namespace brantel
