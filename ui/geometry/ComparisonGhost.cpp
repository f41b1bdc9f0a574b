/*
 * Keeps the ghost in step with the shown record. follow() and setFindings() store their input and
 * call update(), which either settles on a state at once or leaves a request for the worker
 * thread. The worker reads both versions without holding the lock and queues its result back to
 * this object's thread, where take() accepts it if its generation is still the current one. The
 * mutex guards the waiting request, the stop flag and changes to the generation.
 */
#include "ui/geometry/ComparisonGhost.h"

#include <QMetaObject>

#include "geometry/RecordGeometry.h"

namespace brantel {
namespace {

std::size_t Total(const geometry::ElementLists& lists) {
    std::size_t n = 0;
    for (const auto& list : lists) n += list.size();
    return n;
}

}  // namespace

// thread_ is declared last, so the mutex, the condition variable and the flags exist before work()
// starts to use them.
ComparisonGhost::ComparisonGhost(QObject* parent) : QObject(parent), thread_([this] { work(); }) {}

ComparisonGhost::~ComparisonGhost() {
    {
        // Set under the lock, so that the worker cannot miss it between testing its condition and
        // going to sleep.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ComparisonGhost::setFindings(const ComparisonFindings* findings) {
    findings_ = findings;
    update();
}

void ComparisonGhost::follow(const std::string& path, const std::optional<FileStamp>& stamp, std::int32_t index,
                             std::uint64_t offset) {
    if (path == path_ && stamp == stamp_ && index == index_ && offset == offset_) return;
    path_ = path;
    stamp_ = stamp;
    index_ = index;
    offset_ = offset;
    // Forgets the old record's changes, so that update() cannot take the new record for one
    // already handled.
    changes_.reset();
    update();
}

void ComparisonGhost::update() {
    if (!available() || index_ <= 0 || !stamp_) {
        changes_.reset();
        setState(State::None);
        return;
    }
    std::shared_ptr<const RecordChanges> changes = findings_->changesFor(index_);
    // The same findings as before: what is shown or under way stands.
    if (changes && changes == changes_ && state_ != State::None) return;
    changes_ = changes;
    if (!changes || changes->afterOffset != offset_) {
        // The local pointer still tells the two cases apart below: set for a wrong offset, null
        // for a record without a finding.
        changes_.reset();
        // Listed at another offset: the comparison saw another load of the file.
        setState(changes                           ? State::None
                 : !findings_->comparisonComplete() ? State::Waiting
                 : findings_->everyFindingListed()  ? State::Unchanged
                                                    : State::NotListed);
        return;
    }
    if (changes->beforeIndex == 0) {
        setState(State::Added);
        return;
    }
    if (!findings_->otherStamp()) {
        setState(State::CannotRead);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        // The new number outdates a read under way, and a request not yet begun is overwritten:
        // stepping quickly through records reads the newest, not each one passed.
        pending_ = Request{++generation_, path_, findings_->otherPath(), *stamp_, *findings_->otherStamp(), changes};
    }
    wake_.notify_one();
    // Comes in time even after the wake-up: the answer is queued to this thread and cannot run
    // before update() returns.
    setState(State::Reading);
}

void ComparisonGhost::setState(State state) {
    // Findings arrive many times a second while the comparison runs.
    const bool offered = available();
    if (state == state_ && offered == offered_ && state != State::Shown && state != State::Reading) return;
    offered_ = offered;
    // Every new state but Shown takes the old lines down; a read under way is
    // answered, but its answer no longer taken.
    if (state != State::Reading) {
        const std::lock_guard lock(mutex_);
        // With request 5 under way, a change to None makes the generation 6, and take() drops
        // answer 5 when it arrives.
        if (state != State::Shown) ++generation_;
        pending_.reset();
    }
    if (state != State::Shown) {
        lines_.reset();
        changedCount_ = removedCount_ = 0;
    }
    state_ = state;
    emit changed();
}

void ComparisonGhost::work() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || pending_; });
            if (stop_) return;
            request = std::move(*pending_);
            // Moving out of an optional leaves it engaged; without the reset the worker would run
            // the emptied request again.
            pending_.reset();
        }
        Result result = build(request);
        // Queued to the window's thread; dropped with this object when it is gone first.
        QMetaObject::invokeMethod(
            this, [this, generation = request.generation, result = std::move(result)]() mutable {
                take(generation, std::move(result));
            },
            Qt::QueuedConnection);
    }
}

// Works on the request alone, so it needs no lock. If either version cannot be read, the result
// keeps read == false and take() reports CannotRead.
ComparisonGhost::Result ComparisonGhost::build(const Request& request) {
    const RecordChanges& c = *request.changes;
    geometry::RecordRead before =
        geometry::ReadRecordGeometry(request.otherPath, request.otherStamp, c.beforeOffset, c.beforeIndex);
    geometry::RecordRead after =
        geometry::ReadRecordGeometry(request.loadedPath, request.loadedStamp, c.afterOffset, c.afterIndex);
    Result result;
    if (before.status != geometry::ReadStatus::Read || after.status != geometry::ReadStatus::Read) return result;
    const geometry::GhostSelection selection = geometry::SelectGhost(c.changed, before.geometry, after.geometry);
    result.read = true;
    result.changed = Total(selection.changed);
    result.removed = Total(selection.removed);
    result.lines = std::make_shared<const geometry::GhostLines>(
        geometry::BuildGhostLines(selection, before.geometry, after.geometry));
    return result;
}

void ComparisonGhost::take(std::uint64_t generation, Result result) {
    {
        // The lock ends with this block because setState() takes the same mutex, which is not
        // recursive.
        const std::lock_guard lock(mutex_);
        if (generation != generation_) return;
    }
    if (!result.read) {
        setState(State::CannotRead);
        return;
    }
    lines_ = std::move(result.lines);
    changedCount_ = result.changed;
    removedCount_ = result.removed;
    setState(State::Shown);
}

}  // namespace brantel
