#include "CollisionDiff.h"

#include <map>
#include <set>
#include <utility>

#include "Failure.h"

namespace brantel {
namespace {

// One file's side of the walk: a cursor over its records, and the records read
// ahead of the cursor or passed over by it that are not yet paired.
class Side {
public:
    explicit Side(const std::string& path) : scanner_(path), data_(path) {}

    // The record under the cursor, past those already paired; nullptr at the end.
    const RecordEntry* current() {
        for (;;) {
            if (cursor_ > read_ && !readOne()) return nullptr;
            const auto it = live_.find(cursor_);
            if (it != live_.end()) return &it->second;
            ++cursor_;
        }
    }
    std::int32_t cursor() const noexcept { return cursor_; }

    // The k-th (from 0) unpaired record of this name read so far.
    const RecordEntry* known(const std::string& name, std::size_t k = 0) const {
        for (auto it = byName_.lower_bound({name, 0}); it != byName_.end() && it->first == name; ++it, --k) {
            if (k == 0) return &live_.at(it->second);
        }
        return nullptr;
    }
    // The same, reading ahead until it turns up or the records end.
    const RecordEntry* find(const std::string& name, std::size_t k = 0) {
        if (const RecordEntry* entry = known(name, k)) return entry;
        std::size_t seen = countKnown(name, read_ + 1);
        while (readOne()) {
            if (live_.at(read_).name == name && seen++ == k) return &live_.at(read_);
        }
        return nullptr;
    }
    // Unpaired records of this name the cursor has passed over.
    std::size_t passed(const std::string& name) const { return countKnown(name, cursor_); }

    // The record is settled: paired, added or removed.
    RecordEntry take(const RecordEntry& entry) {
        RecordEntry taken = entry;
        byName_.erase({taken.name, taken.index});
        live_.erase(taken.index);
        if (taken.index == cursor_) ++cursor_;
        return taken;
    }
    // The cursor moves on; the record waits for its partner.
    void pass() noexcept { ++cursor_; }

    FileReader& data() noexcept { return data_; }
    const std::string& path() const noexcept { return scanner_.path(); }
    const TrailingBytes& trailing() const noexcept { return scanner_.trailing(); }

private:
    // Unpaired records of this name read so far, below index `before`.
    std::size_t countKnown(const std::string& name, std::int32_t before) const {
        std::size_t n = 0;
        for (auto it = byName_.lower_bound({name, 0}); it != byName_.end() && it->first == name; ++it) {
            if (it->second < before) ++n;
        }
        return n;
    }

    bool readOne() {
        if (ended_) return false;
        std::optional<RecordEntry> entry = scanner_.next();
        if (!entry) {
            ended_ = true;
            return false;
        }
        read_ = entry->index;
        byName_.insert({entry->name, entry->index});
        live_.emplace(entry->index, std::move(*entry));
        return true;
    }

    RecordScanner scanner_;
    FileReader data_;  // whole records, apart from the scanner's headers
    std::map<std::int32_t, RecordEntry> live_;
    std::set<std::pair<std::string, std::int32_t>> byName_;
    std::int32_t cursor_ = 1;
    std::int32_t read_ = 0;
    bool ended_ = false;
};

class Walk {
public:
    Walk(const std::string& beforePath, const std::string& afterPath, DiffSink& sink)
        : before_(beforePath), after_(afterPath), sink_(sink) {}

    DiffResult run() {
        sink_.filesOpened();
        while (step()) {
        }
        noteTrailingBytes();
        return result_;
    }

private:
    // Settles one record or passes one; false when both files are done.
    bool step() {
        const RecordEntry* o = before_.current();
        const RecordEntry* n = after_.current();
        if (!o && !n) return false;
        if (n) {
            const RecordEntry* passed = before_.known(n->name);
            if (passed && passed->index < before_.cursor()) return pair(*passed, *n, true);
        }
        if (o && n && o->name == n->name) return pair(*o, *n, false);
        if (!n) return removed(*o);
        if (!o) return added(*n);
        // Old records of this name passed over come first: each has its partner ahead.
        const RecordEntry* oPartner = after_.find(o->name, before_.passed(o->name));
        if (!oPartner) return removed(*o);
        const RecordEntry* nPartner = before_.find(n->name);
        if (!nPartner) return added(*n);
        if (nPartner->index - o->index > oPartner->index - n->index) return pair(*nPartner, *n, true);
        before_.pass();
        return true;
    }

    bool pair(const RecordEntry& o, const RecordEntry& n, bool moved) {
        if (!ReadRecord(before_.data(), o, oldData_) || !ReadRecord(after_.data(), n, newData_)) {
            throw Failure("Stream read error");  // the file changed under the walk
        }
        before_.take(o);
        after_.take(n);
        CompareRecords(oldData_, newData_, diff_);
        if (moved || diff_.any()) {
            result_.differ = true;
            sink_.changed(oldData_, newData_, moved, diff_);
        }
        return true;
    }
    bool removed(const RecordEntry& o) {
        result_.differ = true;
        sink_.removed(before_.take(o));
        return true;
    }
    bool added(const RecordEntry& n) {
        result_.differ = true;
        sink_.added(after_.take(n));
        return true;
    }

    void noteTrailingBytes() {
        const TrailingBytes& a = before_.trailing();
        const TrailingBytes& b = after_.trailing();
        if (a.length == 0 && b.length == 0) return;
        FileReader x(before_.path()), y(after_.path());
        if (!SameBytes(x, a, y, b)) sink_.trailingBytesDiffer(a, b);
    }

    Side before_, after_;
    DiffSink& sink_;
    RecordData oldData_, newData_;
    RecordDiff diff_;
    DiffResult result_;
};

}  // namespace

DiffResult CompareCollisionFiles(const std::string& beforePath, const std::string& afterPath, DiffSink& sink) {
    return Walk(beforePath, afterPath, sink).run();
}

}  // namespace brantel
