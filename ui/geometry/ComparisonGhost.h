#pragma once

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/FileStamp.h"
#include "compare/RecordChanges.h"
#include "geometry/GhostSelection.h"

namespace brantel {

// The geometry window's ghost of the shown record: while a comparison of the
// loaded file is open, the other file's version of the record, with what
// changed, as lines to draw over it. Both versions are read again from their
// files on a thread of its own, so the window never waits for them.
class ComparisonGhost : public QObject {
    Q_OBJECT

public:
    enum class State : std::uint8_t {
        None,        // no comparison of the loaded file, or no record shown
        Waiting,     // the comparison has not reached the record yet
        Reading,
        Shown,       // lines() holds the ghost
        Unchanged,
        NotListed,   // past the comparison list's limit: changed or not, unknown
        Added,       // the other file has no version of it
        CannotRead,  // a file is gone or changed since
    };

    explicit ComparisonGhost(QObject* parent = nullptr);
    // Waits for a read under way, at most one record's.
    ~ComparisonGhost() override;

    // nullptr: none open. Called again whenever the findings change.
    void setFindings(const ComparisonFindings* findings);
    // The record shown from the loaded file (`index` 0: none).
    void follow(const std::string& path, const std::optional<FileStamp>& stamp, std::int32_t index,
                std::uint64_t offset);

    // A comparison of the file shown, as it was loaded, is open.
    bool available() const noexcept {
        return findings_ != nullptr && findings_->loadedPath() == path_ && findings_->loadedStamp() == stamp_;
    }
    State state() const noexcept { return state_; }
    // Set while Shown.
    std::shared_ptr<const geometry::GhostLines> lines() const { return lines_; }
    std::int32_t otherIndex() const noexcept { return changes_ ? changes_->beforeIndex : 0; }
    std::size_t changedCount() const noexcept { return changedCount_; }
    std::size_t removedCount() const noexcept { return removedCount_; }

signals:
    // state() or lines() are new.
    void changed();

private:
    struct Request {
        std::uint64_t generation = 0;
        std::string loadedPath, otherPath;
        FileStamp loadedStamp, otherStamp;
        std::shared_ptr<const RecordChanges> changes;
    };
    struct Result {
        bool read = false;
        std::shared_ptr<const geometry::GhostLines> lines;
        std::size_t changed = 0, removed = 0;
    };

    void update();
    void setState(State state);
    void work();
    static Result build(const Request& request);
    void take(std::uint64_t generation, Result result);

    const ComparisonFindings* findings_ = nullptr;
    std::string path_;
    std::optional<FileStamp> stamp_;
    std::int32_t index_ = 0;
    std::uint64_t offset_ = 0;
    std::shared_ptr<const RecordChanges> changes_;  // of the request under way or shown
    State state_ = State::None;
    bool offered_ = false;  // available() when changed() was last emitted
    std::shared_ptr<const geometry::GhostLines> lines_;
    std::size_t changedCount_ = 0, removedCount_ = 0;

    // The worker: one request waiting at most (a newer one replaces it).
    std::uint64_t generation_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace brantel
