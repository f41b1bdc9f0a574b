#include "ui/geometry/GeometryWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/geometry/GeometryView.h"
#include "locale/MessageCatalogue.h"
#include "ui/common/Windows1252.h"

namespace brantel {
namespace {

QString catalogueText(Msg key, int language) { return decodeWindows1252(MessageCatalogue(key, language)); }

QIcon Swatch(Rgb colour) {
    QPixmap pixmap(12, 12);
    pixmap.fill(QColor(colour.r, colour.g, colour.b));
    return QIcon(pixmap);
}

}  // namespace

GeometryWindow::GeometryWindow(Session& session, QWidget* parent) : QWidget(parent, Qt::Window), session_(session) {
    setObjectName("GeometryWindow");
    resize(700, 480);
    // A three-quarter view from above to begin with; each object is then fitted into it.
    camera_.orbit(-50, 40);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* splitter = new QSplitter(this);
    stack_ = new QStackedWidget(splitter);
    buildCanvas();
    legend_ = new QTreeWidget(splitter);
    legend_->setObjectName("legend");
    legend_->setRootIsDecorated(false);
    legend_->setColumnCount(4);
    legend_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    legend_->setFocusPolicy(Qt::NoFocus);
    connect(legend_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { legendClicked(item); });
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({470, 230});
    status_ = new QLabel(this);
    status_->setObjectName("status");
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(splitter, 1);
    layout->addWidget(status_);
    followTimer_.setSingleShot(true);
    followTimer_.setInterval(0);
    connect(&followTimer_, &QTimer::timeout, this, &GeometryWindow::followCaret);
    setLanguage(0);
}

GeometryWindow::~GeometryWindow() {
    // The view may still hold the scene until its context is gone.
    if (view_) view_->setScene(nullptr);
}

void GeometryWindow::buildCanvas() {
    message_ = new QLabel(stack_);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    if (GeometryView::openGLAvailable()) {
        view_ = new GeometryView(camera_, stack_);
        canvas_ = view_;
        connect(view_, &GeometryView::openGLFailed, this, [this] {
            // The context exists but cannot run the shaders: say so where it would draw.
            glFailed_ = true;
            if (scene_) showMessage(text(int(Msg::GeometryNoOpenGL)));
        });
    } else {
        // Everything but the drawing goes on: picking and linking need no context.
        auto* placeholder = new QLabel(stack_);
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setWordWrap(true);
        canvas_ = placeholder;
    }
    canvas_->setObjectName("canvas");
    canvas_->setMouseTracking(true);
    canvas_->setFocusPolicy(Qt::StrongFocus);
    canvas_->installEventFilter(this);
    stack_->addWidget(canvas_);
    stack_->addWidget(message_);
}

QString GeometryWindow::text(int key) const { return catalogueText(static_cast<Msg>(key), language_); }

void GeometryWindow::setLanguage(int languageIndex) {
    language_ = languageIndex;
    legend_->setHeaderLabels({text(int(Msg::GeometrySurface)), text(int(Msg::GeometrySpheres)),
                              text(int(Msg::GeometryBoxes)), text(int(Msg::GeometryFaces))});
    if (!view_) static_cast<QLabel*>(canvas_)->setText(text(int(Msg::GeometryNoOpenGL)));
    if (messageKey_ >= 0) message_->setText(text(messageKey_));
    if (glFailed_ && scene_) message_->setText(text(int(Msg::GeometryNoOpenGL)));
    updateTitle();
    updateStatus();
}

void GeometryWindow::setLoadedFile(const std::string& path, std::optional<FileStamp> stamp) {
    path_ = path;
    stamp_ = stamp;
    // Offsets of the old load mean nothing in the new one.
    object_.reset();
    messageKey_ = -1;
    setScene(nullptr);
    followCaretSoon();
}

void GeometryWindow::followCaretSoon() { followTimer_.start(); }

void GeometryWindow::followCaret() {
    followTimer_.stop();
    // The lists grow during a load; the main window calls again at its end.
    if (session_.loading) return;
    const ReportText& report = session_.report;
    const auto line = static_cast<std::int64_t>(report.lineOfOffset(report.SelectionStart()));
    const std::span<const ObjectEntry> objects = session_.objects.ObjectsInFileOrder;
    const std::optional<std::size_t> index = ObjectAtLine(objects, line);
    showObject(index);
    Highlight next = highlight_;
    next.element.reset();
    if (index && scene_) next.element = ElementAtLine(objects[*index], line, scene_->counts());
    setHighlight(next);
}

void GeometryWindow::showObject(std::optional<std::size_t> index) {
    if (index == object_ && (scene_ || messageKey_ >= 0)) return;
    object_ = index;
    note_.clear();
    if (!index) {
        setScene(nullptr);
        showMessage(text(int(Msg::GeometryNoObject)));
        messageKey_ = static_cast<int>(Msg::GeometryNoObject);
    } else {
        readObject(*index);
    }
    updateTitle();
    updateStatus();
}

void GeometryWindow::readObject(std::size_t index) {
    const ObjectEntry& entry = session_.objects.ObjectsInFileOrder[index];
    geometry::RecordRead read;
    if (stamp_) {
        read = geometry::ReadRecordGeometry(path_, *stamp_, entry.RecordOffset, static_cast<std::int32_t>(index + 1));
    } else {
        read.status = geometry::ReadStatus::CannotOpen;
    }
    if (read.status != geometry::ReadStatus::Read) {
        setScene(nullptr);
        messageKey_ = static_cast<int>(read.status == geometry::ReadStatus::FileChanged ? Msg::GeometryFileChanged
                                                                                         : Msg::GeometryCannotRead);
        showMessage(text(messageKey_));
        return;
    }
    messageKey_ = -1;
    auto scene = std::make_unique<GeometryScene>(std::move(read.geometry));
    // A fresh object is shown whole, seen from where the user last looked.
    camera_.fit(scene->stats.bounds);
    setScene(std::move(scene));
    if (glFailed_) {
        showMessage(text(int(Msg::GeometryNoOpenGL)));
    } else {
        stack_->setCurrentWidget(canvas_);
    }
}

void GeometryWindow::showMessage(const QString& message) {
    message_->setText(message);
    stack_->setCurrentWidget(message_);
}

void GeometryWindow::setScene(std::unique_ptr<GeometryScene> scene) {
    // The view lets go of the old scene before it is freed.
    if (view_) view_->setScene(scene.get());
    scene_ = std::move(scene);
    highlight_ = Highlight{};
    if (view_) view_->setHighlight(highlight_);
    fillLegend();
    canvas_->update();
}

void GeometryWindow::fillLegend() {
    legend_->clear();
    if (!scene_) return;
    QList<QTreeWidgetItem*> items;
    for (const geometry::SurfaceRow& row : scene_->stats.surfaces) {
        auto* item = new QTreeWidgetItem(QStringList{QString::number(row.surface), QString::number(row.spheres),
                                                     QString::number(row.boxes), QString::number(row.faces)});
        item->setIcon(0, Swatch(row.colour));
        for (int column = 1; column < 4; ++column) item->setTextAlignment(column, Qt::AlignRight);
        items.append(item);
    }
    legend_->addTopLevelItems(items);
}

void GeometryWindow::legendClicked(QTreeWidgetItem* item) {
    const int row = legend_->indexOfTopLevelItem(item);
    Highlight next = highlight_;
    // A second click on the same value takes its highlight off again.
    next.row = next.row == row ? -1 : row;
    if (next.row < 0) legend_->clearSelection();
    setHighlight(next);
}

void GeometryWindow::setHighlight(const Highlight& highlight) {
    if (highlight == highlight_) return;
    highlight_ = highlight;
    if (view_) view_->setHighlight(highlight_);
}

const ObjectEntry* GeometryWindow::shownEntry() const {
    // The lists may have been emptied since (Delete Output Text) until the caret is followed again.
    const std::span<const ObjectEntry> objects = session_.objects.ObjectsInFileOrder;
    return object_ && *object_ < objects.size() ? &objects[*object_] : nullptr;
}

void GeometryWindow::updateTitle() {
    const QString title = text(int(Msg::GeometryTitle));
    const ObjectEntry* entry = shownEntry();
    setWindowTitle(entry ? decodeWindows1252(entry->Name.view()) + " - " + title : title);
}

QString GeometryWindow::statusText() const { return status_->text(); }
QString GeometryWindow::messageText() const {
    return stack_->currentWidget() == message_ ? message_->text() : QString();
}

void GeometryWindow::updateStatus() {
    if (!scene_) {
        status_->setText(note_);
        return;
    }
    const geometry::DrawStats& s = scene_->stats;
    const auto part = [this](Msg key, std::uint32_t count) { return text(int(key)) + QString::number(count); };
    QStringList parts{part(Msg::LabelSphereCount, s.spheres), part(Msg::LabelBoxCount, s.boxes),
                      part(Msg::LabelVertexCount, s.vertices), part(Msg::LabelFaceCount, s.faces)};
    if (s.facesBeyondVertexCount > 0) parts << part(Msg::GeometryFacesBeyondVertexCount, s.facesBeyondVertexCount);
    const std::uint32_t nonFinite = s.nonFiniteVertices + s.nonFiniteSpheres + s.nonFiniteBoxes;
    if (nonFinite > 0) parts << part(Msg::GeometryNonFinite, nonFinite);
    if (s.unusedVertices > 0) parts << part(Msg::GeometryUnusedVertices, s.unusedVertices);
    if (!note_.isEmpty()) parts << note_;
    status_->setText(parts.join(QStringLiteral("   ")));
}

WindowPlacement GeometryWindow::placement() const { return {x(), y(), width(), height()}; }

void GeometryWindow::applyPlacement(const WindowPlacement& placement) {
    move(placement.left, placement.top);
    resize(placement.width, placement.height);
}

}  // namespace brantel
