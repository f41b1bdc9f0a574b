#include "ui/geometry/GeometryWindow.h"

#include <QAction>
#include <QBuffer>
#include <QCloseEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/AtomicFile.h"
#include "ui/common/Windows1252.h"
#include "ui/geometry/ComparisonGhost.h"
#include "ui/geometry/GeometryView.h"

namespace brantel {
namespace {

QString catalogueText(Msg key, int language) { return decodeWindows1252(MessageCatalogue(key, language)); }

QIcon Swatch(Rgb colour) {
    QPixmap pixmap(12, 12);
    pixmap.fill(QColor(colour.r, colour.g, colour.b));
    return QIcon(pixmap);
}

// A pause in the wheel's steps this long ends a zoom: long enough to span
// the steps of one turn, short enough that the full picture follows at once.
constexpr int kWheelRestMs = 150;

// The commands, once: their text, their key and whether they switch something on and off.
struct CommandRow {
    GeometryCommand command;
    Msg text;
    QKeyCombination key;
    bool checkable;
};

const CommandRow kCommands[] = {
    {GeometryCommand::Fit, Msg::GeometryActionFit, QKeyCombination(Qt::Key_Home), false},
    {GeometryCommand::FrontView, Msg::GeometryActionFront, QKeyCombination(Qt::Key_1), false},
    {GeometryCommand::RightView, Msg::GeometryActionRight, QKeyCombination(Qt::Key_3), false},
    {GeometryCommand::TopView, Msg::GeometryActionTop, QKeyCombination(Qt::Key_7), false},
    {GeometryCommand::Projection, Msg::GeometryActionProjection, QKeyCombination(Qt::Key_5), true},
    {GeometryCommand::Edges, Msg::GeometryActionEdges, QKeyCombination(Qt::Key_E), true},
    {GeometryCommand::EdgesOnly, Msg::GeometryActionWireframe, QKeyCombination(Qt::Key_W), true},
    {GeometryCommand::BackFaces, Msg::GeometryActionBackFaces, QKeyCombination(Qt::Key_B), true},
    {GeometryCommand::Normals, Msg::GeometryActionNormals, QKeyCombination(Qt::Key_N), true},
    {GeometryCommand::SaveImage, Msg::GeometryActionSaveImage, QKeyCombination(Qt::ControlModifier, Qt::Key_S), false},
    {GeometryCommand::Comparison, Msg::GeometryActionComparison, QKeyCombination(Qt::Key_G), true},
    {GeometryCommand::Help, Msg::GeometryActionHelp, QKeyCombination(Qt::Key_F1), true},
};

}  // namespace

GeometryWindow::GeometryWindow(const Session& session, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), dialogs_(dialogs) {
    setObjectName("GeometryWindow");
    resize(760, 500);
    // A three-quarter view from above to begin with; each object is then fitted into it.
    camera_.orbit(-50, 40);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName("menuBar");
    layout->setMenuBar(menuBar_);
    auto* splitter = new QSplitter(this);
    stack_ = new QStackedWidget(splitter);
    buildCanvas();
    auto* side = new QSplitter(Qt::Vertical, splitter);
    legend_ = new QTreeWidget(side);
    legend_->setObjectName("legend");
    legend_->setRootIsDecorated(false);
    legend_->setColumnCount(4);
    // Every column as wide as its widest text: a stretched last column clips large counts.
    legend_->header()->setStretchLastSection(false);
    legend_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    legend_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    legend_->setFocusPolicy(Qt::NoFocus);
    connect(legend_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { legendClicked(item); });
    info_ = new QLabel(side);
    info_->setObjectName("info");
    info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info_->setMargin(4);
    side->setStretchFactor(0, 1);
    splitter->setStretchFactor(0, 1);
    splitter->setCollapsible(1, false);
    splitter->setSizes({500, 260});
    status_ = new QLabel(this);
    status_->setObjectName("status");
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(splitter, 1);
    layout->addWidget(status_);
    buildCommands();
    ghost_ = new ComparisonGhost(this);
    connect(ghost_, &ComparisonGhost::changed, this, &GeometryWindow::showGhost);
    // On while a comparison is open: the ghost is why one would look.
    action(GeometryCommand::Comparison)->setChecked(true);
    action(GeometryCommand::Comparison)->setEnabled(false);
    wheelRest_.setSingleShot(true);
    wheelRest_.setInterval(kWheelRestMs);
    connect(&wheelRest_, &QTimer::timeout, this, [this] {
        if (view_ && !dragged_) view_->setMoving(false);
    });
    followTimer_.setSingleShot(true);
    followTimer_.setInterval(0);
    connect(&followTimer_, &QTimer::timeout, this, &GeometryWindow::followCaret);
    progressTimer_.setInterval(100);
    connect(&progressTimer_, &QTimer::timeout, this, &GeometryWindow::showReadProgress);
    connect(this, &GeometryWindow::objectRead, this, &GeometryWindow::takeReadObject, Qt::QueuedConnection);
    setLanguage(0);
}

GeometryWindow::~GeometryWindow() {
    // No reading thread may announce anything to a window being taken down:
    // each is stopped and waited for (at most one step of its building).
    stopReading();
    stopping_.clear();
    // The view may still hold the scene until its context is gone.
    if (view_) view_->setScene(nullptr);
}

void GeometryWindow::closeEvent(QCloseEvent* event) {
    // A read nobody will see is stopped; the object is read again when the
    // window follows the caret next.
    if (job_) {
        stopReading();
        object_.reset();
        messageKey_.reset();
    }
    QWidget::closeEvent(event);
}

void GeometryWindow::showEvent(QShowEvent* event) {
    // Opened again after a close stopped its read: the object is read anew.
    followCaretSoon();
    QWidget::showEvent(event);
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
            if (scene_) showMessage(Msg::GeometryNoOpenGL);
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
    // Unobtrusive labels over the drawing: the view's name, and the keys on request.
    const QString overlay = QStringLiteral("QLabel { color: #d8d8d8; background: rgba(30, 30, 36, 170); padding: 3px; }");
    viewLabel_ = new QLabel(canvas_);
    viewLabel_->setObjectName("viewName");
    viewLabel_->setStyleSheet(overlay);
    viewLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    viewLabel_->move(6, 6);
    helpLabel_ = new QLabel(canvas_);
    helpLabel_->setObjectName("help");
    helpLabel_->setStyleSheet(overlay);
    helpLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    helpLabel_->move(6, 34);
    helpLabel_->hide();
    stack_->addWidget(canvas_);
    stack_->addWidget(message_);
}

void GeometryWindow::buildCommands() {
    viewMenu_ = menuBar_->addMenu(QString());
    contextMenu_ = new QMenu(this);
    contextMenu_->setObjectName("contextMenu");
    actions_.assign(std::size(kCommands), nullptr);
    for (const CommandRow& row : kCommands) {
        auto* action = new QAction(this);
        action->setCheckable(row.checkable);
        // Shown in the menus; the keys themselves are read by keyPressEvent,
        // which also knows Ctrl with the axis keys.
        action->setShortcut(QKeySequence(row.key));
        action->setShortcutContext(Qt::WidgetShortcut);
        const GeometryCommand command = row.command;
        connect(action, &QAction::triggered, this, [this, command] { run(command); });
        actions_[static_cast<std::size_t>(command)] = action;
        viewMenu_->addAction(action);
        contextMenu_->addAction(action);
        if (command == GeometryCommand::Projection || command == GeometryCommand::Normals) {
            viewMenu_->addSeparator();
            contextMenu_->addSeparator();
        }
    }
    action(GeometryCommand::Projection)->setChecked(camera_.perspective());
}

void GeometryWindow::run(GeometryCommand command) {
    DrawOptions options = options_;
    switch (command) {
        case GeometryCommand::Fit:
            if (scene_) camera_.fit(scene_->stats.bounds);
            break;
        case GeometryCommand::FrontView: camera_.viewAlong(geometry::AxisView::Front, false); break;
        case GeometryCommand::RightView: camera_.viewAlong(geometry::AxisView::Right, false); break;
        case GeometryCommand::TopView: camera_.viewAlong(geometry::AxisView::Top, false); break;
        case GeometryCommand::Projection:
            if (camera_.perspective() != action(command)->isChecked()) camera_.togglePerspective();
            break;
        case GeometryCommand::Edges:
        case GeometryCommand::EdgesOnly: {
            // The two are one setting: turning one on turns the other off.
            const bool on = action(command)->isChecked();
            const GeometryCommand other =
                command == GeometryCommand::Edges ? GeometryCommand::EdgesOnly : GeometryCommand::Edges;
            if (on) action(other)->setChecked(false);
            options.edges = !on ? EdgeMode::None : command == GeometryCommand::Edges ? EdgeMode::OverFaces : EdgeMode::Only;
            break;
        }
        case GeometryCommand::BackFaces: options.backFaces = action(command)->isChecked(); break;
        case GeometryCommand::Normals: options.normals = action(command)->isChecked(); break;
        case GeometryCommand::SaveImage: saveImage(); return;
        case GeometryCommand::Comparison: showGhost(); return;
        case GeometryCommand::Help:
            helpLabel_->setVisible(action(command)->isChecked());
            helpLabel_->raise();
            return;
    }
    setOptions(options);
    canvasChanged();
}

QString GeometryWindow::text(Msg key) const { return catalogueText(key, language_); }

void GeometryWindow::setLanguage(int languageIndex) {
    language_ = languageIndex;
    legend_->setHeaderLabels({text(Msg::GeometrySurface), text(Msg::GeometrySpheres), text(Msg::GeometryBoxes),
                              text(Msg::GeometryFaces)});
    viewMenu_->setTitle(text(Msg::MenuView));
    for (const CommandRow& row : kCommands) action(row.command)->setText(text(row.text));
    helpLabel_->setText(text(Msg::GeometryHelp));
    helpLabel_->adjustSize();
    imageDialog_.filter = text(Msg::GeometryImageFilter);
    if (!view_) static_cast<QLabel*>(canvas_)->setText(text(Msg::GeometryNoOpenGL));
    if (messageKey_) message_->setText(messageFor(*messageKey_));
    if (glFailed_ && scene_) message_->setText(text(Msg::GeometryNoOpenGL));
    fitLegend();
    updateTitle();
    updateStatus();
    updateInfo();
    canvasChanged();
}

void GeometryWindow::setImageFolder(const QString& folder) { imageDialog_.folder = folder; }

void GeometryWindow::setLoadedFile(const std::string& path, std::optional<FileStamp> stamp) {
    path_ = path;
    stamp_ = stamp;
    // Offsets of the old load mean nothing in the new one.
    stopReading();
    object_.reset();
    messageKey_.reset();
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
    showObject(ObjectAtLine(objects, line));
    highlightCaretElement();
}

void GeometryWindow::highlightCaretElement() {
    Highlight next = highlight_;
    next.element.reset();
    const ObjectEntry* entry = shownEntry();
    if (entry && scene_) {
        const ReportText& report = session_.report;
        const auto line = static_cast<std::int64_t>(report.lineOfOffset(report.SelectionStart()));
        next.element = ElementAtLine(*entry, line, scene_->counts());
    }
    setHighlight(next);
}

void GeometryWindow::showObject(std::optional<std::size_t> index) {
    if (index == object_ && (scene_ || messageKey_)) return;
    object_ = index;
    note_.clear();
    measureFrom_.reset();
    if (view_) view_->setMeasure({});
    if (!index) {
        stopReading();
        setScene(nullptr);
        showMessage(Msg::GeometryNoObject);
    } else {
        readObject(*index);
    }
    updateTitle();
    updateStatus();
}

void GeometryWindow::readObject(std::size_t index) {
    // Only the latest object asked for is ever shown: an earlier read still
    // running is told to stop, and what it makes is never looked at.
    stopReading();
    const std::span<const ObjectEntry> objects = session_.objects.ObjectsInFileOrder;
    if (!stamp_) {
        showRead({geometry::ReadStatus::CannotOpen, nullptr});
        return;
    }
    geometry::RecordPlace place{objects[index].RecordOffset, 0, static_cast<std::int32_t>(index + 1)};
    const std::uint64_t end = index + 1 < objects.size() ? std::uint64_t{objects[index + 1].RecordOffset} : stamp_->size;
    if (end > place.offset) place.bytes = end - place.offset;
    if (place.bytes <= readHereLimit_) {
        showRead(geometry::LoadScene(path_, *stamp_, place));
        return;
    }
    setScene(nullptr);
    sceneTaken_ = false;
    job_ = std::make_unique<ReadJob>();
    job_->start([this, path = path_, stamp = *stamp_, place](ReadJob& job) {
        ReadPart shown;
        shown.load = geometry::LoadScene(path, stamp, place, &job, PickerBuild::Later);
        // Kept here too: the window may let go of it before the hierarchy is built.
        const std::shared_ptr<const GeometryScene> scene = shown.load.scene;
        job.deliver(std::move(shown));
        emit objectRead();
        if (!scene || job.stopRequested()) return;
        ReadPart picking;
        picking.picker = scene->BuildPicker();
        picking.pickerFor = scene.get();
        job.deliver(std::move(picking));
        emit objectRead();
    });
    showMessage(Msg::GeometryLoading);
    progressTimer_.start();
}

void GeometryWindow::stopReading() {
    progressTimer_.stop();
    if (job_) {
        job_->requestStop();
        stopping_.push_back(std::move(job_));
    }
    letGoOfStopped();
}

void GeometryWindow::letGoOfStopped() {
    // Those that have ended go at once (nothing to wait for); the others at a later call.
    std::erase_if(stopping_, [](const std::unique_ptr<ReadJob>& job) { return job->ended(); });
}

void GeometryWindow::showReadProgress() {
    if (messageKey_ == Msg::GeometryLoading) message_->setText(messageFor(Msg::GeometryLoading));
    // The announcement may have come while the result was being handed over.
    if (job_) takeReadObject();
}

void GeometryWindow::takeReadObject() {
    letGoOfStopped();  // the announcement may be of a read asked to stop
    if (!job_) return;
    for (ReadPart& part : job_->take(2)) {
        if (part.picker) {
            if (scene_.get() == part.pickerFor) scene_->setPicker(std::move(part.picker));
            continue;
        }
        progressTimer_.stop();
        sceneTaken_ = true;
        showRead(std::move(part.load));
        highlightCaretElement();
        updateStatus();
    }
    // Handed over just now, or still building the pick hierarchy: the
    // progress timer or the next announcement comes back for it.
    if (!job_->finished()) return;
    if (!sceneTaken_ && job_->failure()) {
        progressTimer_.stop();
        showRead({geometry::ReadStatus::CannotOpen, nullptr});  // out of memory, or the like
    }
    job_.reset();
}

void GeometryWindow::showRead(geometry::SceneLoad read) {
    if (read.status != geometry::ReadStatus::Read || !read.scene) {
        setScene(nullptr);
        showMessage(read.status == geometry::ReadStatus::FileChanged ? Msg::GeometryFileChanged
                                                                     : Msg::GeometryCannotRead);
        return;
    }
    messageKey_.reset();
    // A fresh object is shown whole, seen from where the user last looked.
    camera_.fit(read.scene->stats.bounds);
    setScene(std::move(read.scene));
    if (glFailed_) {
        showMessage(Msg::GeometryNoOpenGL);
    } else {
        stack_->setCurrentWidget(canvas_);
    }
}

void GeometryWindow::showMessage(std::optional<Msg> key) {
    // The lack of OpenGL is not the object's state: a new object clears only the others.
    messageKey_ = key == Msg::GeometryNoOpenGL ? std::nullopt : key;
    if (!key) return;
    message_->setText(messageFor(*key));
    stack_->setCurrentWidget(message_);
}

QString GeometryWindow::messageFor(Msg key) const {
    if (key != Msg::GeometryLoading) return text(key);
    const std::uint64_t total = job_ ? job_->total() : 0;
    const std::uint64_t percent = total == 0 ? 0 : 100 * std::min(job_->done(), total) / total;
    return text(key).replace("%1", QString::number(percent));
}

void GeometryWindow::setScene(std::shared_ptr<GeometryScene> scene) {
    // The view lets go of the old scene before it is freed.
    if (view_) view_->setScene(scene.get());
    scene_ = std::move(scene);
    highlight_ = Highlight{};
    if (view_) view_->setHighlight(highlight_);
    fillLegend();
    updateInfo();
    canvasChanged();
    if (scene_) {
        ghost_->follow(path_, stamp_, scene_->record.index, scene_->record.offset);
    } else {
        ghost_->follow(path_, stamp_, 0, 0);
    }
}

void GeometryWindow::setComparison(const ComparisonFindings* findings) { ghost_->setFindings(findings); }

void GeometryWindow::showGhost() {
    QAction* toggle = action(GeometryCommand::Comparison);
    toggle->setEnabled(ghost_->available());
    const bool shown = toggle->isEnabled() && toggle->isChecked();
    if (view_) view_->setGhost(shown ? ghost_->lines() : nullptr);
    updateStatus();
}

QString GeometryWindow::ghostText() const {
    const QAction* toggle = action(GeometryCommand::Comparison);
    if (!toggle->isEnabled() || !toggle->isChecked()) return {};
    switch (ghost_->state()) {
        case ComparisonGhost::State::Shown:
            return text(Msg::GeometryComparisonChanges)
                .arg(ghost_->otherIndex())
                .arg(ghost_->changedCount())
                .arg(ghost_->removedCount());
        case ComparisonGhost::State::Unchanged: return text(Msg::GeometryComparisonUnchanged);
        case ComparisonGhost::State::NotListed: return text(Msg::GeometryComparisonNotListed);
        case ComparisonGhost::State::Added: return text(Msg::GeometryComparisonAdded);
        case ComparisonGhost::State::CannotRead: return text(Msg::GeometryComparisonCannotRead);
        case ComparisonGhost::State::None:
        case ComparisonGhost::State::Waiting:
        case ComparisonGhost::State::Reading: break;
    }
    return {};
}

void GeometryWindow::fillLegend() {
    legend_->clear();
    if (scene_) {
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
    fitLegend();
}

void GeometryWindow::fitLegend() {
    // The side panel is never narrower than the legend's columns: no count is cut.
    for (int column = 0; column < 4; ++column) legend_->resizeColumnToContents(column);
    legend_->setMinimumWidth(legend_->header()->length() + 2 * legend_->frameWidth() +
                             legend_->verticalScrollBar()->sizeHint().width());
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
    const bool elementChanged = highlight.element != highlight_.element;
    highlight_ = highlight;
    if (view_) view_->setHighlight(highlight_);
    if (elementChanged) updateInfo();
}

void GeometryWindow::setOptions(const DrawOptions& options) {
    options_ = options;
    if (view_) view_->setOptions(options_);
}

void GeometryWindow::updateInfo() {
    if (!scene_ || !highlight_.element) {
        info_->setText(text(Msg::GeometryNothingSelected));
        return;
    }
    info_->setText(decodeWindows1252(ElementInfoText(scene_->record, *highlight_.element, language_)));
}

void GeometryWindow::canvasChanged() {
    action(GeometryCommand::Projection)->setChecked(camera_.perspective());
    QString name = text(Msg::GeometryViewFree);
    if (const auto named = camera_.namedView()) {
        static constexpr Msg kNames[3][2] = {{Msg::GeometryViewFront, Msg::GeometryViewBack},
                                             {Msg::GeometryViewRight, Msg::GeometryViewLeft},
                                             {Msg::GeometryViewTop, Msg::GeometryViewBottom}};
        name = text(kNames[static_cast<int>(named->axis)][named->opposite ? 1 : 0]);
    }
    viewLabel_->setText(name + QStringLiteral(" \u00b7 ") +
                        text(camera_.perspective() ? Msg::GeometryPerspective : Msg::GeometryOrthographic));
    viewLabel_->adjustSize();
    viewLabel_->setVisible(scene_ != nullptr);
    canvas_->update();
}

const ObjectEntry* GeometryWindow::shownEntry() const {
    // The lists may have been emptied since (Delete Output Text) until the caret is followed again.
    const std::span<const ObjectEntry> objects = session_.objects.ObjectsInFileOrder;
    return object_ && *object_ < objects.size() ? &objects[*object_] : nullptr;
}

void GeometryWindow::updateTitle() {
    const QString title = text(Msg::GeometryTitle);
    const ObjectEntry* entry = shownEntry();
    setWindowTitle(entry ? decodeWindows1252(entry->Name.view()) + " - " + title : title);
}

QString GeometryWindow::statusText() const { return status_->text(); }
QString GeometryWindow::messageText() const {
    return stack_->currentWidget() == message_ ? message_->text() : QString();
}
QString GeometryWindow::infoText() const { return info_->text(); }
QString GeometryWindow::viewText() const { return viewLabel_->text(); }
bool GeometryWindow::helpShown() const { return !helpLabel_->isHidden(); }

void GeometryWindow::updateStatus() {
    if (!scene_) {
        status_->setText(note_);
        return;
    }
    const geometry::DrawStats& s = scene_->stats;
    const auto& declared = scene_->record.declared;
    // A record cut short gives its count as the file states it and how many elements were read.
    const auto part = [&](Msg key, Section section, std::uint32_t read) {
        const std::uint32_t stated = ElementsRun(declared[SectionNumber(section)]);
        QString count = QString::number(std::max(stated, read));
        if (stated > read) count += " " + text(Msg::GeometryCountRead).replace("%1", QString::number(read));
        return text(key) + count;
    };
    QStringList parts{part(Msg::LabelSphereCount, Section::Spheres, s.spheres),
                      part(Msg::LabelBoxCount, Section::Boxes, s.boxes),
                      part(Msg::LabelVertexCount, Section::Vertices, s.vertices),
                      part(Msg::LabelFaceCount, Section::Faces, s.faces)};
    const auto extra = [this](Msg key, std::uint32_t count) { return text(key) + QString::number(count); };
    if (s.facesBeyondVertexCount > 0) parts << extra(Msg::GeometryFacesBeyondVertexCount, s.facesBeyondVertexCount);
    const std::uint32_t nonFinite = s.nonFiniteVertices + s.nonFiniteSpheres + s.nonFiniteBoxes;
    if (nonFinite > 0) parts << extra(Msg::GeometryNonFinite, nonFinite);
    if (s.unusedVertices > 0) parts << extra(Msg::GeometryUnusedVertices, s.unusedVertices);
    if (!note_.isEmpty()) parts << note_;
    if (const QString ghost = ghostText(); !ghost.isEmpty()) parts << ghost;
    status_->setText(parts.join(QStringLiteral("   ")));
}

void GeometryWindow::saveImage() {
    const std::optional<QString> chosen = dialogs_.chooseFileToSave(this, imageDialog_);
    if (chosen) saveImageTo(*chosen);
}

bool GeometryWindow::saveImageTo(const QString& path) {
    const QImage image = view_ && !glFailed_ ? view_->grabWholePicture() : canvas_->grab().toImage();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoded whole in memory first, then put in place in one go: the file is
    // either the complete picture or as it was.
    const bool encoded = !image.isNull() && image.save(&buffer, "PNG");
    const std::string target = QFile::encodeName(path).toStdString();
    if (encoded && ReplaceFileAtomically(target, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                         0666) == ReplaceResult::Done) {
        return true;
    }
    dialogs_.error(this, text(Msg::GeometryImageNotSaved) + path);
    return false;
}

WindowPlacement GeometryWindow::placement() const { return {x(), y(), width(), height()}; }

void GeometryWindow::applyPlacement(const WindowPlacement& placement) {
    move(placement.left, placement.top);
    resize(placement.width, placement.height);
}

}  // namespace brantel
