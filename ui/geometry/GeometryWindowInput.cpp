// The geometry window's mouse and keys: camera moves, picking, measuring,
// tooltips, the context menu and stepping from object to object.
#include <QAction>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

#include "ui/geometry/GeometryView.h"
#include "ui/geometry/GeometryWindow.h"
#include "locale/MessageCatalogue.h"
#include "ui/common/Windows1252.h"

namespace brantel {
namespace {

// The distance is counted as horizontal plus vertical pixels from the press: a move of 2 and 1
// gives 3 and is still a click, one of 2 and 2 gives 4 and becomes a drag.
constexpr int kClickSlop = 3;      // pixels a click may move and still count
constexpr float kPointPixels = 4;  // how near a vertex point must be

constexpr float kSnapPixels = 8;   // how near a corner a measured point snaps to it

// Seven significant digits, with no trailing zeros: 0.5 stays "0.5", while 1234567.875 is shown as
// "1234568".
QString Number(float value) { return QString::number(static_cast<double>(value), 'g', 7); }
QString Point(geometry::Vec3f p) { return Number(p.x) + "; " + Number(p.y) + "; " + Number(p.z); }
// Pads to at least three digits and never cuts: 7 becomes "007", 1234 stays "1234".
QString ElementNumber(std::uint32_t index) { return QStringLiteral("%1").arg(index, 3, 10, QLatin1Char('0')); }

}  // namespace

// Sends a ray from the camera through the pixel and asks the scene's picker what it meets. The
// tolerance is derived from the canvas height, so four pixels stay four pixels at whatever zoom.
// Clicks and tooltips both come through here and therefore agree on the element under the mouse.
std::optional<ElementRef> GeometryWindow::elementAt(QPoint pixel) const {
    // A large object is drawn before its pick hierarchy is ready: a click
    // in those moments finds nothing.
    if (!scene_ || !scene_->hasPicker()) return std::nullopt;
    const int w = canvas_->width(), h = canvas_->height();
    const geometry::Ray ray = camera_.rayThroughPixel(static_cast<float>(pixel.x()), static_cast<float>(pixel.y()), w, h);
    const auto hit = scene_->picker().pick(ray, camera_.toleranceFor(kPointPixels, h));
    if (!hit) return std::nullopt;
    return ElementRef{hit->kind, hit->index};
}

// The element must come from elementAt on the scene still shown: neither scene_ nor the index is
// checked here. The text is the kind and number on one line and the values on the next, followed
// by a surface line for all kinds but the vertex.
QString GeometryWindow::toolTipFor(ElementRef element) const {
    const geometry::RecordGeometry& r = scene_->record;
    const auto surface = [this](std::uint32_t value) {
        return "\n" + text(Msg::GeometrySurface) + ": " + QString::number(value);
    };
    const QString number = ElementNumber(element.index);
    switch (element.kind) {
        case geometry::PickKind::Sphere: {
            const geometry::Sphere& s = r.spheres[element.index];
            return text(Msg::GeometrySphere) + " " + number + "\n" + Number(s.radius) + " | " + Point(s.center) +
                   surface(s.surface);
        }
        case geometry::PickKind::Box: {
            const geometry::Box& b = r.boxes[element.index];
            return text(Msg::GeometryBox) + " " + number + "\n" + Point(b.minimum) + " | " + Point(b.maximum) +
                   surface(b.surface);
        }
        case geometry::PickKind::Vertex:
            return text(Msg::GeometryVertex) + " " + number + "\n" + Point(r.vertices[element.index]);
        case geometry::PickKind::Face: {
            const geometry::Face& f = r.faces[element.index];
            return text(Msg::GeometryFace) + " " + number + "\n" + QString::number(f.a) + "; " +
                   QString::number(f.b) + "; " + QString::number(f.c) + surface(f.surface);
        }
    }
    return {};
}

void GeometryWindow::activateAt(QPoint pixel) {
    const std::optional<ElementRef> element = elementAt(pixel);
    const ObjectEntry* entry = shownEntry();
    if (!element || !entry) return;
    const std::int64_t line = ReportLineOf(*entry, *element);
    // The sign is tested first, because a negative line cast to size_t would turn into a huge
    // number.
    if (line < 0 || static_cast<std::size_t>(line) >= session_.report.LineCount()) {
        note_ = text(Msg::GeometryNoReportLine);
        updateStatus();
        return;
    }
    note_.clear();
    updateStatus();
    // Once the line is selected the caret stands on it, and the element
    // lights up as it would for any caret move.
    emit reportLineChosen(static_cast<std::size_t>(line), true);
}

// Measuring takes two calls. The first keeps its point in measureFrom_, the second shows the
// result and empties it, so a third call starts a new measurement. A click that hits nothing
// returns early and leaves a first point waiting.
void GeometryWindow::measureAt(QPoint pixel) {
    if (!scene_ || !scene_->hasPicker()) return;
    const int w = canvas_->width(), h = canvas_->height();
    const geometry::Ray ray = camera_.rayThroughPixel(static_cast<float>(pixel.x()), static_cast<float>(pixel.y()), w, h);
    const auto hit = scene_->picker().pick(ray, camera_.toleranceFor(kPointPixels, h));
    if (!hit) return;
    // The snap tolerance is twice the pick tolerance, so a click that hits an element can still be
    // drawn to a corner up to eight pixels away.
    const MeasurePoint point = MeasurePointOf(scene_->record, ray, *hit, camera_.toleranceFor(kSnapPixels, h));
    if (!measureFrom_) {
        measureFrom_ = point;
        note_ = text(Msg::GeometryMeasureFirst);
        if (view_) view_->setMeasure({point.position});
    } else {
        note_ = decodeWindows1252(MeasureText(measureFrom_->position, point.position, language_));
        if (view_) view_->setMeasure({measureFrom_->position, point.position});
        measureFrom_.reset();
    }
    updateStatus();
}

// Moves only by announcing a header line; the receiver places the caret, and the shown object
// follows from that. Nothing happens during a load or when the step would leave the list.
void GeometryWindow::stepObject(int delta) {
    const std::span<const ObjectEntry> objects = session_.objects.ObjectsInFileOrder;
    if (objects.empty() || session_.loading) return;
    const ReportText& report = session_.report;
    const auto line = static_cast<std::int64_t>(report.lineOfOffset(report.SelectionStart()));
    const std::optional<std::size_t> here = ObjectAtLine(objects, line);
    // With the caret in object 4, a delta of 1 gives 5, which is refused below if there are only 5
    // objects. When no object is found at the caret's line, stepping forward goes to the first one
    // and stepping back gives -1, which is refused too.
    std::int64_t next = here ? static_cast<std::int64_t>(*here) + delta : (delta > 0 ? 0 : -1);
    if (next < 0 || next >= static_cast<std::int64_t>(objects.size())) return;
    // NameLine counts from 1, the signal's line from 0.
    emit reportLineChosen(static_cast<std::size_t>(objects[static_cast<std::size_t>(next)].NameLine - 1), false);
}

void GeometryWindow::keyPressEvent(QKeyEvent* event) {
    const bool opposite = event->modifiers().testFlag(Qt::ControlModifier);
    switch (event->key()) {
        case Qt::Key_PageUp: stepObject(-1); break;
        case Qt::Key_PageDown: stepObject(1); break;
        // Ctrl looks from the other side, which has no menu entry of its own.
        case Qt::Key_1: camera_.viewAlong(geometry::AxisView::Front, opposite); canvasChanged(); break;
        case Qt::Key_3: camera_.viewAlong(geometry::AxisView::Right, opposite); canvasChanged(); break;
        case Qt::Key_7: camera_.viewAlong(geometry::AxisView::Top, opposite); canvasChanged(); break;
        // Matched by the key alone, since many keyboards need Shift to type a question mark.
        case Qt::Key_Question: action(GeometryCommand::Help)->trigger(); break;
        default: {
            // The pressed combination includes its modifiers, so a plain letter does not trigger a
            // shortcut that asks for Ctrl as well. A key without a match goes to the base class
            // and must not reach the accept at the end, or a parent widget would never see it.
            const QKeySequence pressed(event->keyCombination());
            QAction* match = nullptr;
            for (QAction* a : actions_) {
                if (a->shortcut() == pressed) match = a;
            }
            if (!match) {
                QWidget::keyPressEvent(event);
                return;
            }
            match->trigger();
        }
    }
    event->accept();
}

bool GeometryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == canvas_ && canvasMouse(event)) return true;
    return QWidget::eventFilter(watched, event);
}

// Returns true for events used up here, which then do not reach the canvas itself. A press records
// where it began, a move turns it into a drag once it passes the slop, and the release decides
// between a click and the end of a drag.
bool GeometryWindow::canvasMouse(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* e = static_cast<QMouseEvent*>(event);
            pressPos_ = lastPos_ = e->position().toPoint();
            pressButton_ = e->button();
            dragged_ = false;
            return true;
        }
        case QEvent::MouseMove: {
            const auto* e = static_cast<QMouseEvent*>(event);
            const QPoint pos = e->position().toPoint();
            const QPoint delta = pos - lastPos_;
            lastPos_ = pos;
            if (e->buttons() == Qt::NoButton) return false;
            if (!dragged_ && (pos - pressPos_).manhattanLength() > kClickSlop) {
                dragged_ = true;
                if (view_) view_->setMoving(true);
            }
            // Panning wins over orbiting: the left button with Shift held pans. A right-button
            // drag without Shift moves nothing, but it still counts as a drag, so no menu opens at
            // its end.
            const bool pan = e->buttons().testFlag(Qt::MiddleButton) || e->modifiers().testFlag(Qt::ShiftModifier);
            if (pan) {
                camera_.pan(float(delta.x()), float(delta.y()), canvas_->width(), canvas_->height());
            } else if (e->buttons().testFlag(Qt::LeftButton)) {
                camera_.orbit(float(delta.x()), float(delta.y()));
            }
            canvasChanged();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const auto* e = static_cast<QMouseEvent*>(event);
            // Only the button that was pressed last, released without a drag, makes a click. Its
            // position is that of the release.
            if (e->button() == pressButton_ && !dragged_) {
                const QPoint at = e->position().toPoint();
                if (e->button() == Qt::LeftButton && e->modifiers().testFlag(Qt::ShiftModifier)) {
                    measureAt(at);
                } else if (e->button() == Qt::LeftButton) {
                    activateAt(at);
                } else if (e->button() == Qt::RightButton) {
                    contextMenu_->popup(canvas_->mapToGlobal(at));
                }
            }
            pressButton_ = Qt::NoButton;
            // The whole object again once the mouse lets go.
            if (dragged_ && view_) view_->setMoving(false);
            dragged_ = false;
            return true;
        }
        case QEvent::Wheel: {
            const auto* e = static_cast<QWheelEvent*>(event);
            const QPointF pos = e->position();
            // Qt reports 120 for one notch of a common wheel, so a notch gives 1.0, two notches
            // back -2.0, and a fine step of 30 gives 0.25.
            camera_.zoom(float(e->angleDelta().y()) / 120.0f, float(pos.x()), float(pos.y()), canvas_->width(),
                         canvas_->height());
            // Each step is drawn from the coarse copy, as while dragging.
            if (view_) view_->setMoving(true);
            // Starting a running timer begins its wait anew, so it fires only after the last wheel
            // step of a series.
            wheelRest_.start();
            canvas_->update();
            return true;
        }
        case QEvent::ToolTip: {
            const auto* e = static_cast<QHelpEvent*>(event);
            // A found element also proves that scene_ is set, which toolTipFor relies on.
            const std::optional<ElementRef> element = elementAt(e->pos());
            if (element) {
                QToolTip::showText(e->globalPos(), toolTipFor(*element), canvas_);
            } else {
                QToolTip::hideText();
            }
            return true;
        }
        default: return false;
    }
}

}  // namespace brantel
