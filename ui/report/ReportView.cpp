/*
 * Shows a report of any length as a grid of equal character cells, drawing just the lines and
 * columns in sight. ReportText owns the text, caret and selection; the view changes them there and
 * repaints when told as its observer. Positions are kept as 64-bit lines and columns, and
 * ScrollScale maps them to the int range of the scroll bars. Text changes only mark the ranges
 * dirty, so code that scrolls or hit-tests calls ensureRanges first. While a batch is open the
 * view is frozen: it paints a saved picture, ignores mouse and movement keys, and catches up when
 * the batch closes.
 */
#include "ui/report/ReportView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>

#include "locale/MessageCatalogue.h"
#include "ui/common/Windows1252.h"

namespace brantel {

// --- ScrollScale ---

ScrollScale::ScrollScale(std::uint64_t maxPosition) noexcept : max_(maxPosition) {
    constexpr auto intMax = static_cast<std::uint64_t>(INT_MAX);
    // The factor is rounded up so that the slider's range fits an int. A maximum of 5,000,000,000
    // gives factor 3 and a slider maximum of 1,666,666,667, whose last step is shorter than the
    // others.
    factor_ = max_ <= intMax ? 1 : max_ / intMax + (max_ % intMax ? 1 : 0);
    sliderMax_ = static_cast<int>(max_ / factor_ + (max_ % factor_ ? 1 : 0));
}

// With factor 3, slider value 10 means position 30; positions 31 and 32 cannot be reached through
// the slider, only through the view's own setters.
std::uint64_t ScrollScale::position(int sliderValue) const noexcept {
    if (sliderValue <= 0) return 0;
    // The slider's end is the end even when factor does not divide it.
    if (sliderValue >= sliderMax_) return max_;
    return static_cast<std::uint64_t>(sliderValue) * factor_;
}

int ScrollScale::sliderValue(std::uint64_t position) const noexcept {
    // Rounding down below leaves the slider's end to the true maximum, so a bar at its end means
    // that nothing more follows.
    if (position >= max_) return sliderMax_;
    return static_cast<int>(position / factor_);
}

// --- ReportView ---

namespace {

// Tries Courier New, then the system's fixed font, then any monospace family, since the whole view
// computes positions from one cell width.
QFont chooseFont() {
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(12);
    font.setStyleHint(QFont::TypeWriter);
    // QFontInfo tells the font actually matched, where QFont would only repeat the name asked for.
    if (QFontInfo(font).family().compare(QStringLiteral("Courier New"), Qt::CaseInsensitive) != 0) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(12);
        if (!QFontInfo(font).fixedPitch()) {
            font.setFamily(QStringLiteral("monospace"));
            font.setStyleHint(QFont::Monospace);
            font.setFixedPitch(true);
        }
    }
    // Cells are computed by multiplication; pairs must not move closer.
    font.setKerning(false);
    return font;
}

// Stops at 0, where the unsigned difference would wrap: a report of 5 lines in a view of 30 rows
// has nothing to scroll.
std::uint64_t saturatingSub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Drawn as a placeholder box: they have no glyph of their own.
bool isControlByte(std::uint8_t b) {
    // The bytes from 0x81 up listed here are the ones Windows-1252 leaves unassigned.
    return b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// All bytes from 0x80 up count as letters, so a double click does not split a word at an umlaut.
bool isWordByte(std::uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' ||
           b >= 0x80;
}

// Floor division for pixel positions left of or above the text.
std::int64_t floorDiv(qreal v) { return static_cast<std::int64_t>(std::floor(v)); }

// Stops at 0 but not at an upper end, which callers limit themselves. The negation is done on
// delta + 1, so that even the smallest int64 does not overflow: -3 becomes 2, then 3.
std::uint64_t shifted(std::uint64_t base, std::int64_t delta) {
    if (delta >= 0) return base + static_cast<std::uint64_t>(delta);
    return saturatingSub(base, static_cast<std::uint64_t>(-(delta + 1)) + 1);
}

enum class KeyCommand { None, Left, Right, Up, Down, PageUp, PageDown, Home, End, TextStart, TextEnd, SelectAll, Copy };

// `extend` keeps the anchor where it is, so the selection grows or shrinks with the caret.
struct KeyBinding {
    QKeySequence::StandardKey key;
    KeyCommand command;
    bool extend;
};

// StandardKey follows the platform's own key assignments. Both event() and keyPressEvent look keys
// up here, so the keys claimed from the window's shortcuts are the same as the keys handled.
constexpr KeyBinding kKeyBindings[] = {
    {QKeySequence::MoveToPreviousChar, KeyCommand::Left, false},
    {QKeySequence::SelectPreviousChar, KeyCommand::Left, true},
    {QKeySequence::MoveToNextChar, KeyCommand::Right, false},
    {QKeySequence::SelectNextChar, KeyCommand::Right, true},
    {QKeySequence::MoveToPreviousLine, KeyCommand::Up, false},
    {QKeySequence::SelectPreviousLine, KeyCommand::Up, true},
    {QKeySequence::MoveToNextLine, KeyCommand::Down, false},
    {QKeySequence::SelectNextLine, KeyCommand::Down, true},
    {QKeySequence::MoveToPreviousPage, KeyCommand::PageUp, false},
    {QKeySequence::SelectPreviousPage, KeyCommand::PageUp, true},
    {QKeySequence::MoveToNextPage, KeyCommand::PageDown, false},
    {QKeySequence::SelectNextPage, KeyCommand::PageDown, true},
    {QKeySequence::MoveToStartOfLine, KeyCommand::Home, false},
    {QKeySequence::SelectStartOfLine, KeyCommand::Home, true},
    {QKeySequence::MoveToEndOfLine, KeyCommand::End, false},
    {QKeySequence::SelectEndOfLine, KeyCommand::End, true},
    {QKeySequence::MoveToStartOfDocument, KeyCommand::TextStart, false},
    {QKeySequence::SelectStartOfDocument, KeyCommand::TextStart, true},
    {QKeySequence::MoveToEndOfDocument, KeyCommand::TextEnd, false},
    {QKeySequence::SelectEndOfDocument, KeyCommand::TextEnd, true},
    {QKeySequence::SelectAll, KeyCommand::SelectAll, false},
    {QKeySequence::Copy, KeyCommand::Copy, false},
};

// The first match wins; null means the key is not the view's.
const KeyBinding* bindingFor(const QKeyEvent* e) {
    for (const KeyBinding& b : kKeyBindings) {
        if (e->matches(b.key)) return &b;
    }
    return nullptr;
}

}  // namespace

// The report is held by reference and must outlive the view, whose destructor still calls it.
ReportView::ReportView(ReportText& report, QWidget* parent)
    : QAbstractScrollArea(parent), report_(report), font_(chooseFont()) {
    const QFontMetricsF metrics(font_);
    // The fractional width is kept, since an error of a fraction of a pixel would add up over
    // hundreds of columns. The lower limit of 1, as for lineHeight_, keeps the divisions by it
    // valid.
    charWidth_ = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
    const QFontMetrics intMetrics(font_);
    lineHeight_ = std::max(1, intMetrics.height());
    ascent_ = intMetrics.ascent();

    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Both bars always, disabled while there is nothing to scroll.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Only a move by the user may set firstLine_ from the slider; a value set by code would
        // come back rounded to a multiple of the factor.
        if (settingBars_) return;
        firstLine_ = verticalScale_.position(value);
        viewport()->update();
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (settingBars_) return;
        firstColumn_ = horizontalScale_.position(value);
        viewport()->update();
    });
    // A pointer held still outside the viewport sends no move events, so the timer repeats the
    // drag in their place.
    autoScroll_.setInterval(50);
    connect(&autoScroll_, &QTimer::timeout, this, &ReportView::autoScrollTick);

    // A scroll request made before this view existed counts as done, so the end of a later batch
    // does not apply it.
    appliedScrollSerial_ = report_.scrollRequest().serial;
    report_.setObserver(this);
    updateRanges();
}

ReportView::~ReportView() { report_.setObserver(nullptr); }

std::size_t ReportView::visibleLineCount() const { return static_cast<std::size_t>(fullRows()); }

// --- ranges and scrolling ---

std::uint64_t ReportView::fullRows() const {
    // A partly visible row is not counted, so the last line can be scrolled fully into view. At
    // least 1 keeps paging moving in a very low window.
    return static_cast<std::uint64_t>(std::max(1, viewport()->height() / lineHeight_));
}

std::uint64_t ReportView::fullColumns() const {
    const qreal columns = std::floor((viewport()->width() - kTextMargin) / charWidth_);
    return columns < 1 ? 1 : static_cast<std::uint64_t>(columns);
}

// The limits live in the scales and are only as fresh as the last applyRanges.
LineNumber ReportView::maxFirstLine() const { return verticalScale_.maxPosition(); }
std::uint64_t ReportView::maxFirstColumn() const { return horizontalScale_.maxPosition(); }

// Gathers changes: however many arrive before the event loop runs again, one update is queued.
// With `this` as context, Qt drops the call if the view is gone by then.
void ReportView::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshQueued_ = false;
            // Nothing is lost by leaving here, as closing the batch renews the ranges itself.
            if (frozen_) return;
            ensureRanges();
            viewport()->update();
        },
        Qt::QueuedConnection);
}

void ReportView::ensureRanges() {
    if (rangesDirty_) updateRanges();
}

void ReportView::updateRanges() {
    // The bars are always shown, but a style may still resize the viewport
    // when a range changes, which asks for new ranges from inside this call.
    if (updatingRanges_) {
        rangesAgain_ = true;
        return;
    }
    updatingRanges_ = true;
    // Two sizes that keep causing each other would loop forever, hence the limit on rounds.
    for (int round = 0; round < 4; ++round) {
        rangesAgain_ = false;
        applyRanges();
        if (!rangesAgain_) break;
    }
    updatingRanges_ = false;
}

void ReportView::applyRanges() {
    // Cleared first, so that a resize set off by the calls below can mark the ranges again.
    rangesDirty_ = false;
    const std::uint64_t pieces = report_.pieceCount();
    const std::uint64_t rows = fullRows();
    const std::uint64_t columnsNeeded = report_.longestLineLength() + 1;  // room for the caret after the end
    const std::uint64_t columns = fullColumns();
    verticalScale_ = ScrollScale(saturatingSub(pieces, rows));
    horizontalScale_ = ScrollScale(saturatingSub(columnsNeeded, columns));
    // The text may have become shorter, so the old position is brought back within the new limits.
    firstLine_ = std::min(firstLine_, maxFirstLine());
    firstColumn_ = std::min(firstColumn_, maxFirstColumn());

    // The page step counts slider steps, not lines: 30 visible rows at factor 3 make 10. Below 1 a
    // click in the bar's trough would not move it.
    const auto pageStep = [](std::uint64_t visible, std::uint64_t factor) {
        return static_cast<int>(std::clamp<std::uint64_t>(visible / factor, 1, INT_MAX));
    };
    // setRange can clamp the slider and emit valueChanged, which must not reach firstLine_ or
    // firstColumn_.
    settingBars_ = true;
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    vertical->setRange(0, verticalScale_.sliderMaximum());
    vertical->setPageStep(pageStep(rows, verticalScale_.factor()));
    vertical->setSingleStep(1);
    horizontal->setRange(0, horizontalScale_.sliderMaximum());
    horizontal->setPageStep(pageStep(columns, horizontalScale_.factor()));
    horizontal->setSingleStep(1);
    vertical->setEnabled(verticalScale_.sliderMaximum() > 0);
    horizontal->setEnabled(horizontalScale_.sliderMaximum() > 0);
    settingBars_ = false;
    syncScrollBars();
}

void ReportView::syncScrollBars() {
    settingBars_ = true;
    verticalScrollBar()->setValue(verticalScale_.sliderValue(firstLine_));
    horizontalScrollBar()->setValue(horizontalScale_.sliderValue(firstColumn_));
    settingBars_ = false;
}

void ReportView::showLineWithContext(LineNumber line) {
    ensureRanges();
    const std::uint64_t above = fullRows() / 3;
    setFirstLine(line > above ? line - above : 0);
}

void ReportView::setFirstLine(LineNumber line) {
    line = std::min(line, maxFirstLine());
    if (line == firstLine_) return;
    firstLine_ = line;
    syncScrollBars();
    viewport()->update();
}

void ReportView::setFirstColumn(std::uint64_t column) {
    column = std::min(column, maxFirstColumn());
    if (column == firstColumn_) return;
    firstColumn_ = column;
    syncScrollBars();
    viewport()->update();
}

ReportView::TextPosition ReportView::positionOf(TextOffset offset) const {
    const LineNumber line = report_.lineOfOffset(offset);
    // An offset inside a CR LF shows at the end of its line.
    const std::uint64_t column =
        std::min(saturatingSub(offset, report_.lineStart(line)), report_.lineLength(line));
    return {line, column};
}

// Scrolls no further than needed to bring the offset into view, and not at all when it is already
// there.
void ReportView::scrollToOffset(TextOffset offset) {
    ensureRanges();
    const TextPosition pos = positionOf(offset);
    const std::uint64_t rows = fullRows();
    const std::uint64_t columns = fullColumns();
    std::uint64_t line = firstLine_;
    if (pos.line < line) {
        line = pos.line;
    } else if (pos.line >= line + rows) {
        line = pos.line + 1 - rows;
    }
    std::uint64_t column = firstColumn_;
    if (pos.column < column) {
        column = pos.column;
    } else if (pos.column >= column + columns) {
        column = pos.column + 1 - columns;
    }
    setFirstLine(line);
    setFirstColumn(column);
}

void ReportView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    rangesDirty_ = true;
    updateRanges();
}

void ReportView::scrollContentsBy(int, int) {
    // The scroll bars' slots keep firstLine_/firstColumn_; just repaint.
    viewport()->update();
}

// --- observer ---

void ReportView::reportTextChanged() {
    rangesDirty_ = true;
    scheduleRefresh();
}

void ReportView::reportSelectionChanged() {
    // The column remembered for Up and Down ends with any selection change. UINT64_MAX matches no
    // caret; moveVertically sets the true value again after its own move.
    goalCaret_ = UINT64_MAX;
    if (!frozen_) viewport()->update();
    emit selectionMoved();
}

void ReportView::reportScrollRequested(TextOffset offset) {
    if (frozen_) return;  // the latest request is applied when the batch ends
    // Noted as applied, or the end of the next batch would scroll here once more.
    appliedScrollSerial_ = report_.scrollRequest().serial;
    scrollToOffset(offset);
}

void ReportView::reportBatchChanged(bool open) {
    if (open) {
        // Already frozen: grabbing again would only copy the saved picture.
        if (frozen_) return;
        // Paint the text as it is now once; the batch may change it any way.
        frozenImage_ = viewport()->grab();
        // Set after the grab, which paints through paintEvent and would otherwise get the empty
        // picture instead of the text.
        frozen_ = true;
        // A drag cannot go on, as its points would be matched against text that is not on screen.
        dragging_ = false;
        autoScroll_.stop();
        viewport()->update();
        return;
    }
    frozen_ = false;
    frozenImage_ = QPixmap();
    // The ranges come before the scroll, because setFirstLine limits to them and those from before
    // the batch may be too short.
    rangesDirty_ = true;
    updateRanges();
    const ReportText::ScrollRequest request = report_.scrollRequest();
    // The serial differs only if a scroll was requested during the batch, when
    // reportScrollRequested let it pass; only the latest is carried out.
    if (request.serial != appliedScrollSerial_) {
        appliedScrollSerial_ = request.serial;
        scrollToOffset(request.offset);
    }
    viewport()->update();
}

// --- painting ---

void ReportView::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    // The report is not read here while a batch may be changing it.
    if (frozen_) {
        p.drawPixmap(0, 0, frozenImage_);
        return;
    }
    p.fillRect(e->rect(), palette().base());
    p.setFont(font_);

    // Rounded up, plus one, so that a cell cut by the right edge is still drawn.
    const std::uint64_t columns =
        static_cast<std::uint64_t>(std::ceil((viewport()->width() - kTextMargin) / charWidth_)) + 1;
    // Only rows touched by the area to repaint are drawn, so the cost does not depend on the
    // report's length.
    const int firstRow = std::max(0, e->rect().top() / lineHeight_);
    const int lastRow = std::max(0, e->rect().bottom() / lineHeight_);
    const std::size_t pieces = report_.pieceCount();
    for (int row = firstRow; row <= lastRow; ++row) {
        const LineNumber line = firstLine_ + static_cast<LineNumber>(row);
        if (line >= pieces) break;
        paintLine(p, line, row * lineHeight_, columns);
    }

    // The caret shows only with the focus, which is why the focus events repaint. The >= tests
    // come before the subtractions, which would otherwise wrap for a caret above or left of the
    // view.
    if (hasFocus()) {
        const TextPosition caret = positionOf(report_.caret());
        if (caret.line >= firstLine_ && caret.line - firstLine_ <= static_cast<std::uint64_t>(lastRow) &&
            caret.column >= firstColumn_ && caret.column - firstColumn_ < columns) {
            const qreal x = kTextMargin + static_cast<qreal>(caret.column - firstColumn_) * charWidth_;
            const int y = static_cast<int>(caret.line - firstLine_) * lineHeight_;
            p.fillRect(QRectF(std::floor(x), y, 2, lineHeight_), palette().text());
        }
    }
}

void ReportView::paintLine(QPainter& p, LineNumber line, int y, std::uint64_t columns) {
    const std::string_view text = report_.lineText(line);
    const std::uint64_t start = report_.lineStart(line);
    const std::uint64_t length = text.size();
    const std::uint64_t from = firstColumn_;
    const std::uint64_t to = from + columns;

    // The selection in this line's columns; a selected line break shows as one cell.
    const std::uint64_t selStart = report_.SelectionStart();
    const std::uint64_t selEnd = selStart + report_.SelectionLength();
    // Clamping gives the selected columns a to b. For a line at offset 100 with 20 bytes, a
    // selection from 110 to 130 gives 10 to 20, and its break is selected too, so the highlight
    // ends at 21. A selection wholly before or after the line gives a == b, and the line is drawn
    // in the normal colour.
    const std::uint64_t a = std::clamp(selStart, start, start + length) - start;
    const std::uint64_t b = std::clamp(selEnd, start, start + length) - start;
    // The last line has no break to select.
    const bool breakSelected =
        line + 1 < report_.pieceCount() && selStart <= start + length && selEnd > start + length;
    const std::uint64_t highlightEnd = breakSelected ? length + 1 : b;
    const std::uint64_t hFrom = std::max(a, from);
    const std::uint64_t hTo = std::min(highlightEnd, to);
    if (hFrom < hTo) {
        const qreal x = kTextMargin + static_cast<qreal>(hFrom - from) * charWidth_;
        p.fillRect(QRectF(x, y, static_cast<qreal>(hTo - hFrom) * charWidth_, lineHeight_),
                   palette().highlight());
    }

    const std::uint64_t visibleEnd = std::min(length, to);
    // Cuts the part to the columns in sight before drawing, so a very long line costs no more than
    // a short one. It also ensures that drawBytes gets no column left of firstColumn_.
    const auto segment = [&](std::uint64_t s, std::uint64_t e, const QColor& color) {
        s = std::max(s, from);
        e = std::min(e, visibleEnd);
        if (s >= e) return;
        p.setPen(color);
        drawBytes(p, y, s, text.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s)));
    };
    const QColor normal = palette().color(QPalette::Text);
    segment(0, a, normal);
    segment(a, b, palette().color(QPalette::HighlightedText));
    segment(b, length, normal);
}

// Draws printable ASCII in runs and other bytes singly, each placed by its column and not by the
// width of the text before it.
void ReportView::drawBytes(QPainter& p, int y, std::uint64_t column, std::string_view bytes) {
    const auto xOf = [&](std::size_t i) {
        return kTextMargin + static_cast<qreal>(column - firstColumn_ + i) * charWidth_;
    };
    const qreal baseline = y + ascent_;
    std::size_t runStart = 0;
    // A run holds only bytes from 0x20 to 0x7E, where Latin-1 and Windows-1252 agree, so the plain
    // Latin-1 conversion is enough.
    const auto flush = [&](std::size_t end) {
        if (end > runStart) {
            p.drawText(QPointF(xOf(runStart), baseline),
                       QString::fromLatin1(bytes.data() + runStart, static_cast<qsizetype>(end - runStart)));
        }
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b >= 0x20 && b < 0x7F) continue;
        flush(i);
        runStart = i + 1;
        if (isControlByte(b)) {
            const qreal h = ascent_ * 0.6;
            p.drawRect(QRectF(xOf(i) + 1.5, baseline - h + 0.5, charWidth_ - 3, h - 1));
        } else {
            // One character at a time so that a fallback glyph cannot shift its neighbours.
            p.drawText(QPointF(xOf(i), baseline), QString(windows1252Char(bytes[i])));
        }
    }
    flush(bytes.size());
}

// --- selection and clipboard ---

QString ReportView::selectedText() const {
    const std::uint64_t start = report_.SelectionStart();
    const std::uint64_t length = report_.SelectionLength();
    return decodeWindows1252(report_.TextRange(start, length), LineBreaks::CrLfToLf);
}

void ReportView::copy() {
    // Without a selection the clipboard keeps what it has.
    if (report_.SelectionLength() == 0) return;
    // The selection may be the whole report, and as UTF-16 it takes about twice the bytes. Running
    // out of memory ends in a beep, as an exception must not pass through Qt's event handling.
    try {
        QGuiApplication::clipboard()->setText(selectedText());
    } catch (const std::bad_alloc&) {
        QApplication::beep();
    }
}

void ReportView::selectAll() { report_.setSelection(0, report_.size()); }

// --- keyboard ---

bool ReportView::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        // Claim only what the view handles; the window's shortcuts get the rest.
        if (bindingFor(static_cast<QKeyEvent*>(e))) {
            // Accepting makes Qt deliver the key to this view as a key press instead of triggering
            // a shortcut.
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

// Steps over a CR LF as one character, as previousOffset does backwards: in "a\r\nb" offset 1
// leads to 3, and 3 back to 1.
TextOffset ReportView::nextOffset(TextOffset offset) const {
    const std::uint64_t size = report_.size();
    if (offset >= size) return size;
    if (report_.byteAt(offset) == '\r' && offset + 1 < size && report_.byteAt(offset + 1) == '\n') return offset + 2;
    return offset + 1;
}

TextOffset ReportView::previousOffset(TextOffset offset) const {
    offset = std::min(offset, report_.size());
    if (offset == 0) return 0;
    const std::uint64_t back = offset - 1;
    if (back > 0 && report_.byteAt(back - 1) == '\r' && report_.byteAt(back) == '\n') return back - 1;
    return back;
}

void ReportView::moveCaretTo(TextOffset caret, bool extend) {
    report_.setSelection(extend ? report_.anchor() : caret, caret);
    scrollToOffset(report_.caret());
}

// Keeps the column the caret started from across shorter lines: from column 40 through a line of
// 10 bytes it stands at 10, and on the next long line at 40 again. That column holds only while
// the caret is still where the last vertical move left it.
void ReportView::moveVertically(std::int64_t lines, bool extend) {
    const std::uint64_t caret = report_.caret();
    const TextPosition pos = positionOf(caret);
    const std::uint64_t column = caret == goalCaret_ ? goalColumn_ : pos.column;
    // Relies on the report having at least one piece, even when empty; with none the subtraction
    // would wrap.
    const std::uint64_t lastLine = report_.pieceCount() - 1;
    const LineNumber line = std::min(shifted(pos.line, lines), lastLine);
    const std::uint64_t target = report_.lineStart(line) + std::min(column, report_.lineLength(line));
    moveCaretTo(target, extend);
    // Stored after the move, because reportSelectionChanged resets goalCaret_.
    goalColumn_ = column;
    goalCaret_ = report_.caret();
}

void ReportView::keyPressEvent(QKeyEvent* e) {
    const KeyBinding* binding = bindingFor(e);
    if (!binding) {
        // Ignored keys go on to the parent widget.
        e->ignore();
        return;
    }
    e->accept();
    // Handled before the frozen check: copying works on the selection and moves nothing.
    if (binding->command == KeyCommand::Copy) {
        copy();
        return;
    }
    // While frozen the shown image is not the text the keys would move in.
    if (frozen_) return;
    ensureRanges();
    const bool extend = binding->extend;
    const std::uint64_t caret = report_.caret();
    const auto rows = static_cast<std::int64_t>(fullRows());
    switch (binding->command) {
    case KeyCommand::Left: moveCaretTo(previousOffset(caret), extend); break;
    case KeyCommand::Right: moveCaretTo(nextOffset(caret), extend); break;
    case KeyCommand::Up: moveVertically(-1, extend); break;
    case KeyCommand::Down: moveVertically(1, extend); break;
    case KeyCommand::PageUp:
        // View and caret move by the same number of rows, view first, so the caret keeps its place
        // on screen and scrollToOffset finds nothing to correct. At the start or end of the text
        // the view stops and the caret goes on to the first or last line.
        setFirstLine(shifted(firstLine_, -rows));
        moveVertically(-rows, extend);
        break;
    case KeyCommand::PageDown:
        setFirstLine(shifted(firstLine_, rows));
        moveVertically(rows, extend);
        break;
    case KeyCommand::Home: moveCaretTo(report_.lineStart(positionOf(caret).line), extend); break;
    case KeyCommand::End: {
        const LineNumber line = positionOf(caret).line;
        moveCaretTo(report_.lineStart(line) + report_.lineLength(line), extend);
        break;
    }
    case KeyCommand::TextStart: moveCaretTo(0, extend); break;
    case KeyCommand::TextEnd: moveCaretTo(report_.size(), extend); break;
    case KeyCommand::SelectAll: selectAll(); break;
    case KeyCommand::Copy:
    case KeyCommand::None: break;
    }
}

void ReportView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
}

void ReportView::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

// --- mouse ---

LineNumber ReportView::lineAtY(int y) const {
    // Rounds down, not towards zero: a pointer 5 pixels above the viewport gives row -1, the line
    // before the first one shown, which is what lets a drag scroll upwards.
    const std::int64_t row = floorDiv(static_cast<qreal>(y) / lineHeight_);
    return std::min<std::uint64_t>(shifted(firstLine_, row), report_.pieceCount() - 1);
}

// Gives the caret position for a point. With cells 8 pixels wide, 11 pixels into the text gives
// column 1 and 13 pixels column 2. Points right of the line's end give its end, before the break.
TextOffset ReportView::offsetAt(QPoint pos) const {
    const LineNumber line = lineAtY(pos.y());
    // The nearest cell boundary.
    const std::int64_t cells = floorDiv((pos.x() - kTextMargin) / charWidth_ + 0.5);
    const std::uint64_t column = std::min(shifted(firstColumn_, cells), report_.lineLength(line));
    return report_.lineStart(line) + column;
}

void ReportView::mousePressEvent(QMouseEvent* e) {
    if (frozen_ || e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    ensureRanges();
    const QPoint pos = e->position().toPoint();
    const std::uint64_t offset = offsetAt(pos);
    const bool extend = e->modifiers().testFlag(Qt::ShiftModifier);
    report_.setSelection(extend ? report_.anchor() : offset, offset);
    // A click on the partly visible bottom row scrolls it fully into view.
    scrollToOffset(report_.caret());
    dragging_ = true;
    dragPos_ = pos;
}

// The point is matched against the present scroll position, so repeating the call with the same
// outside point reaches further each time.
void ReportView::dragTo(QPoint pos) {
    report_.setSelection(report_.anchor(), offsetAt(pos));
    scrollToOffset(report_.caret());
}

void ReportView::mouseMoveEvent(QMouseEvent* e) {
    // The button is checked too, so that a release this view did not see does not leave the drag
    // running.
    if (!dragging_ || frozen_ || !e->buttons().testFlag(Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(e);
        return;
    }
    dragPos_ = e->position().toPoint();
    dragTo(dragPos_);
    if (viewport()->rect().contains(dragPos_)) {
        autoScroll_.stop();
    } else if (!autoScroll_.isActive()) {
        autoScroll_.start();
    }
}

void ReportView::autoScrollTick() {
    // A pointer outside the viewport points at text beyond its edge; moving
    // the caret there scrolls by as much as the pointer is outside.
    if (!dragging_ || frozen_) {
        autoScroll_.stop();
        return;
    }
    dragTo(dragPos_);
}

void ReportView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(e);
        return;
    }
    dragging_ = false;
    autoScroll_.stop();
    e->accept();
}

void ReportView::selectWordAt(QPoint pos) {
    const LineNumber line = lineAtY(pos.y());
    const std::string_view text = report_.lineText(line);
    const std::uint64_t start = report_.lineStart(line);
    const qreal x = (pos.x() - kTextMargin) / charWidth_;
    // Rounded down, unlike offsetAt: the cell under the pointer counts here, not the nearest
    // boundary.
    const std::uint64_t cell = x < 0 ? firstColumn_ : firstColumn_ + static_cast<std::uint64_t>(x);
    // Right of the text there is no word, so the caret goes to the line's end with nothing
    // selected.
    if (cell >= text.size()) {
        report_.setSelection(start + text.size(), start + text.size());
        return;
    }
    auto first = static_cast<std::size_t>(cell);
    // A byte that belongs to no word is selected alone. In "foo_1 = 2" a double click on cell 1
    // selects 0 to 5, and one on cell 6 just the "=".
    auto last = first + 1;
    if (isWordByte(static_cast<std::uint8_t>(text[first]))) {
        while (first > 0 && isWordByte(static_cast<std::uint8_t>(text[first - 1]))) --first;
        while (last < text.size() && isWordByte(static_cast<std::uint8_t>(text[last]))) ++last;
    }
    report_.setSelection(start + first, start + last);
}

void ReportView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (frozen_ || e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(e);
        return;
    }
    ensureRanges();
    // No drag follows a double click, so moving the mouse with the button held keeps the word
    // selected.
    dragging_ = false;
    autoScroll_.stop();
    selectWordAt(e->position().toPoint());
    scrollToOffset(report_.caret());
}

void ReportView::wheelEvent(QWheelEvent* e) {
    // Accepted even while frozen, so the wheel does not scroll a parent instead.
    e->accept();
    if (frozen_) return;
    ensureRanges();
    QPoint delta = e->angleDelta();
    if (e->modifiers().testFlag(Qt::ShiftModifier) && delta.x() == 0) delta = QPoint(delta.y(), 0);
    // Notches of 120; high-resolution wheels send parts of one.
    const int perNotch = QApplication::wheelScrollLines();
    // The rests count in 120ths of a line. At 3 lines a notch, a delta of 30 adds 90 and moves
    // nothing; the next makes 180, which moves one line and leaves 60. The division rounds towards
    // zero, so the rest keeps its sign when turning upwards or downwards.
    wheelRestY_ += delta.y() * perNotch;
    wheelRestX_ += delta.x() * perNotch;
    const int lines = wheelRestY_ / 120;
    const int columns = wheelRestX_ / 120;
    wheelRestY_ -= lines * 120;
    wheelRestX_ -= columns * 120;
    // A positive delta means turning away from the user, towards the start of the text.
    if (lines) setFirstLine(shifted(firstLine_, -lines));
    if (columns) setFirstColumn(shifted(firstColumn_, -columns));
}

// Built anew for each opening, so the captions follow the current language and Copy is enabled
// only with a selection.
QMenu* ReportView::createContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const auto caption = [this](Msg key) { return decodeWindows1252(MessageCatalogue(key, language_)); };
    QAction* copyAction = menu->addAction(caption(Msg::ContextCopy), this, &ReportView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(report_.SelectionLength() > 0);
    QAction* selectAllAction = menu->addAction(caption(Msg::ContextSelectAll), this, &ReportView::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    return menu;
}

void ReportView::contextMenuEvent(QContextMenuEvent* e) {
    // The menu is deleted after exec returns; as a child of the view alone it would stay until the
    // view goes.
    const std::unique_ptr<QMenu> menu(createContextMenu(this));
    menu->exec(e->globalPos());
}

}  // namespace brantel
