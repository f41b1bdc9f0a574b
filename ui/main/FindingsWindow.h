#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QWidget>
#include <cstddef>
#include <optional>
#include <string>

#include "locale/MessageCatalogue.h"

#include "settings/Settings.h"
#include "ui/common/UserDialogs.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

namespace brantel {

// Rows whose texts follow the language of the moment (0 German, 1 English).
// Qt::UserRole gives the value a column sorts by.
class FindingsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setLanguage(int language);
    int language() const noexcept { return language_; }

    virtual std::size_t count() const = 0;
    // The row as the command line writes it, without a line end.
    virtual std::string line(std::size_t row) const = 0;

    int rowCount(const QModelIndex& parent = {}) const final;

private:
    int language_ = 0;
};

// A list of findings beside the main window: a filter box, a table sorted by
// any column, Copy and Save as text, the count of rows and, while the work
// that fills it runs, its progress. Enter or a double click jumps to a row,
// Esc closes.
class FindingsWindow : public QWidget {
    Q_OBJECT

public:
    // Takes `model` as its child.
    FindingsWindow(FindingsModel* model, UserDialogs& dialogs, QWidget* owner);

    void setLanguage(int language);
    // Where the window stands, for the settings; it opens centred on the main
    // window, so only the size is taken back.
    WindowPlacement placement() const;
    void applySize(const WindowPlacement& placement);
    // The selected rows as lines, in the order shown; a line end after each.
    QString selectedLines() const;
    bool isRunning() const noexcept { return running_; }

protected:
    // The window's title in `language`.
    virtual QString title(int language) const = 0;
    // A row of the model was chosen.
    virtual void rowChosen(std::size_t row) = 0;
    // Takes what the work has found since the last call; false once it has ended.
    virtual bool takeResults() = 0;
    // Stops the work that fills the list.
    virtual void cancelWork() = 0;
    // "Checking... %1 %" while running; what an empty finished list says.
    virtual Msg runningText() const = 0;
    virtual Msg emptyText() const = 0;

    // Moves what `job` has found to `model` in parts, for as long as a turn
    // of the event loop may take.
    template <typename Job, typename Model>
    static void takeForAWhile(Job& job, Model& model) {
        QElapsedTimer spent;
        spent.start();
        do {
            auto rows = job.take(kRowsPerPart);
            if (rows.empty()) return;
            model.append(std::move(rows));
        } while (spent.elapsed() < kTurnBudgetMs);
    }
    static constexpr std::size_t kRowsPerPart = 1000;
    static constexpr qint64 kTurnBudgetMs = 8;

    // Moves what `job` found to `model` while it runs; once it has ended, the
    // list is complete, or failed, or stale when `unchanged` says the files
    // changed meanwhile. Returns takeResults's answer.
    template <typename Job, typename Model, typename Unchanged>
    bool takeFrom(Job& job, Model& model, Unchanged unchanged) {
        if (!running_) return false;
        showProgress(job.done(), job.total());
        takeForAWhile(job, model);
        if (!job.finished()) return true;
        running_ = false;
        if (const auto failure = job.failure()) {
            state_ = State::Failed;
            failure_ = QString::fromLocal8Bit(failure->c_str());
        } else {
            state_ = unchanged() ? State::Complete : State::FileChanged;
        }
        return false;
    }
    bool workFailed() const noexcept { return state_ == State::Failed; }
    bool workComplete() const noexcept { return state_ == State::Complete; }
    const QString& failureText() const noexcept { return failure_; }

    // The work has begun: calls takeResults until it returns false.
    void workStarted();
    void showProgress(std::uint64_t done, std::uint64_t total);
    void updateStatus();
    int language() const noexcept { return model_.language(); }
    QTableView* table() const noexcept { return table_; }

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Closing stops the work.
    void closeEvent(QCloseEvent* event) override;

private:
    enum class State { Running, Complete, Cancelled, Failed, FileChanged };
    // A line after the count: progress, or how the work ended ("" for none).
    QString stateText(int language) const;

    void copySelection();
    void saveAsText();
    void poll();

    FindingsModel& model_;
    UserDialogs& dialogs_;
    FileDialogState saveState_;
    QLabel* filterLabel_;
    QLineEdit* filter_;
    QPushButton* copy_;
    QPushButton* save_;
    QTableView* table_;
    QSortFilterProxyModel* proxy_;
    QProgressBar* progress_;
    QLabel* status_;
    QTimer* poll_;
    bool placed_ = false;
    State state_ = State::Complete;
    QString failure_;
    bool running_ = false;
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
};

}  // namespace brantel
