#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geometry/Camera.h"
#include "geometry/ElementInfo.h"
#include "geometry/GeometryLink.h"
#include "geometry/GeometryScene.h"
#include "geometry/RecordGeometry.h"
#include "geometry/SceneLoad.h"
#include "locale/MessageCatalogue.h"
#include "report/Session.h"
#include "settings/Settings.h"
#include "ui/common/BackgroundJob.h"
#include "ui/common/UserDialogs.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace brantel {

class ComparisonFindings;
class ComparisonGhost;
class GeometryView;

// The view's commands, in the menu, the context menu and on their keys.
enum class GeometryCommand : std::uint8_t {
    Fit, FrontView, RightView, TopView, Projection, Edges, EdgesOnly, BackFaces, Normals, SaveImage, Comparison, Help,
};

// The geometry window: draws the object under the report's caret and links
// its elements to their report lines and back. Camera, picking and linking
// run on the CPU, so all of it works (and is tested) without OpenGL; only
// the drawing needs a context. It reads the session and never writes it: a
// report line it wants selected is announced by reportLineChosen. A large
// object is read and built on a thread of its own while the window says how
// far it has come; only its upload to OpenGL and the drawing happen here.
class GeometryWindow : public QWidget {
    Q_OBJECT

public:
    GeometryWindow(const Session& session, UserDialogs& dialogs, QWidget* parent = nullptr);
    ~GeometryWindow() override;

    void setLanguage(int languageIndex);
    // The file the report comes from, as it was when its load began.
    void setLoadedFile(const std::string& path, std::optional<FileStamp> stamp);
    // Where the save-image dialog starts (the settings' folder).
    void setImageFolder(const QString& folder);
    // Shows the object at the report's caret now; followCaretSoon() once the
    // current event is done (many caret moves, one read).
    void followCaret();
    void followCaretSoon();
    // The comparison whose ghost to draw over the shown object (nullptr: none
    // open); called again whenever its findings change.
    void setComparison(const ComparisonFindings* findings);
    // Page Up / Page Down: asks for the previous / next object's header line.
    void stepObject(int delta);
    // Objects whose record is at most this long are read here at once (less
    // than a millisecond, and no "loading" flashes up between small objects);
    // longer ones beside the window. Tests set 0 to read every one beside it.
    void setReadHereLimit(std::uint64_t bytes) { readHereLimit_ = bytes; }
    // An object is being read beside the window.
    bool reading() const { return job_ != nullptr && !sceneTaken_; }

    WindowPlacement placement() const;
    void applyPlacement(const WindowPlacement& placement);

    // --- what the window shows, for the main window and tests ---
    QWidget* canvas() const { return canvas_; }
    GeometryView* view() const { return view_; }
    const GeometryScene* scene() const { return scene_.get(); }
    const geometry::Camera& camera() const { return camera_; }
    Highlight highlight() const { return highlight_; }
    DrawOptions drawOptions() const { return options_; }
    QString statusText() const;
    QString messageText() const;
    QString infoText() const;
    QString viewText() const;
    bool helpShown() const;
    const ComparisonGhost& ghost() const { return *ghost_; }
    QTreeWidget* legend() const { return legend_; }
    QMenu* contextMenu() const { return contextMenu_; }
    QAction* action(GeometryCommand command) const { return actions_[static_cast<std::size_t>(command)]; }
    // The element drawn at a canvas pixel, and its tooltip text.
    std::optional<ElementRef> elementAt(QPoint pixel) const;
    QString toolTipFor(ElementRef element) const;
    // A click: asks for the element's report line, or says why there is none.
    void activateAt(QPoint pixel);
    // A Shift+click: the first or second point of a measurement.
    void measureAt(QPoint pixel);
    // Writes the current picture as a PNG; false (after telling the user) when it cannot.
    bool saveImageTo(const QString& path);

signals:
    // A report line to select: whole for an element, the caret at its start
    // for an object's header.
    void reportLineChosen(std::size_t line, bool wholeLine);
    // Sent by the reading thread when its work has ended; connected queued,
    // so it is taken up on the window's thread.
    void objectRead();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildCanvas();
    void buildCommands();
    void run(GeometryCommand command);
    void showObject(std::optional<std::size_t> index);
    void readObject(std::size_t index);
    void takeReadObject();
    void showRead(geometry::SceneLoad read);
    void stopReading();
    void letGoOfStopped();
    void showReadProgress();
    void highlightCaretElement();
    void showMessage(std::optional<Msg> key);
    QString messageFor(Msg key) const;
    void setScene(std::shared_ptr<GeometryScene> scene);
    void fillLegend();
    void fitLegend();
    void updateStatus();
    void updateTitle();
    void updateInfo();
    void setHighlight(const Highlight& highlight);
    void setOptions(const DrawOptions& options);
    void legendClicked(QTreeWidgetItem* item);
    bool canvasMouse(QEvent* event);
    void canvasChanged();
    void saveImage();
    void showGhost();
    QString ghostText() const;
    QString text(Msg key) const;
    const ObjectEntry* shownEntry() const;

    const Session& session_;
    UserDialogs& dialogs_;
    FileDialogState imageDialog_;
    int language_ = 0;
    std::string path_;
    std::optional<FileStamp> stamp_;
    std::optional<std::size_t> object_;
    std::shared_ptr<GeometryScene> scene_;
    geometry::Camera camera_;
    Highlight highlight_;
    DrawOptions options_;
    QString note_;     // one-off remark in the status line (cleared by the next object)
    std::optional<Msg> messageKey_;  // catalogue entry shown instead of the drawing
    std::optional<MeasurePoint> measureFrom_;
    bool glFailed_ = false;

    // A read hands over its scene first, to be drawn, and then the scene's
    // pick hierarchy, built meanwhile.
    struct ReadPart {
        geometry::SceneLoad load;
        std::unique_ptr<geometry::Picker> picker;
        const GeometryScene* pickerFor = nullptr;
    };
    using ReadJob = BackgroundJob<ReadPart>;
    std::unique_ptr<ReadJob> job_;                 // the read whose object is to be shown
    bool sceneTaken_ = false;                      // job_ has handed its scene over
    std::vector<std::unique_ptr<ReadJob>> stopping_;  // reads asked to stop, kept until they end
    std::uint64_t readHereLimit_ = 128 * 1024;
    QTimer progressTimer_;

    QStackedWidget* stack_ = nullptr;
    QWidget* canvas_ = nullptr;
    GeometryView* view_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* viewLabel_ = nullptr;
    QLabel* helpLabel_ = nullptr;
    QTreeWidget* legend_ = nullptr;
    QLabel* info_ = nullptr;
    QLabel* status_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    std::vector<QAction*> actions_;
    QTimer followTimer_;
    QTimer wheelRest_;  // the whole object again once the wheel pauses
    ComparisonGhost* ghost_ = nullptr;

    QPoint pressPos_, lastPos_;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    bool dragged_ = false;
};

}  // namespace brantel
