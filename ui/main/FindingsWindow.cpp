/*
 * Shows a growing list of findings in a window with a filter, sorting, copying and saving, while a
 * derived class supplies the work. The derived class starts its job and calls workStarted(), which
 * sets a timer going; each tick calls takeResults() until that returns false. New rows enter the
 * model, pass through a filtering and sorting proxy to the table, and refresh the status line. Row
 * numbers in the table belong to the proxy, so they are mapped back before the model or
 * rowChosen() sees them. Closing the window cancels work still running but keeps the rows.
 */
#include "ui/main/FindingsWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/AtomicFile.h"
#include "base/Failure.h"
#include "locale/MessageCatalogue.h"
#include "ui/common/DialogFont.h"
#include "ui/common/Windows1252.h"

namespace brantel {
namespace {

QString Text(Msg key, int language) { return decodeWindows1252(MessageCatalogue(key, language)); }

// Often enough that rows appear while one watches, seldom enough to cost nothing.
constexpr int kPollMs = 15;

// Rows arrive by the thousand: without a filter text none of their cells need
// be made just to be let through.
class RowFilter final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // With all columns searched, the base class would fetch the text of the cells in a row until
    // one matches. An empty pattern lets the row through before that.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        return filterRegularExpression().pattern().isEmpty() || QSortFilterProxyModel::filterAcceptsRow(row, parent);
    }
};

}  // namespace

// Cell and header texts are made when asked for, so it is enough to tell the views to ask again.
// The guards avoid announcing a range in an empty table, where index(0, 0) is invalid.
void FindingsModel::setLanguage(int language) {
    if (language == language_) return;
    language_ = language;
    if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int FindingsModel::rowCount(const QModelIndex& parent) const {
    // A table has no rows beneath its cells, so a valid parent gets 0.
    return parent.isValid() ? 0 : static_cast<int>(count());
}

// Qt::Window makes this a window of its own although it has an owner, which still deletes it. No
// texts are set here: title() is virtual and the language is not given, so setLanguage() has to
// follow.
FindingsWindow::FindingsWindow(FindingsModel* model, UserDialogs& dialogs, QWidget* owner)
    : QWidget(owner, Qt::Window),
      model_(*model),
      dialogs_(dialogs),
      filterLabel_(new QLabel(this)),
      filter_(new QLineEdit(this)),
      copy_(new QPushButton(this)),
      save_(new QPushButton(this)),
      table_(new QTableView(this)),
      proxy_(new RowFilter(this)),
      progress_(new QProgressBar(this)),
      status_(new QLabel(this)),
      poll_(new QTimer(this)) {
    // The window owns the model from here on, and derived classes can keep a plain pointer to it.
    model->setParent(this);
    ApplyDialogFont(*this);
    resize(640, 320);
    filterLabel_->setObjectName("filterLabel");
    filter_->setObjectName("filter");
    filter_->setClearButtonEnabled(true);
    filterLabel_->setBuddy(filter_);
    copy_->setObjectName("copy");
    save_->setObjectName("saveAsText");
    table_->setObjectName("table");
    progress_->setObjectName("progress");
    status_->setObjectName("status");

    proxy_->setSourceModel(&model_);
    // Sorting asks for a key of its own, so that a column can sort by number while it shows text.
    proxy_->setSortRole(Qt::UserRole);
    // -1 searches all columns, not just the first.
    proxy_->setFilterKeyColumn(-1);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    table_->setModel(proxy_);
    table_->setSortingEnabled(true);
    // Has to come after setSortingEnabled(), which sorts at once by the column the header marks.
    table_->sortByColumn(-1, Qt::AscendingOrder);  // the order found until the user picks a column
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    // One fixed height taken from the font, so that rows need not be measured one by one.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    // The range showProgress() scales to; change both together.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(12);
    progress_->hide();

    auto* tools = new QHBoxLayout;
    tools->addWidget(filterLabel_);
    tools->addWidget(filter_, 1);
    tools->addWidget(copy_);
    tools->addWidget(save_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(tools);
    layout->addWidget(table_, 1);
    layout->addWidget(progress_);
    layout->addWidget(status_);

    auto* copyAction = new QAction(table_);
    copyAction->setShortcut(QKeySequence::Copy);
    // Limits the shortcut to the table having the focus, so that the filter field keeps its own
    // copying.
    copyAction->setShortcutContext(Qt::WidgetShortcut);
    table_->addAction(copyAction);
    connect(copyAction, &QAction::triggered, this, &FindingsWindow::copySelection);
    connect(copy_, &QPushButton::clicked, this, &FindingsWindow::copySelection);
    connect(save_, &QPushButton::clicked, this, &FindingsWindow::saveAsText);
    // The text is matched literally, so characters such as * or ( have no special meaning. The
    // status is refreshed by hand because filtering changes the rows shown without a signal from
    // the model.
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        proxy_->setFilterFixedString(text);
        updateStatus();
    });
    // Enter, and a double click where a single click does not activate.
    connect(table_, &QTableView::activated, this, [this](const QModelIndex& index) {
        const QModelIndex source = proxy_->mapToSource(index);
        if (source.isValid()) rowChosen(static_cast<std::size_t>(source.row()));
    });
    // Connected after setSourceModel(), and slots run in the order of connection: the proxy has
    // taken in the new rows by the time updateStatus() counts them.
    connect(&model_, &QAbstractItemModel::rowsInserted, this, &FindingsWindow::updateStatus);
    connect(&model_, &QAbstractItemModel::modelReset, this, &FindingsWindow::updateStatus);
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, &FindingsWindow::poll);
}

// Also gives the widgets their first texts. The model returns early when the language is the same,
// but the labels are set regardless.
void FindingsWindow::setLanguage(int language) {
    model_.setLanguage(language);
    setWindowTitle(title(language));
    filterLabel_->setText(Text(Msg::ListFilter, language));
    copy_->setText(Text(Msg::ListCopy, language));
    save_->setText(Text(Msg::ListSaveAsText, language));
    updateStatus();
}

// Mixes frame position with inner size on purpose: these are the values move() and resize() take,
// so a saved placement does not grow by the frame each time.
WindowPlacement FindingsWindow::placement() const {
    const QRect frame = frameGeometry();
    return {frame.x(), frame.y(), width(), height()};
}

void FindingsWindow::applySize(const WindowPlacement& placement) { resize(placement.width, placement.height); }

// For derived classes to call on each start. The counts are reset before updateStatus(), or the
// line would begin with the last run's percentage.
void FindingsWindow::workStarted() {
    state_ = State::Running;
    running_ = true;
    done_ = total_ = 0;
    progress_->setValue(0);
    progress_->show();
    poll_->start();
    updateStatus();
}

// A true result means more is to come and leaves the timer running. On the last tick the bar goes
// and the status shows how the work ended.
void FindingsWindow::poll() {
    if (takeResults()) return;
    poll_->stop();
    progress_->hide();
    updateStatus();
}

void FindingsWindow::showProgress(std::uint64_t done, std::uint64_t total) {
    done_ = done;
    total_ = total;
    // Thousandths for the bar: 250 of 2000 gives 125. A total of 0 gives 0 instead of a division
    // by zero, and a `done` beyond the total stops at 1000.
    const int value = total == 0 ? 0 : static_cast<int>(std::min<std::uint64_t>(done, total) * 1000 / total);
    progress_->setValue(value);
}

void FindingsWindow::updateStatus() {
    const int language = model_.language();
    const int shown = proxy_->rowCount();
    const int all = model_.rowCount();
    // One number while nothing is filtered out, otherwise both, such as 3 and 10 when 3 of 10 rows
    // pass.
    QString text = shown == all ? Text(Msg::ListRows, language).arg(all)
                                : Text(Msg::ListRowsFiltered, language).arg(shown).arg(all);
    const QString state = stateText(language);
    if (!state.isEmpty()) text += QStringLiteral(" \u2013 ") + state;
    status_->setText(text);
}

QString FindingsWindow::stateText(int language) const {
    switch (state_) {
        case State::Running: {
            const std::uint64_t percent = total_ == 0 ? 0 : std::min(done_, total_) * 100 / total_;
            return Text(runningText(), language).arg(percent);
        }
        // Asks the model, not the proxy: a filter that hides all rows must not read as a result
        // without findings. With rows present, the count alone says enough.
        case State::Complete: return model_.count() == 0 ? Text(emptyText(), language) : QString();
        case State::Cancelled: return Text(Msg::ListCancelled, language);
        case State::Failed: return failure_;
        case State::FileChanged: return Text(Msg::ListFileChanged, language);
    }
    return {};
}

void FindingsWindow::closeEvent(QCloseEvent* event) {
    if (running_) {
        // Cancelling depends on running_, so closing a finished list keeps its final state instead
        // of marking it cancelled.
        cancelWork();
        running_ = false;
        state_ = State::Cancelled;
        updateStatus();
    }
    QWidget::closeEvent(event);
}

QString FindingsWindow::selectedLines() const {
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    // The selection model gives no useful order. Sorting by table row before mapping yields the
    // order on screen: rows picked as 7, then 2 are copied as 2, 7.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QString text;
    for (const QModelIndex& row : rows) {
        const QModelIndex source = proxy_->mapToSource(row);
        if (!source.isValid()) continue;
        text += QString::fromStdString(model_.line(static_cast<std::size_t>(source.row())));
        text += u'\n';
    }
    return text;
}

void FindingsWindow::copySelection() {
    const QString text = selectedLines();
    // Without a selection the clipboard keeps what it holds.
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void FindingsWindow::saveAsText() {
    // Set anew each time, as the language may have changed since the last save.
    saveState_.filter = Text(Msg::FilterTextFiles, model_.language());
    const auto chosen = dialogs_.chooseFileToSave(this, saveState_);
    if (!chosen) return;
    // The rows as shown: filtered and sorted as the user left them.
    std::string bytes;
    for (int row = 0; row < proxy_->rowCount(); ++row) {
        const QModelIndex source = proxy_->mapToSource(proxy_->index(row, 0));
        bytes += model_.line(static_cast<std::size_t>(source.row()));
        bytes += '\n';
    }
    // The text is complete before the file is touched. A failure becomes a message box here,
    // because this runs as a slot and an exception must not pass into Qt's event loop.
    try {
        WriteFileReplacing(QFile::encodeName(*chosen).toStdString(), bytes);
    } catch (const Failure& failure) {
        dialogs_.error(this, QString::fromLocal8Bit(ErrorBoxText(failure.what())));
    }
}

void FindingsWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Goes through closeEvent(), so Escape cancels running work just as the close button does.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FindingsWindow::showEvent(QShowEvent* event) {
    // First the base class, then the placing, which happens on the first showing only: a window
    // closed and opened again stays where the user moved it.
    QWidget::showEvent(event);
    if (placed_) return;
    placed_ = true;
    // Over the middle of the main window, not wherever the system puts new windows.
    if (const QWidget* owner = parentWidget()) {
        // The whole frame is centred, title bar included, and move() expects the frame's corner.
        QRect frame = frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
}

}  // namespace brantel
