/*
 * Runs the main window: it fills one session with the records of a file and lets the menu, the
 * search and the geometry and comparison windows work on that session. The command line, the open
 * dialog and a drop all end in loadChosenFile, and loadRecords does the reading, with busy()
 * keeping a second load from starting meanwhile. Loading handles events as it goes, so menu
 * commands can run in the middle of it and have to test the session's state. The geometry and
 * comparison windows are created on first use and kept; from then on they are told of language
 * changes, and their placements are saved on closing. The menu, the report view and the load host
 * must exist before FormCreate runs, because it sets captions and may load at once.
 */
#include "ui/main/BrantelU.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <new>
#include <optional>

#include "ui/main/BrantelU2.h"
#include "ui/main/CheckDialog.h"
#include "ui/main/CompareWindow.h"
#include "ui/common/DialogFont.h"
#include "base/Version.h"
#include "base/Failure.h"
#include "ui/geometry/GeometryWindow.h"
#include "ui/main/MainMenu.h"
#include "ui/main/ModelConversion.h"
#include "locale/MessageCatalogue.h"
#include "ui/main/ObjectNameModel.h"
#include "base/Paths.h"
#include "ui/report/ReportView.h"
#include "report/Search.h"
#include "ui/common/Windows1252.h"

namespace brantel {
namespace {

// The whole title while no file is loaded, and the end of it afterwards.
const QString kWindowTitle = QStringLiteral("Brantel ") + QLatin1String(brantel::kVersion);

// The catalogue holds Windows-1252 bytes, so its texts are decoded before Qt shows them.
QString catalogue(Msg key, int language) { return decodeWindows1252(MessageCatalogue(key, language)); }

// Skips addresses that are not local and paths that do not exist, and returns the first one left
// in the file system's own encoding. With a web link, a missing file and an existing one, the
// third is returned. Both the answer to a drag and the later load use it, so they choose by the
// same rule.
std::optional<std::string> firstLoadableFile(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        std::string path = QFile::encodeName(url.toLocalFile()).toStdString();
        if (IsExistingFile(path)) return path;
    }
    return std::nullopt;
}

}  // namespace

const QString TForm1::kAboutText = QStringLiteral("Brantel\r\nVersion ") + QLatin1String(brantel::kVersion) +
    QStringLiteral("\r\n"
    "01. 09. 2002\r\n"
    "\r\n"
    "(C) 2002-2026 The Brantel contributors\r\n"
    "E-mail: brantel-contributors@example.org\r\n"
    "Web: https://example.org/brantel");

TForm1::TForm1(UserDialogs& dialogs, SettingsPlace settingsPlace, std::vector<std::string> arguments,
               StartupLoad startupLoad, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), settingsPlace_(std::move(settingsPlace)) {
    setObjectName("Form1");
    ApplyDialogFont(*this);
    resize(360, 300);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(1);
    prg = new QProgressBar(central);
    prg->setObjectName("prg");
    prg->setFixedHeight(9);
    prg->setTextVisible(false);
    prg->setRange(0, 100);
    prg->setValue(0);
    Memo1 = new ReportView(session.report, central);
    Memo1->setObjectName("Memo1");
    layout->addWidget(prg);
    layout->addWidget(Memo1, 1);
    setCentralWidget(central);
    // The host gets functions instead of values, so it reads the options, the language and the
    // separator as they are at the moment it asks.
    loadHost_ = std::make_unique<WindowLoadHost>(
        *prg, WindowLoadHost::Window{
                  [this] { return sectionOptions(); },
                  [this] { return static_cast<int>(LanguageIndex); },
                  [this] { return decimalSeparator_; },
                  [this](std::string_view message) { dialogs_.information(this, decodeWindows1252(message)); },
              });
    setUpModelLoading();
    createMenu();
    readDecimalSeparator();
    setAcceptDrops(true);

    // An existing file among the arguments is loaded inside this call unless startupLoad postpones
    // it to the first show.
    guarded([&] { FormCreate(arguments, startupLoad); });
    Memo1->setFocus();
}

TForm1::~TForm1() = default;

// Builds the menu from a table in which each row names the member that receives its menu or
// action. The order of the rows matters: a submenu's parent must have been created by an earlier
// row, and neighbouring radio rows form one group.
void TForm1::createMenu() {
    QActionGroup* radioGroup = nullptr;
    QMenu* radioMenu = nullptr;
    for (const MenuRow& row : MainMenuRows()) {
        QMenu* parent = row.parent ? this->*row.parent : nullptr;
        if (row.isMenu()) {
            QMenu* menu = parent ? parent->addMenu(QString()) : menuBar()->addMenu(QString());
            menu->setObjectName(row.name);
            this->*row.member.menu = menu;
            continue;
        }
        // A row that is not a menu must name a parent, since an action is added to it without a
        // test.
        QAction* action = row.isSeparator() ? parent->addSeparator() : parent->addAction(QString());
        action->setObjectName(row.name);
        this->*row.member.action = action;
        if (row.isSeparator()) continue;
        // Only fixed captions are set here. Those from the catalogue stay empty until SetLanguage
        // fills them in.
        if (row.caption.fixed) action->setText(QString::fromLatin1(row.caption.fixed));
        if (row.shortcut.key() != Qt::Key_unknown) action->setShortcut(QKeySequence(row.shortcut));
        // Shortcuts work anywhere in the window, the report view included.
        action->setShortcutContext(Qt::WindowShortcut);
        if (row.check != MenuRow::Check::None) {
            action->setCheckable(true);
            action->setChecked(row.check == MenuRow::Check::On || row.check == MenuRow::Check::RadioOn);
        }
        const bool radio = row.check == MenuRow::Check::RadioOn || row.check == MenuRow::Check::RadioOff;
        // A radio row joins the group before it unless a plain action came between or the menu
        // changed. Radio, radio, plain, radio gives two groups; a separator in place of the plain
        // action would leave one, because separators have already been passed over above.
        if (radio && (radioGroup == nullptr || radioMenu != parent)) {
            radioGroup = new QActionGroup(this);
            radioGroup->setExclusive(true);
            radioMenu = parent;
        }
        if (radio) radioGroup->addAction(action);
        if (!radio) radioGroup = nullptr;
        if (row.handler) {
            // The handler is copied into the lambda, because the row variable is gone when the
            // action is triggered.
            connect(action, &QAction::triggered, this,
                    [this, handler = row.handler] { guarded([&] { (this->*handler)(); }); });
        }
    }
    m1_4->setEnabled(false);  // until records are loaded
}

void TForm1::showError(const std::string& message) {
    dialogs_.error(this, QString::fromLocal8Bit(ErrorBoxText(message)));
}

// Settings come first, since they supply the language and the last folder; then the language is
// applied, and only then is a file looked for. A file from the command line overrides the
// remembered folder for both the open and the save dialog.
void TForm1::FormCreate(const std::vector<std::string>& arguments, StartupLoad startupLoad) {
    setWindowTitle(kWindowTitle);
    session.search.SearchText.clear();
    std::string lastFolder;
    LoadSettings(LanguageIndex, lastFolder, settingsPlace_);
    geometryPlacement_ = LoadGeometryPlacement(settingsPlace_);
    checkPlacement_ = LoadWindowPlacement(kCheckSection, settingsPlace_);
    comparePlacement_ = LoadWindowPlacement(kCompareSection, settingsPlace_);
    SetLanguage(LanguageIndex);
    CurrentFile.clear();
    // Runs backwards so that the first existing argument is the last one assigned. For a missing
    // file, a and b, it assigns b, then a, and a remains.
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
        if (IsExistingFile(*it)) CurrentFile = *it;
    }
    if (CurrentFile.empty()) {
        open.folder = save.folder = QFile::decodeName(DialogFolderForm(lastFolder).c_str());
    } else {
        open.folder = save.folder = QFile::decodeName(DialogFolderForm(FolderPartOf(CurrentFile)).c_str());
        if (startupLoad == StartupLoad::AfterShow) {
            startupLoadPending_ = true;
        } else {
            LoadCollisionFile(false);
        }
    }
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!startupLoadPending_) return;
    // Cleared before the load is queued, so that hiding and showing the window again does not load
    // the file a second time.
    startupLoadPending_ = false;
    // Queued, so that the window is on the screen before the load begins.
    QTimer::singleShot(0, this, [this] { guarded([&] { LoadCollisionFile(false); }); });
}

// Limits the index to 0 or 1, so a stored -3 becomes 0 and a 7 becomes 1. Windows that do not
// exist yet are passed over; they are given the language when they are created.
void TForm1::SetLanguage(std::int32_t index) {
    LanguageIndex = index < 0 ? 0 : (index > 1 ? 1 : index);
    // Setting a check mark does not emit triggered, so these two lines do not call the menu
    // handlers, which would come back here.
    Deutsch1->setChecked(LanguageIndex == 0);
    English1->setChecked(LanguageIndex == 1);
    Memo1->setLanguage(LanguageIndex);
    save.filter = catalogue(Msg::FilterTextFiles, LanguageIndex);
    // The collision-file choices come first, the first of them chosen; models after them.
    collisionSave.filter = catalogue(Msg::FilterCollisionFiles, LanguageIndex);
    // The parts are joined with bars, the filter's own separator: the collision choices, then the
    // caption for models, then the patterns that belong to that caption.
    open.filter = collisionSave.filter + QLatin1Char('|') + catalogue(Msg::FilterModelFiles, LanguageIndex) +
                  QLatin1Char('|') + modelPatterns_;
    for (const MenuRow& row : MainMenuRows()) {
        if (!row.caption.fromCatalogue) continue;
        const QString text = catalogue(row.caption.key, LanguageIndex);
        if (row.isMenu()) {
            (this->*row.member.menu)->setTitle(text);
        } else {
            (this->*row.member.action)->setText(text);
        }
    }
    if (geometry_) geometry_->setLanguage(LanguageIndex);
    if (checkDialog) checkDialog->setLanguage(LanguageIndex);
    if (compareWindow) compareWindow->setLanguage(LanguageIndex);
}

// Without askForFile it reloads CurrentFile and falls back to the dialog if that file no longer
// exists. A cancelled dialog leaves the report and CurrentFile as they were.
void TForm1::LoadCollisionFile(bool askForFile) {
    // One load at a time: a second one would pull the report from under the first.
    if (busy()) return;
    std::string path = CurrentFile;
    if (askForFile || !IsExistingFile(CurrentFile)) {
        const auto chosen = dialogs_.chooseFileToOpen(this, open);
        if (!chosen) return;
        path = QFile::encodeName(*chosen).toStdString();
    }
    loadChosenFile(path);
}

// Covers the reading of records as well as the conversion of a model that comes before it. It
// needs conversion_, so it must not be called before that exists.
bool TForm1::busy() const { return session.loading || conversion_->running(); }

bool TForm1::isConvertingModel() const { return conversion_->running(); }

// For /data/a.col the title is "a.col - " followed by the program's name and version. Only the
// file name is shown, not its folder.
QString TForm1::titleFor(const std::string& file) const {
    return QFile::decodeName(std::string(FileNameOf(file)).c_str()) + " - " + kWindowTitle;
}

// CurrentFile is the file the user chose and gives the title; records is the file actually read,
// and the two can differ when a model was converted. Reading the same records again keeps them
// from being removed before they are read.
void TForm1::loadRecords(const std::string& records) {
    setWindowTitle(titleFor(CurrentFile));
    // The records of a model shown before are gone with its report.
    if (records != conversion_->shownFile()) conversion_->removeShown();
    recordsFile_ = records;

    // A stop request left over from an earlier load would otherwise end this one too.
    loadHost_->clearStopRequest();
    // Events are handled while the records are read, so the open command is switched off until the
    // load returns.
    m1_1->setEnabled(false);
    // The geometry window re-reads records by their offsets: only while the
    // file stays as it was when the load began.
    loadedStamp_ = StampOf(recordsFile_);
    if (geometry_) geometry_->setLoadedFile(recordsFile_, loadedStamp_);
    const LoadResult result = brantel::LoadCollisionFile(session, CurrentFile, recordsFile_, *loadHost_);
    m1_1->setEnabled(true);
    // Only now is the report complete enough to look for the object at the caret. The pointer is
    // tested again because the geometry window can be opened during the load.
    if (geometry_) geometry_->followCaret();
    loadHost_->showProgress();  // the last records may have passed between two pumps
    loadHost_->loadEnded();
    // One record is enough, even if the load ended early, as long as it did not fail.
    m1_4->setEnabled(result.outcome != LoadOutcome::Failed && result.records > 0);
    if (result.outcome == LoadOutcome::Failed) showError(result.failure);
}

void TForm1::m1_1Click() { LoadCollisionFile(true); }

void TForm1::m1_2Click() {
    if (session.report.IsBlankText()) {
        dialogs_.information(this, catalogue(Msg::MsgNoOutputText, LanguageIndex));
        return;
    }
    const auto chosen = dialogs_.chooseFileToSave(this, save);
    if (!chosen) return;
    session.report.SaveText(QFile::encodeName(*chosen).toStdString());
}

void TForm1::m1_3Click() { close(); }

// Empties the report, its object lists and the search, but leaves CurrentFile and recordsFile_
// set. That is why fileShown looks at the text as well as at the path.
void TForm1::m2_1Click() {
    session.report.ClearText();
    m1_4->setEnabled(false);  // no records shown any more
    // Both lists go: nothing in them points into an empty report.
    session.objects.clear();
    session.search.SearchText.clear();
    session.search.SearchPos = 0;
}

// The dialog only collects the choice; this method acts on it after the dialog has closed. One
// result selects an object from the list, the other starts a text search, and closing it in
// another way changes nothing.
void TForm1::m2_2Click() {
    TForm2 dialog(this);
    dialog.SetLanguage(LanguageIndex);
    dialog.cbx->clear();
    dialog.edt->setText(decodeWindows1252(session.search.SearchText));
    if (!session.search.SearchInNames) dialog.rbtn1->setChecked(true);
    if (session.search.SearchInNames) dialog.rbtn2->setChecked(true);
    // A load cannot go on while the modal dialog is open (its events wait
    // behind the dialog's), so the list stays as it is until the dialog closes.
    const NameOrderList& entries = session.objects.ObjectsByName;
    // The dialog owns the model and takes it along when this method returns.
    dialog.cbx->setModel(new ObjectNameModel(entries, &dialog));
    if (dialog.cbx->count() > 0) {
        // With no objects in the list there is nothing to choose, so the button is enabled only
        // when there is an entry.
        dialog.Button1->setEnabled(true);
        dialog.cbx->setCurrentIndex(0);
    }

    const int result = dialogs_.runFindDialog(dialog);
    if (result == TForm2::kResultObject) {
        const int chosen = dialog.cbx->currentIndex();
        // An empty choice has the index -1, so the sign is tested before the cast.
        if (chosen >= 0 && static_cast<std::size_t>(chosen) < entries.size()) {
            SelectObjectLines(session.report, entries[static_cast<std::size_t>(chosen)].NameLine);
        }
    } else if (result == TForm2::kResultSearch) {
        session.search.SearchText = encodeWindows1252(dialog.edt->text());
        // A new search begins at the start of the report, whereas m2_3Click goes on from the
        // position the last one reached.
        session.search.SearchPos = 0;
        session.search.SearchInNames = dialog.rbtn2->isChecked();
        FindNext();
    }
}

void TForm1::m2_3Click() { FindNext(); }

// Only a search without a match needs an answer here. It is restarted after the message, so that
// the next call does not go on from the position that found nothing.
void TForm1::FindNext() {
    if (FindNextMatch(session) != SearchStep::NotFound) return;
    dialogs_.information(this, catalogue(Msg::MsgSearchNotFound, LanguageIndex));
    RestartSearch(session);
}

// Both tests are needed: before the first load there is no path, and after the report was cleared
// the path is still set but there is no text.
bool TForm1::fileShown() {
    if (!recordsFile_.empty() && !session.report.IsBlankText()) return true;
    dialogs_.information(this, catalogue(Msg::MsgNoFileLoaded, LanguageIndex));
    return false;
}

// The comparison window and its connections are made once, at the first comparison; later calls
// only start it on another file. Cancelling the file dialog creates no window and leaves a running
// comparison alone.
void TForm1::m5_3Click() {
    if (!fileShown()) return;
    compare.filter = collisionSave.filter;
    compare.title = catalogue(Msg::CompareChooseFile, LanguageIndex);
    // Files to compare with mostly lie beside the loaded one.
    compare.folder = QFile::decodeName(DialogFolderForm(FolderToRemember(CurrentFile, "")).c_str());
    compare.lastFile.clear();
    const auto chosen = dialogs_.chooseFileToOpen(this, compare);
    if (!chosen) return;
    if (!compareWindow) {
        compareWindow = new CompareWindow(dialogs_, this);
        compareWindow->setLanguage(LanguageIndex);
        if (comparePlacement_) compareWindow->applySize(*comparePlacement_);
        connect(compareWindow, &CompareWindow::placeActivated, this, [this](const FindingPlace& place) {
            // The places belong to the file compared, not to whatever is loaded now.
            if (recordsFile_ != compareWindow->loadedPath() || !SelectFindingPlace(session, place)) return;
            // SelectFindingPlace has already moved the selection in the condition above, and this
            // line scrolls to where it now stands.
            Memo1->showLineWithContext(session.report.lineOfOffset(session.report.SelectionStart()));
            activateWindow();
            Memo1->setFocus();
        });
        connect(compareWindow, &CompareWindow::failed, this, [this](const QString& message) {
            showError(message.toLocal8Bit().toStdString());
        });
        // Findings can change while the comparison runs, and each change is passed on to the
        // geometry window if there is one.
        connect(compareWindow, &CompareWindow::findingsChanged, this, &TForm1::wireComparisonGhost);
    }
    // Starting again ends the comparison still running.
    compareWindow->start(QFile::encodeName(*chosen).toStdString(), recordsFile_, loadedStamp_);
    compareWindow->show();
    compareWindow->raise();
    compareWindow->activateWindow();
}

void TForm1::Deutsch1Click() { SetLanguage(0); }
void TForm1::English1Click() { SetLanguage(1); }

// The summary can be switched only while all three sections are shown; leaving out the boxes alone
// is enough to grey it out.
void TForm1::updateSummaryEnabled() {
    // The summary keeps its check mark while it cannot be switched.
    m3_5->setEnabled(m3_1->isChecked() && m3_2->isChecked() && m3_4->isChecked());
}

// The menu has already inverted the check mark when these run.
void TForm1::m3_1Click() { updateSummaryEnabled(); }
void TForm1::m3_2Click() { updateSummaryEnabled(); }
void TForm1::m3_4Click() { updateSummaryEnabled(); }
void TForm1::m3_5Click() { updateSummaryEnabled(); }

void TForm1::m4_1Click() { dialogs_.information(this, kAboutText); }

// Creates the geometry window at the first call and only brings it to the front afterwards. A
// stored placement wins over the computed place beside the report.
void TForm1::m5_1Click() {
    if (!geometry_) {
        geometry_ = new GeometryWindow(session, dialogs_, this);
        geometry_->setLanguage(LanguageIndex);
        geometry_->setImageFolder(save.folder);
        if (geometryPlacement_) {
            geometry_->applyPlacement(*geometryPlacement_);
        } else {
            // Beside the report: right of it, else left of it, where the screen has room.
            const QRect main = frameGeometry();
            // Take a screen from 0 to 1919 and a geometry window 500 wide. A main window from 1200
            // to 1799 leaves no room at 1807, so 692 on its left is used. If it began at 300, the
            // left side would give -208, and the window goes to 1419 at the screen's right edge,
            // overlapping the report.
            int left = main.right() + 8;
            if (const QScreen* screen = this->screen()) {
                const QRect room = screen->availableGeometry();
                if (left + geometry_->width() > room.right()) left = main.left() - 8 - geometry_->width();
                if (left < room.left()) left = std::max(room.left(), room.right() - geometry_->width());
            }
            geometry_->move(left, main.top());
        }
        // Caret moves take the delayed way, so holding down an arrow key does not read an object
        // for each line passed.
        connect(Memo1, &ReportView::selectionMoved, geometry_, &GeometryWindow::followCaretSoon);
        connect(geometry_, &GeometryWindow::reportLineChosen, this, [this](std::size_t line, bool wholeLine) {
            ReportText& report = session.report;
            // The line is checked against the report as it is now, because SetSelectionStart and
            // the lookups below need an existing line.
            if (line >= report.LineCount()) return;
            report.SetSelectionStart(report.lineStart(line));
            // A length of zero leaves only the caret, at the start of an object's header line.
            report.SetSelectionLength(wholeLine ? report.lineLength(line) : 0);
            geometry_->followCaret();
        });
        // A window created after a load has missed the call in loadRecords, so it is given the
        // file here, before followCaret needs it to read the object.
        if (loadedStamp_) geometry_->setLoadedFile(recordsFile_, loadedStamp_);
        geometry_->followCaret();
        // A comparison may have finished before this window existed, and its findings are fetched
        // now.
        wireComparisonGhost();
    }
    geometry_->show();
    geometry_->raise();
    geometry_->activateWindow();
}

// Passes nullptr when there is no comparison or it has no findings to offer, which takes an
// earlier ghost away.
void TForm1::wireComparisonGhost() {
    if (!geometry_) return;
    // The geometry window checks that the comparison is of the file it shows.
    geometry_->setComparison(compareWindow && compareWindow->offersFindings() ? compareWindow : nullptr);
}

// Saves the settings and returns false if they cannot be written. The caller then keeps the main
// window open, after the user has seen the error.
bool TForm1::FormClose() {
    const std::string folder = FolderToRemember(CurrentFile, QFile::encodeName(open.folder).toStdString());
    try {
        // Only the windows this run opened write their placements.
        std::vector<SectionPlacement> windows;
        if (geometry_) windows.push_back({kGeometrySection, geometry_->placement()});
        if (checkDialog) windows.push_back({kCheckSection, checkDialog->placement()});
        if (compareWindow) windows.push_back({kCompareSection, compareWindow->placement()});
        SaveSettings(LanguageIndex, folder, windows, settingsPlace_);
    } catch (const Failure& failure) {
        showError(failure.what());
        return false;
    }
    return true;
}

// Saving comes first because it can still refuse the closing; the load, the conversion and the
// geometry window are ended only once it has succeeded.
void TForm1::closeEvent(QCloseEvent* event) {
    if (!FormClose()) {
        event->ignore();
        return;
    }
    // A running load stops at its next record; the program then ends.
    if (session.loading) loadHost_->requestStop();
    conversion_->cancel();
    // It would otherwise keep the program running as the last window open.
    if (geometry_) geometry_->close();
    event->accept();
}

// When the locale changes the separator is read again, and loadHost_ gets the new one the next
// time it asks.
void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange) readDecimalSeparator();
    QMainWindow::changeEvent(event);
}

// Runs from the event loop after the drop was accepted, so it tests again whether a load has begun
// or the file has vanished in between. Returns false if nothing was loaded.
bool TForm1::LoadDroppedFiles(const QList<QUrl>& urls) {
    if (busy()) return false;
    const auto path = firstLoadableFile(urls);
    if (!path) return false;
    open.lastFile = QFile::decodeName(path->c_str());
    loadChosenFile(*path);
    return true;
}

// Enter, move and drop all ask this one method, so the cursor shown while dragging matches what
// the drop will do. The answer can change during a drag, for instance when a load begins.
bool TForm1::acceptFileDrop(QDropEvent* event) {
    const QMimeData* dropped = event->mimeData();
    // Never a move: the file manager would delete the file once we took it.
    const Qt::DropActions offered = event->possibleActions();
    // Copy is preferred and link is second. A source that offers only a move gets IgnoreAction and
    // is turned away below.
    const Qt::DropAction action = offered.testFlag(Qt::CopyAction)   ? Qt::CopyAction
                                  : offered.testFlag(Qt::LinkAction) ? Qt::LinkAction
                                                                     : Qt::IgnoreAction;
    if (busy() || action == Qt::IgnoreAction || !dropped || !dropped->hasUrls() ||
        !firstLoadableFile(dropped->urls())) {
        event->ignore();
        return false;
    }
    // The action is set explicitly, because the one the source proposes could be a move.
    event->setDropAction(action);
    event->accept();
    return true;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) { acceptFileDrop(event); }

void TForm1::dragMoveEvent(QDragMoveEvent* event) { acceptFileDrop(event); }

void TForm1::dropEvent(QDropEvent* event) {
    if (!acceptFileDrop(event)) return;
    // The load runs after the drop has been answered, so the file manager
    // does not wait for it.
    QTimer::singleShot(0, this, [this, urls = event->mimeData()->urls()] {
        // urls was copied while the drop event still existed; its mime data cannot be relied on
        // once the handler has returned.
        guarded([&] { LoadDroppedFiles(urls); });
    });
}

// The separator is kept as a single Windows-1252 byte. A comma stays a comma, while a decimal
// point that encodes to no byte or to several is replaced by a full stop.
void TForm1::readDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    const std::string bytes = encodeWindows1252(point);
    decimalSeparator_ = bytes.size() == 1 ? bytes[0] : '.';
}

// Reads the check marks at the time of the call, so the menu itself is the only place where these
// options are kept.
SectionOptions TForm1::sectionOptions() const {
    SectionOptions options;
    options.showVertexFace = m3_1->isChecked();
    options.showBoxes = m3_2->isChecked();
    options.showSpheres = m3_4->isChecked();
    options.surfaceSummary = m3_5->isChecked();
    return options;
}

}  // namespace brantel
