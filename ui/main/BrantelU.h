#pragma once

#include <QMainWindow>
#include <exception>
#include <memory>
#include <new>
#include <cstdint>
#include <string>
#include <vector>

#include "report/CollisionLoader.h"
#include "geometry/RecordGeometry.h"
#include "report/Session.h"
#include "settings/Settings.h"
#include "ui/common/UserDialogs.h"
#include "ui/main/WindowLoadHost.h"

class QAction;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMenu;
class QProgressBar;
class QUrl;

namespace brantel {

class CheckDialog;
class CompareWindow;
class GeometryWindow;
class ModelConversion;
class ReportView;
struct Problem;

// The main window: progress bar, report view and the menu commands. It owns
// the program state; the work itself is done by the core it calls.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // When the file named on the command line is loaded: within FormCreate,
    // before the window is first shown; or once the window shows, so that a
    // long load shows its progress.
    enum class StartupLoad { InFormCreate, AfterShow };

    // Runs FormCreate, which finds the first existing file among `arguments`.
    TForm1(UserDialogs& dialogs, SettingsPlace settingsPlace, std::vector<std::string> arguments,
           StartupLoad startupLoad = StartupLoad::InFormCreate, QWidget* parent = nullptr);
    ~TForm1() override;

    // Components, named as the rest of the program refers to them.
    QProgressBar* prg = nullptr;
    ReportView* Memo1 = nullptr;
    QMenu* m1 = nullptr;
    QAction* m1_1 = nullptr;
    QAction* m1_2 = nullptr;
    QAction* m1_4 = nullptr;
    QAction* N1 = nullptr;
    QAction* m1_3 = nullptr;
    QMenu* m2 = nullptr;
    QAction* m2_1 = nullptr;
    QAction* N3 = nullptr;
    QAction* m2_2 = nullptr;
    QAction* m2_3 = nullptr;
    QMenu* m3 = nullptr;
    QMenu* m3_3 = nullptr;
    QAction* Deutsch1 = nullptr;
    QAction* English1 = nullptr;
    QAction* N2 = nullptr;
    QAction* m3_1 = nullptr;
    QAction* m3_2 = nullptr;
    QAction* m3_4 = nullptr;
    QAction* m3_5 = nullptr;
    QMenu* m5 = nullptr;
    QAction* m5_1 = nullptr;
    QAction* m5_2 = nullptr;
    QAction* m5_3 = nullptr;
    QMenu* m4 = nullptr;
    QAction* m4_1 = nullptr;

    // Program state.
    std::string CurrentFile;
    std::int32_t LanguageIndex = 0;
    Session session;
    FileDialogState open;
    FileDialogState save;
    FileDialogState compare;
    FileDialogState collisionSave;

    void SetLanguage(std::int32_t index);
    void LoadCollisionFile(bool askForFile);
    void FindNext();

    void m1_1Click();
    void m1_2Click();
    void m1_3Click();
    void m1_4Click();  // SaveCollisionFile.cpp
    void m2_1Click();
    void m2_2Click();
    void m2_3Click();
    void Deutsch1Click();
    void English1Click();
    void m3_1Click();
    void m3_2Click();
    void m3_4Click();
    void m3_5Click();
    void m5_1Click();
    void m5_2Click();  // CheckCommands.cpp
    void m5_3Click();
    void m4_1Click();

    // The geometry window, once F4 has opened it.
    GeometryWindow* geometryWindow() const { return geometry_; }

    static const QString kAboutText;

    // Progress bar range and position in bytes, whatever the bar can show.
    std::uint64_t progressMaximum() const { return loadHost_->progressMaximum(); }
    std::uint64_t progressPosition() const { return loadHost_->progressPosition(); }
    // Pending events are handled at most this often during a load (0: at
    // every opportunity); and the longest gap seen in the last load.
    void setPumpInterval(int milliseconds) { loadHost_->setPumpInterval(milliseconds); }
    qint64 longestPumpGapMs() const { return loadHost_->longestPumpGapMs(); }
    bool isLoading() const { return session.loading; }
    // A 3D model chosen to load is being turned into collision records; the
    // report still shows what it showed before.
    bool isConvertingModel() const;
    // The collision file the report was read from: CurrentFile, or the
    // records a 3D model was turned into. Check, Compare, Save as collision
    // file and the geometry window read this one.
    const std::string& recordsFile() const noexcept { return recordsFile_; }

    // The list of the loaded file's problems, made by the first m5_2Click.
    CheckDialog* checkDialog = nullptr;
    // The list of a comparison's findings, made by the first m5_3Click.
    CompareWindow* compareWindow = nullptr;
    // Selects the report line a problem points at; false when the report does
    // not show it.
    bool ShowProblemInReport(const Problem& problem);

    // Loads the first existing local file among dropped `urls` (folders and
    // missing entries are passed over) as if the open dialog had chosen it.
    // False, and nothing changes, when none qualifies or a load is running.
    bool LoadDroppedFiles(const QList<QUrl>& urls);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate(const std::vector<std::string>& arguments, StartupLoad startupLoad);
    bool FormClose();
    void createMenu();
    void updateSummaryEnabled();
    void showError(const std::string& message);
    // Whether a file's report is shown for Check and Compare to work on; says
    // so when not.
    bool fileShown();
    // Runs a command; a failure it does not handle itself goes to the error box.
    template <typename Command>
    void guarded(Command&& command);
    void readDecimalSeparator();
    bool acceptFileDrop(QDropEvent* event);
    // The conversion's signals and the model filter's patterns (LoadModel.cpp).
    void setUpModelLoading();
    // A load or a model's conversion is running: no second one starts.
    bool busy() const;
    // Loads `path` as chosen: a 3D model by its conversion (LoadModel.cpp),
    // anything else as a collision file.
    void loadChosenFile(const std::string& path);
    // The report of `records` built for CurrentFile.
    void loadRecords(const std::string& records);
    void convertModel(const std::string& model);
    void modelConversionEnded();
    // The model is not shown: what was shown before stays, title included.
    void modelNotShown(const QString& message);
    QString titleFor(const std::string& file) const;
    // Hands the open comparison, if any, to the geometry window for its ghost.
    void wireComparisonGhost();

    SectionOptions sectionOptions() const;

    UserDialogs& dialogs_;
    SettingsPlace settingsPlace_;
    GeometryWindow* geometry_ = nullptr;
    std::optional<WindowPlacement> geometryPlacement_;
    std::optional<WindowPlacement> checkPlacement_, comparePlacement_;
    std::optional<FileStamp> loadedStamp_;
    char decimalSeparator_ = '.';
    bool startupLoadPending_ = false;
    std::unique_ptr<WindowLoadHost> loadHost_;
    std::string recordsFile_;
    ModelConversion* conversion_ = nullptr;
    // What the window showed when the conversion began, for its failure.
    struct BeforeModel {
        std::string model;
        QString title;
        int progressMaximum = 0;
        int progressValue = 0;
    } beforeModel_;
    QString modelPatterns_;  // "*.3ds;*.obj;...", the import library's
};

template <typename Command>
void TForm1::guarded(Command&& command) {
    try {
        command();
    } catch (const std::bad_alloc&) {
        showError("Out of memory");
    } catch (const std::exception& failure) {
        showError(failure.what());
    }
}

}  // namespace brantel
