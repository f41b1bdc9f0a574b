#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "geometry/Camera.h"
#include "geometry/GeometryLink.h"
#include "geometry/GeometryScene.h"
#include "geometry/RecordGeometry.h"
#include "report/Session.h"
#include "settings/Settings.h"

class QLabel;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace brantel {

class GeometryView;

// The geometry window: draws the object under the report's caret and links
// its elements to their report lines and back. Camera, picking and linking
// run on the CPU, so all of it works (and is tested) without OpenGL; only
// the drawing needs a context.
class GeometryWindow : public QWidget {
    Q_OBJECT

public:
    GeometryWindow(Session& session, QWidget* parent = nullptr);
    ~GeometryWindow() override;

    void setLanguage(int languageIndex);
    // The file the report comes from, as it was when its load began.
    void setLoadedFile(const std::string& path, std::optional<FileStamp> stamp);
    // Shows the object at the report's caret now; followCaretSoon() once the
    // current event is done (many caret moves, one read).
    void followCaret();
    void followCaretSoon();
    // Page Up / Page Down: the caret to the previous / next object's header.
    void stepObject(int delta);

    WindowPlacement placement() const;
    void applyPlacement(const WindowPlacement& placement);

    // --- what the window shows, for the main window and tests ---
    QWidget* canvas() const { return canvas_; }
    GeometryView* view() const { return view_; }
    const GeometryScene* scene() const { return scene_.get(); }
    const geometry::Camera& camera() const { return camera_; }
    Highlight highlight() const { return highlight_; }
    QString statusText() const;
    QString messageText() const;
    QTreeWidget* legend() const { return legend_; }
    // The element drawn at a canvas pixel, and its tooltip text.
    std::optional<ElementRef> elementAt(QPoint pixel) const;
    QString toolTipFor(ElementRef element) const;
    // A click: selects the element's report line, or says why there is none.
    void activateAt(QPoint pixel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildCanvas();
    void showObject(std::optional<std::size_t> index);
    void readObject(std::size_t index);
    void showMessage(const QString& text);
    void setScene(std::unique_ptr<GeometryScene> scene);
    void fillLegend();
    void updateStatus();
    void updateTitle();
    void setHighlight(const Highlight& highlight);
    void legendClicked(QTreeWidgetItem* item);
    bool canvasMouse(QEvent* event);
    void canvasChanged();
    QString text(int key) const;
    const ObjectEntry* shownEntry() const;

    Session& session_;
    int language_ = 0;
    std::string path_;
    std::optional<FileStamp> stamp_;
    std::optional<std::size_t> object_;
    std::unique_ptr<GeometryScene> scene_;
    geometry::Camera camera_;
    Highlight highlight_;
    QString note_;     // one-off remark in the status line (cleared by the next object)
    int messageKey_ = -1;  // catalogue entry shown instead of the drawing, or -1
    bool glFailed_ = false;

    QStackedWidget* stack_ = nullptr;
    QWidget* canvas_ = nullptr;
    GeometryView* view_ = nullptr;
    QLabel* message_ = nullptr;
    QTreeWidget* legend_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer followTimer_;

    QPoint pressPos_, lastPos_;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    bool dragged_ = false;
};

}  // namespace brantel
