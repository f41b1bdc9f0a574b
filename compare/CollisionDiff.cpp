#include "compare/CollisionDiff.h"

#include <utility>

#include "base/Failure.h"
#include "compare/PendingRecords.h"

namespace brantel {
namespace {

// One file's side of the walk: a cursor over its records, and the records read
// ahead of the cursor or passed over by it that are not yet settled.
class Side {
public:
    explicit Side(const std::string& path) : scanner_(path), data_(path) {}

    // The record under the cursor, past those already settled; nullptr at the end.
    const RecordEntry* current() {
        for (;;) {
            if (cursor_ > pending_.last() && !readOne()) return nullptr;
            if (const RecordEntry* entry = pending_.at(cursor_)) return entry;
            ++cursor_;
            pending_.trimBefore(cursor_);
        }
    }
    std::int32_t cursor() const noexcept { return cursor_; }

    // The k-th (from 0) unsettled record of this name read so far.
    const RecordEntry* known(const std::string& name, std::size_t k = 0) const { return pending_.withName(name, k); }
    // The same, reading ahead until it turns up or the records end.
    const RecordEntry* find(const std::string& name, std::size_t k = 0) {
        if (const RecordEntry* entry = known(name, k)) return entry;
        std::size_t seen = pending_.countBefore(name, pending_.last() + 1);
        while (readOne()) {
            const RecordEntry* entry = pending_.at(pending_.last());
            if (entry->name == name && seen++ == k) return entry;
        }
        return nullptr;
    }
    // Unsettled records of this name the cursor has passed over.
    std::size_t passed(const std::string& name) const { return pending_.countBefore(name, cursor_); }

    // The record is settled: paired, added or removed.
    RecordEntry take(const RecordEntry& entry) {
        RecordEntry taken = entry;
        pending_.settle(taken.index);
        if (taken.index == cursor_) ++cursor_;
        pending_.trimBefore(cursor_);
        return taken;
    }
    // The cursor moves on; the record waits for its partner.
    void pass() noexcept { ++cursor_; }

    FileReader& data() noexcept { return data_; }
    const std::string& path() const noexcept { return scanner_.path(); }
    const TrailingBytes& trailing() const noexcept { return scanner_.trailing(); }

private:
    bool readOne() {
        if (ended_) return false;
        std::optional<RecordEntry> entry = scanner_.next();
        if (!entry) {
            ended_ = true;
            return false;
        }
        pending_.add(std::move(*entry));
        return true;
    }

    RecordScanner scanner_;
    FileReader data_;  // whole records, apart from the scanner's headers
    PendingRecords pending_;
    std::int32_t cursor_ = 1;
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
