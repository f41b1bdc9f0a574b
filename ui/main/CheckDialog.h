#pragma once

#include <optional>
#include <string>

#include "base/FileStamp.h"
#include "check/Problem.h"
#include "ui/common/BackgroundJob.h"
#include "ui/main/FindingsWindow.h"

namespace brantel {

class ProblemModel;

// One row of the check's list: a problem, or the count of those not listed.
struct CheckRow {
    Problem problem;
    std::uint64_t notListed = 0;  // > 0: the summary row
};

// The problems of one file as a table beside the main window, filled while
// the check runs on a thread of its own. Choosing a problem asks for its
// place in the report.
class CheckDialog final : public FindingsWindow {
    Q_OBJECT

public:
    CheckDialog(UserDialogs& dialogs, QWidget* owner);
    ~CheckDialog() override;

    // Checks `path` from the start, ending any check still running. `loaded`
    // is the file as the report shows it: when the file is not that one by the
    // end, the list says so.
    void start(const std::string& path, const std::optional<FileStamp>& loaded);
    const std::string& path() const noexcept { return path_; }

    // A list holds at most this many problems; the rest are counted.
    static constexpr std::size_t kMaxListed = 100000;

signals:
    void problemChosen(const brantel::Problem& problem);

protected:
    QString title(int language) const override;
    void rowChosen(std::size_t row) override;
    bool takeResults() override;
    void cancelWork() override { job_.cancel(); }
    Msg runningText() const override { return Msg::ListChecking; }
    Msg emptyText() const override { return Msg::MsgNoProblems; }

private:
    CheckDialog(ProblemModel* model, UserDialogs& dialogs, QWidget* owner);

    ProblemModel* model_;
    BackgroundJob<CheckRow> job_;
    std::string path_;
    std::optional<FileStamp> loaded_;
};

}  // namespace brantel
