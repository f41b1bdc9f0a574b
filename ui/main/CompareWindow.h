#pragma once

#include <array>
#include <memory>
#include <unordered_map>
#include <optional>
#include <string>

#include "base/FileStamp.h"
#include "compare/FindingPlace.h"
#include "compare/RecordChanges.h"
#include "ui/common/BackgroundJob.h"
#include "ui/main/FindingsWindow.h"

namespace brantel {

class FindingModel;

// One row of the comparison's list: a record removed, added or moved, one
// item of a changed record, or a note. Its texts are made in both languages
// while the records are at hand, so that a language switch needs no re-read.
struct FindingRow {
    enum class Kind : std::uint8_t { Removed, Added, Moved, Changed, Note };
    Kind kind = Kind::Note;
    std::string name;                       // quoted, UTF-8; empty for a note
    std::int32_t before = 0, after = 0;     // record index in each file, 0: none
    std::array<std::string, 2> what;        // German, English; UTF-8
    std::string line;                       // as the command line writes it
    std::optional<FindingPlace> place;      // in the loaded file
    std::uint64_t notListed = 0;            // > 0: the summary row
    // On the first row of a record with changes (or added): for the geometry window.
    std::shared_ptr<const RecordChanges> changes;
};

// The findings of comparing another collision file (as the old one) with the
// loaded file (as the new one), as a table beside the main window, filled
// while the comparison runs on a thread of its own. Choosing a finding that
// lies in the loaded file reports its place. While it is open, the changes
// of the records listed are there for the geometry window to read.
class CompareWindow final : public FindingsWindow, public ComparisonFindings {
    Q_OBJECT

public:
    CompareWindow(UserDialogs& dialogs, QWidget* owner);
    ~CompareWindow() override;

    // Compares `otherPath` with `loadedPath`, ending any comparison still
    // running. `loaded` is the loaded file as the report shows it.
    void start(const std::string& otherPath, const std::string& loadedPath, const std::optional<FileStamp>& loaded);
    const std::string& loadedPath() const noexcept override { return loadedPath_; }

    // --- ComparisonFindings ---
    const std::string& otherPath() const noexcept override { return otherPath_; }
    const std::optional<FileStamp>& otherStamp() const noexcept override { return other_; }
    const std::optional<FileStamp>& loadedStamp() const noexcept override { return loaded_; }
    std::shared_ptr<const RecordChanges> changesFor(std::int32_t loadedIndex) const override;
    bool comparisonComplete() const override { return workComplete(); }
    bool everyFindingListed() const override;
    // Started and not closed since: its findings stand for the loaded file.
    bool offersFindings() const noexcept { return offering_; }

    // A list holds at most this many rows; the findings past them are counted.
    static constexpr std::size_t kMaxListed = 100000;

signals:
    void placeActivated(const brantel::FindingPlace& place);
    // A file could not be read; the English message of the error box.
    void failed(const QString& message);
    // The findings grew, were cleared by a new start, or are withdrawn (closed).
    void findingsChanged();

protected:
    QString title(int language) const override;
    void rowChosen(std::size_t row) override;
    bool takeResults() override;
    void cancelWork() override { job_.cancel(); }
    Msg runningText() const override { return Msg::ListComparing; }
    Msg emptyText() const override { return Msg::CompareNoDifferences; }
    void closeEvent(QCloseEvent* event) override;

private:
    CompareWindow(FindingModel* model, UserDialogs& dialogs, QWidget* owner);

    FindingModel* model_;
    BackgroundJob<FindingRow> job_;
    std::string otherPath_;
    std::string loadedPath_;
    std::optional<FileStamp> loaded_;
    std::optional<FileStamp> other_;
    bool offering_ = false;
};

}  // namespace brantel
