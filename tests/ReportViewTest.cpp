/*
 * Drives the report view offscreen with real key, mouse and wheel events and checks the outcome in
 * the report's selection, the scroll positions, the clipboard and the painted pixels. Most tests
 * fill a report, show a view on it through a small helper, act, and compare offsets worked out
 * from the known line lengths. Font metrics turn rows and columns into viewport points, so the
 * expectations do not depend on a particular font. Where the view updates from the event loop,
 * events are processed before the result is read. Shortcut tests put the view into a main window
 * whose actions compete for the same keys.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <iconv.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "report/ReportText.h"
#include "ui/report/ReportView.h"
#include "ui/common/Windows1252.h"

using brantel::ReportText;
using brantel::ReportView;
using brantel::ScrollScale;

namespace {

// Replacing the only piece of an empty report sets the text byte for byte.
void setText(ReportText& report, std::string_view bytes) {
    report.ReplaceLine(0, bytes);
    // Replacing a line leaves the caret behind the new text, so it is put back to the start to
    // give each test the same beginning.
    report.setSelection(0, 0);
}

// Lines "<prefix><i, zero-padded to width><suffix>".
void addNumberedLines(ReportText& report, int count, std::string_view prefix = "line ", int width = 7,
                      std::string_view suffix = "") {
    std::string line;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        line.assign(prefix);
        // Numbers wider than `width` are written in full. The check also keeps the unsigned
        // subtraction below from wrapping round for them.
        if (static_cast<int>(number.size()) < width) {
            line.append(static_cast<std::size_t>(width) - number.size(), '0');
        }
        line += number;
        line += suffix;
        report.AddLine(line);
    }
}

// A report with a view on it, shown offscreen.
struct Shown {
    // The view is made in show, not here, so a test can fill the report first and have the view
    // open on a finished text.
    explicit Shown(QSize size = {400, 300}) : size_(size) {}
    // Without focus no caret is painted, so images compare by text alone.
    void show(Qt::FocusPolicy focus = Qt::StrongFocus) {
        view = std::make_unique<ReportView>(report);
        view->setFocusPolicy(focus);
        view->resize(size_);
        view->show();
        // Tests read visible lines and columns right after this, and those depend on the final
        // size of the shown window.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

    QSize size_;
    // Declared before the view, so the view is destroyed first and never outlives the report it
    // refers to.
    ReportText report;
    std::unique_ptr<ReportView> view;
};

qreal cellWidth(const ReportView& view) {
    // One letter's advance serves for every column, which holds because the geometry here treats
    // the text as a grid of equal cells.
    return QFontMetricsF(view.textFont()).horizontalAdvance(QLatin1Char('M'));
}

int rowHeight(const ReportView& view) { return QFontMetrics(view.textFont()).height(); }

std::uint64_t fullColumns(const ReportView& view) {
    // Rounded down, so a column cut off at the right edge does not count.
    return static_cast<std::uint64_t>(
        std::floor((view.viewport()->width() - ReportView::kTextMargin) / cellWidth(view)));
}

// The viewport point at `fraction` of a cell's width and half its height.
QPoint cellPoint(const ReportView& view, int row, qreal column, qreal fraction = 0.5) {
    // A `fraction` of 0 lands on the left boundary of the column. The click tests pass that
    // together with a broken column such as 4.3, so the column alone decides the spot.
    const qreal x = ReportView::kTextMargin + (column + fraction) * cellWidth(view);
    // `row` counts from the top of the viewport, so it equals the line number just while the view
    // is not scrolled.
    return QPoint(static_cast<int>(std::lround(x)), row * rowHeight(view) + rowHeight(view) / 2);
}

bool lineVisible(const ReportView& view, std::size_t line) {
    return line >= view.firstVisibleLine() && line < view.firstVisibleLine() + view.visibleLineCount();
}

// Grabbing paints the viewport anew, so the image shows the current state without waiting for a
// paint event.
QImage grabViewport(ReportView& view) { return view.viewport()->grab().toImage(); }

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the test
// of the same name. The class has no data members, so each test sets up its own report and view
// and does not depend on the order.
class ReportViewTest : public QObject {
    Q_OBJECT

private slots:
    void scrollScaleMapsBeyondIntMax_data();
    void scrollScaleMapsBeyondIntMax();
    void windows1252MatchesTheSystemConverter();

    void scrollRequestBringsLineIntoView();
    void scrollRequestBringsColumnIntoView();
    void horizontalRangeFollowsTheLongestLine();
    void scrollBarsAlwaysShownAndDisabledWhenNothingToScroll();
    void wheelScrolls();

    void batchFreezesThePaintedImage();

    void keyboardMovesAndSelects_data();
    void keyboardMovesAndSelects();
    void pageKeysMoveByTheVisibleLines();
    void selectAllAndCopyDecode();

    void clickMapsToTheNearestCellBoundary_data();
    void clickMapsToTheNearestCellBoundary();
    void shiftClickAndDragExtend();
    void doubleClickSelectsWord_data();
    void doubleClickSelectsWord();

    void selectionAndControlBytesArePainted();
    void windowShortcutsPassThrough_data();
    void windowShortcutsPassThrough();
    void copyAndSelectAllStayWithTheView();
    void contextMenuCaptionsFollowTheLanguage();

    void millionLinesOpenAndEndIsReachable();
};

// --- scroll bar scale ---

void ReportViewTest::scrollScaleMapsBeyondIntMax_data() {
    QTest::addColumn<quint64>("maxPosition");
    // INT_MAX is the last maximum a slider can show one to one and the next value is the first
    // that has to be scaled. The largest 64-bit value would expose an overflow in the scaling.
    constexpr auto intMax = static_cast<quint64>(INT_MAX);
    QTest::newRow("empty") << quint64{0};
    QTest::newRow("small") << quint64{1000};
    QTest::newRow("int max") << intMax;
    QTest::newRow("int max + 1") << intMax + 1;
    QTest::newRow("3 * int max + 2") << 3 * intMax + 2;
    QTest::newRow("2^40") << (quint64{1} << 40);
    QTest::newRow("uint64 max") << ~quint64{0};
}

void ReportViewTest::scrollScaleMapsBeyondIntMax() {
    QFETCH(quint64, maxPosition);
    const ScrollScale scale(maxPosition);
    const quint64 factor = scale.factor();
    QVERIFY(factor >= 1);
    QVERIFY(scale.sliderMaximum() >= 0);
    if (maxPosition <= static_cast<quint64>(INT_MAX)) {
        QCOMPARE(factor, quint64{1});
        QCOMPARE(static_cast<quint64>(scale.sliderMaximum()), maxPosition);
    }
    // Both ends map onto each other exactly.
    QCOMPARE(scale.position(0), quint64{0});
    QCOMPARE(scale.sliderValue(0), 0);
    // The far end must map exactly even where the factor does not divide the maximum, or the last
    // position could not be reached with the slider.
    QCOMPARE(scale.position(scale.sliderMaximum()), maxPosition);
    QCOMPARE(scale.sliderValue(maxPosition), scale.sliderMaximum());

    // Any position shows at a slider value that leads back to at most one step before it.
    for (const quint64 p : {quint64{1}, factor, factor + 1, maxPosition / 3, maxPosition / 2,
                            maxPosition > 0 ? maxPosition - 1 : 0}) {
        // With a small maximum some of the probes lie outside; for 0 even the probe 1 does.
        if (p > maxPosition) continue;
        const int v = scale.sliderValue(p);
        QVERIFY(v >= 0 && v <= scale.sliderMaximum());
        const quint64 back = scale.position(v);
        // The way back may lose less than one factor and must never overshoot. With a factor of 1
        // this means that the position comes back unchanged.
        QVERIFY2(back <= p && p - back < factor, qPrintable(QString::number(p)));
    }
    // Slider values survive the round trip and move in order.
    quint64 previous = 0;
    for (const int v : {1, 2, scale.sliderMaximum() / 2, scale.sliderMaximum() - 1}) {
        // Leaves out values that a small slider does not have strictly inside its range: for a
        // maximum of 0 the probes are 1, 2, 0 and -1, and all are skipped.
        if (v <= 0 || v >= scale.sliderMaximum()) continue;
        const quint64 p = scale.position(v);
        // The probes are listed in rising order, so each position must be larger than the one
        // before and still short of the end, which belongs to the last slider value.
        QVERIFY(p > previous && p < maxPosition);
        QCOMPARE(scale.sliderValue(p), v);
        previous = p;
    }
}

void ReportViewTest::windows1252MatchesTheSystemConverter() {
    // Naming the byte order keeps a byte order mark out of the output, so the four bytes hold
    // exactly one character.
    iconv_t cd = iconv_open("UTF-32LE", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) QSKIP("The C library has no CP1252 converter");
    int undefined = 0;
    for (int byte = 0; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        char out[4] = {};
        char* inPtr = &in;
        char* outPtr = out;
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        // Puts the converter back into its initial state, so a byte that failed cannot influence
        // the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const char16_t got = brantel::Windows1252ToUnicode(static_cast<std::uint8_t>(byte));
        if (rc == static_cast<std::size_t>(-1)) {
            // Not part of the code page: the Latin-1 code point.
            ++undefined;
            QCOMPARE(static_cast<int>(got), byte);
            continue;
        }
        // Three bytes are enough, since no code point goes above 0x10FFFF. For 0x80 the converter
        // writes AC 20 00 00, which gives 0x20AC. The casts to unsigned char keep bytes such as AC
        // from being sign-extended.
        const auto expected = static_cast<char32_t>(static_cast<unsigned char>(out[0]) |
                                                    static_cast<unsigned char>(out[1]) << 8 |
                                                    static_cast<unsigned char>(out[2]) << 16);
        QVERIFY2(static_cast<char32_t>(got) == expected, qPrintable(QString::number(byte, 16)));
    }
    iconv_close(cd);
    // The code page leaves five bytes undefined. Counting them makes sure that the fallback branch
    // ran for these and that the converter did not turn down others.
    QCOMPARE(undefined, 5);
}

// --- scrolling ---

void ReportViewTest::scrollRequestBringsLineIntoView() {
    Shown s;
    addNumberedLines(s.report, 1000);
    s.show();
    QCOMPARE(s.view->firstVisibleLine(), std::size_t{0});
    const std::size_t rows = s.view->visibleLineCount();
    QVERIFY(rows > 3 && rows < 100);

    // Moving the selection start alone leaves the view where it is.
    s.report.SetSelectionStart(s.report.lineStart(800));
    // Gives postponed work a chance to run, so a scroll that came late would be noticed too.
    QCoreApplication::processEvents();
    QCOMPARE(s.view->firstVisibleLine(), std::size_t{0});

    // Its length scrolls the end into view, just far enough.
    s.report.SetSelectionLength(3);
    QCOMPARE(s.view->firstVisibleLine(), 800 - rows + 1);
    QCOMPARE(s.view->verticalScrollBar()->value(), static_cast<int>(800 - rows + 1));

    // Back up: the line becomes the first one.
    s.report.SetSelectionStart(s.report.lineStart(10) + 2);
    // A length of zero still asks for a scroll, which is how a caller brings a bare caret position
    // into view.
    s.report.SetSelectionLength(0);
    QCOMPARE(s.view->firstVisibleLine(), std::size_t{10});

    // A line already in view does not scroll.
    s.report.SetSelectionStart(s.report.lineStart(12));
    s.report.SetSelectionLength(1);
    QCOMPARE(s.view->firstVisibleLine(), std::size_t{10});
}

void ReportViewTest::scrollRequestBringsColumnIntoView() {
    Shown s;
    addNumberedLines(s.report, 20);
    s.report.ReplaceLine(5, std::string(2000, 'x'));
    s.report.setSelection(0, 0);
    s.show();
    QCoreApplication::processEvents();
    const std::uint64_t columns = fullColumns(*s.view);
    QVERIFY(columns > 10 && columns < 1000);

    s.report.SetSelectionStart(s.report.lineStart(5) + 1500);
    s.report.SetSelectionLength(1);
    // The selection ends at column 1501, and the cell there becomes the last full one. With 80
    // full columns the view starts at 1422 and shows up to 1501.
    QCOMPARE(s.view->firstVisibleColumn(), 1501 - columns + 1);
    QVERIFY(lineVisible(*s.view, 5));

    // A request inside a CR LF shows the end of its line.
    s.report.SetSelectionStart(s.report.lineStart(3) + s.report.lineLength(3) + 1);
    s.report.SetSelectionLength(0);
    QCOMPARE(s.view->firstVisibleColumn(), s.report.lineLength(3));
}

void ReportViewTest::horizontalRangeFollowsTheLongestLine() {
    Shown s;
    addNumberedLines(s.report, 30);
    s.show();
    QScrollBar* bar = s.view->horizontalScrollBar();
    QCOMPARE(bar->maximum(), 0);

    s.report.AddLine(std::string(900, 'w'));
    QCoreApplication::processEvents();
    const std::uint64_t columns = fullColumns(*s.view);
    // The range allows one cell more than the 900 of the longest line, so the place behind its
    // last character can be shown. With 80 full columns the maximum is 821.
    QCOMPARE(static_cast<std::uint64_t>(bar->maximum()), 900 + 1 - columns);

    // Scrolled right, then the long line goes: the range and the view shrink back.
    bar->setValue(bar->maximum());
    QCOMPARE(s.view->firstVisibleColumn(), 900 + 1 - columns);
    s.report.DeleteLine(30);
    QCoreApplication::processEvents();
    QCOMPARE(bar->maximum(), 0);
    QCOMPARE(s.view->firstVisibleColumn(), std::uint64_t{0});
}

void ReportViewTest::scrollBarsAlwaysShownAndDisabledWhenNothingToScroll() {
    Shown s;
    s.show();
    QScrollBar* vertical = s.view->verticalScrollBar();
    QScrollBar* horizontal = s.view->horizontalScrollBar();
    QVERIFY(vertical->isVisible() && horizontal->isVisible());
    QVERIFY(!vertical->isEnabled() && !horizontal->isEnabled());

    addNumberedLines(s.report, 300);
    QCoreApplication::processEvents();
    QVERIFY(vertical->isEnabled());
    // Three hundred short lines overflow the height but not the width, so each bar has to follow
    // its own direction.
    QVERIFY(!horizontal->isEnabled());
    s.report.AddLine(std::string(900, 'w'));
    QCoreApplication::processEvents();
    QVERIFY(horizontal->isEnabled());

    s.report.ClearText();
    QCoreApplication::processEvents();
    QVERIFY(vertical->isVisible() && horizontal->isVisible());
    QVERIFY(!vertical->isEnabled() && !horizontal->isEnabled());
}

void ReportViewTest::wheelScrolls() {
    Shown s;
    addNumberedLines(s.report, 300);
    s.report.AddLine(std::string(1000, 'w'));
    s.show();
    ReportView& view = *s.view;
    const auto wheel = [&](QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF at(50, 50);
        // Angles are in eighths of a degree, and 120 make one notch of a usual wheel. The event is
        // sent straight to the viewport, so its effect is there when sendEvent returns.
        QWheelEvent e(at, view.viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &e);
    };
    // The lines per notch are a platform setting, so they are asked for and not assumed.
    const auto perNotch = static_cast<std::size_t>(QApplication::wheelScrollLines());
    wheel(QPoint(0, -240));
    QCOMPARE(view.firstVisibleLine(), 2 * perNotch);
    // Half notches add up to whole ones.
    wheel(QPoint(0, 60));
    // Half a notch up from two notches may move some lines but not yet a whole notch; the second
    // half has to land exactly on one, with nothing lost to rounding.
    QVERIFY(view.firstVisibleLine() > perNotch);
    wheel(QPoint(0, 60));
    QCOMPARE(view.firstVisibleLine(), perNotch);
    QCOMPARE(view.verticalScrollBar()->value(), static_cast<int>(perNotch));
    // Ten notches up are far more than is left, so the view stops at the first line.
    wheel(QPoint(0, 1200));
    QCOMPARE(view.firstVisibleLine(), std::size_t{0});

    // Shift turns the same wheel movement sideways, one column for each line it would have
    // scrolled, and leaves the vertical position alone.
    wheel(QPoint(0, -120), Qt::ShiftModifier);
    QCOMPARE(view.firstVisibleColumn(), std::uint64_t{perNotch});
    QCOMPARE(view.firstVisibleLine(), std::size_t{0});
}

// --- batch ---

namespace {

void batchEdits(ReportText& report) {
    report.ReplaceLine(0, "first line replaced");
    report.ReplaceLine(2, "third line replaced");
    addNumberedLines(report, 200, "added ", 1);
    report.ReplaceLine(150, "far line replaced");
}

}  // namespace

void ReportViewTest::batchFreezesThePaintedImage() {
    Shown s;
    addNumberedLines(s.report, 40);
    s.show(Qt::NoFocus);
    // The same edits on a view that never sees a batch.
    Shown reference;
    addNumberedLines(reference.report, 40);
    reference.show(Qt::NoFocus);

    const QImage before = grabViewport(*s.view);
    s.report.BeginBatch();
    QVERIFY(s.view->isFrozen());
    batchEdits(s.report);
    // Pending repaints run here, so the next comparison would catch one that shows the edits while
    // the batch is still open.
    QCoreApplication::processEvents();
    QCOMPARE(grabViewport(*s.view), before);
    QCOMPARE(s.view->firstVisibleLine(), std::size_t{0});  // the request waits for the end

    s.report.EndBatch();
    QVERIFY(!s.view->isFrozen());
    // Checked without processing events, so the postponed scroll has to be carried out as the
    // batch ends.
    QVERIFY(lineVisible(*s.view, 150));

    batchEdits(reference.report);
    QCoreApplication::processEvents();
    QCOMPARE(s.view->firstVisibleLine(), reference.view->firstVisibleLine());
    QCOMPARE(s.view->verticalScrollBar()->maximum(), reference.view->verticalScrollBar()->maximum());
    const QImage after = grabViewport(*s.view);
    // Without this, two views that both failed to repaint could still compare equal below.
    QVERIFY(after != before);
    QCOMPARE(after, grabViewport(*reference.view));
}

// --- keyboard ---

// a0 b1 c2 CR3 LF4 d5 e6 CR7 LF8 CR9 LF10 f11 g12 h13 i14 j15 end16
static const QByteArray kKeyText = QByteArrayLiteral("abc\r\nde\r\n\r\nfghij");

void ReportViewTest::keyboardMovesAndSelects_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<quint64>("start");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<quint64>("anchor");
    QTest::addColumn<quint64>("caret");

    // The start, anchor and caret columns are byte offsets into this text. Equal values for anchor
    // and caret mean that nothing is selected afterwards.
    const QByteArray t = kKeyText;
    QTest::newRow("right onto the line end") << t << quint64{2} << QKeySequence("Right") << quint64{3} << quint64{3};
    QTest::newRow("right jumps the CR LF") << t << quint64{3} << QKeySequence("Right") << quint64{5} << quint64{5};
    QTest::newRow("left jumps the CR LF") << t << quint64{5} << QKeySequence("Left") << quint64{3} << quint64{3};
    QTest::newRow("right from inside a CR LF") << t << quint64{4} << QKeySequence("Right") << quint64{5} << quint64{5};
    QTest::newRow("left from inside a CR LF") << t << quint64{4} << QKeySequence("Left") << quint64{3} << quint64{3};
    QTest::newRow("shift right across CR LF")
        << t << quint64{2} << QKeySequence("Shift+Right, Shift+Right") << quint64{2} << quint64{5};
    // The first step goes from 11 back over the break of the empty line to 9, the second over the
    // break before it to 7, the end of "de".
    QTest::newRow("shift left across an empty line")
        << t << quint64{11} << QKeySequence("Shift+Left, Shift+Left") << quint64{11} << quint64{7};
    // Shift+Down selects from 0 to 5. Left then moves on from the caret, over the break to 3, and
    // does not fall back to the start of the selection.
    QTest::newRow("move drops the selection")
        << t << quint64{0} << QKeySequence("Shift+Down, Left") << quint64{3} << quint64{3};
    // Column 2 is remembered across shorter lines: from 2 to 7 at the end of "de", to 9 on the
    // empty line, then to 11 + 2 = 13.
    QTest::newRow("down keeps the column")
        << t << quint64{2} << QKeySequence("Down, Down, Down") << quint64{13} << quint64{13};
    // The way back with column 3: 14, then 9 on the empty line, 7 at the end of "de", and 3 at the
    // end of "abc".
    QTest::newRow("up keeps the column")
        << t << quint64{14} << QKeySequence("Up, Up, Up") << quint64{3} << quint64{3};
    QTest::newRow("shift down selects") << t << quint64{1} << QKeySequence("Shift+Down") << quint64{1} << quint64{6};
    QTest::newRow("up on the first line") << t << quint64{1} << QKeySequence("Up") << quint64{1} << quint64{1};
    QTest::newRow("down on the last line") << t << quint64{12} << QKeySequence("Down") << quint64{12} << quint64{12};
    QTest::newRow("end") << t << quint64{12} << QKeySequence("End") << quint64{16} << quint64{16};
    QTest::newRow("shift home") << t << quint64{13} << QKeySequence("Shift+Home") << quint64{13} << quint64{11};
    QTest::newRow("ctrl shift end") << t << quint64{5} << QKeySequence("Ctrl+Shift+End") << quint64{5} << quint64{16};
    QTest::newRow("ctrl home") << t << quint64{9} << QKeySequence("Ctrl+Home") << quint64{0} << quint64{0};
    QTest::newRow("right at the end") << t << quint64{16} << QKeySequence("Right") << quint64{16} << quint64{16};
    // Here CR is at 1 and LF at 3 with a letter between them, so each takes a step of its own:
    // three steps right reach 3, and Shift+Left selects back to 2.
    QTest::newRow("lone CR and LF are single bytes")
        << QByteArray("x\ry\nz") << quint64{0} << QKeySequence("Right, Right, Right, Shift+Left")
        << quint64{3} << quint64{2};
}

void ReportViewTest::keyboardMovesAndSelects() {
    QFETCH(QByteArray, text);
    QFETCH(quint64, start);
    QFETCH(QKeySequence, keys);
    QFETCH(quint64, anchor);
    QFETCH(quint64, caret);

    Shown s;
    setText(s.report, std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    s.show();
    s.view->setFocus();
    // Anchor and caret start at the same place, so a selection found afterwards comes from the
    // keys.
    s.report.setSelection(start, start);
    QTest::keySequence(s.view.get(), keys);
    QCOMPARE(s.report.anchor(), anchor);
    QCOMPARE(s.report.caret(), caret);
}

void ReportViewTest::pageKeysMoveByTheVisibleLines() {
    Shown s;
    addNumberedLines(s.report, 1000);
    s.show();
    s.view->setFocus();
    const std::size_t rows = s.view->visibleLineCount();
    s.report.setSelection(3, 3);

    QTest::keyClick(s.view.get(), Qt::Key_PageDown);
    // The caret moves down by the number of visible lines and keeps column 3. The view scrolls by
    // the same amount, so the caret stays in the same row on screen.
    QCOMPARE(s.report.caret(), s.report.lineStart(rows) + 3);
    QCOMPARE(s.view->firstVisibleLine(), rows);

    QTest::keyClick(s.view.get(), Qt::Key_PageUp, Qt::ShiftModifier);
    // Shift leaves the anchor where Page Down had put the caret, so just the caret returns to
    // offset 3.
    QCOMPARE(s.report.anchor(), s.report.lineStart(rows) + 3);
    QCOMPARE(s.report.caret(), std::uint64_t{3});
    QCOMPARE(s.view->firstVisibleLine(), std::size_t{0});

    // Keyboard moves keep the caret in view without the report's scroll request.
    const auto serial = s.report.scrollRequest().serial;
    QTest::keyClick(s.view.get(), Qt::Key_End, Qt::ControlModifier);
    // The last piece is the empty one after the final break, and that is where Ctrl+End puts the
    // caret.
    QVERIFY(lineVisible(*s.view, s.report.pieceCount() - 1));
    QCOMPARE(s.report.scrollRequest().serial, serial);
}

void ReportViewTest::selectAllAndCopyDecode() {
    Shown s;
    // Holds a full break, a lone CR and a lone LF besides high bytes. Copying turns CR LF into one
    // newline and leaves the lone ones alone; 0x80 becomes the euro sign, while 0x81, undefined in
    // the code page, keeps its own number as U+0081.
    setText(s.report, "\xE4\xF6\r\n\x80\x81\rz\n");
    s.show();
    s.view->setFocus();
    // A known content makes it visible whether copying without a selection touches the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));

    // Nothing selected: the clipboard keeps what it had.
    QTest::keyClick(s.view.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("old"));

    QTest::keyClick(s.view.get(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(s.report.SelectionStart(), std::uint64_t{0});
    QCOMPARE(s.report.SelectionLength(), s.report.size());
    QTest::keyClick(s.view.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8("äö\n€\u0081\rz\n"));

    // Part of a CR LF stays the byte it is.
    s.report.setSelection(1, 3);
    QCOMPARE(s.view->selectedText(), QStringLiteral(u"\u00F6\r"));
}

// --- mouse ---

void ReportViewTest::clickMapsToTheNearestCellBoundary_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<qreal>("column");  // cells from the left edge of the text
    QTest::addColumn<quint64>("offset");
    // Lines: "line 0000000" (12 bytes) each, 14 bytes with CR LF.
    QTest::newRow("left part of a cell") << 1 << qreal(4.3) << quint64{14 + 4};
    // From the middle of a cell on, a click belongs to the boundary on its right: 4.3 gives column
    // 4 and 4.7 gives column 5.
    QTest::newRow("right part of a cell") << 1 << qreal(4.7) << quint64{14 + 5};
    QTest::newRow("left of the text") << 2 << qreal(-0.4) << quint64{28};
    // Clamped to the end of the text, 28 + 12 = 40, which is before the break and not on the next
    // line.
    QTest::newRow("past the line end") << 2 << qreal(40) << quint64{28 + 12};
    // Five lines of 14 bytes put the last piece at 70. A click below it goes to that piece, and
    // since it is empty, column 2 falls back to its start.
    QTest::newRow("below the last line") << 12 << qreal(2) << quint64{5 * 14 + 0};
}

void ReportViewTest::clickMapsToTheNearestCellBoundary() {
    QFETCH(int, row);
    QFETCH(qreal, column);
    QFETCH(quint64, offset);
    Shown s;
    addNumberedLines(s.report, 5);  // six pieces: the last one is empty
    s.show();
    QTest::mouseClick(s.view->viewport(), Qt::LeftButton, {}, cellPoint(*s.view, row, column, 0));
    QCOMPARE(s.report.caret(), offset);
    QCOMPARE(s.report.anchor(), offset);
}

void ReportViewTest::shiftClickAndDragExtend() {
    Shown s;
    addNumberedLines(s.report, 50);
    s.show();
    ReportView& view = *s.view;
    QWidget* vp = view.viewport();
    // The view is still at the top, so rows and line numbers agree: row 1, column 2 is offset 14 +
    // 2, and row 3, column 6 is 42 + 6.
    QTest::mouseClick(vp, Qt::LeftButton, {}, cellPoint(view, 1, 2, 0));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, cellPoint(view, 3, 6, 0));
    QCOMPARE(s.report.anchor(), std::uint64_t{14 + 2});
    QCOMPARE(s.report.caret(), std::uint64_t{42 + 6});
    QCOMPARE(view.selectedText(), QStringLiteral("ne 0000001\nline 0000002\nline 0"));

    // Press, drag and release.
    QTest::mousePress(vp, Qt::LeftButton, {}, cellPoint(view, 0, 5, 0));
    // The move is built by hand because it has to say that the left button is held, while no
    // button caused the event. That is how a drag differs from plain hovering.
    QMouseEvent move(QEvent::MouseMove, cellPoint(view, 2, 1, 0), vp->mapToGlobal(cellPoint(view, 2, 1, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QCOMPARE(s.report.anchor(), std::uint64_t{5});
    QCOMPARE(s.report.caret(), std::uint64_t{28 + 1});
    // Dragging below the viewport scrolls down with the caret.
    const QPoint below(cellPoint(view, 0, 3, 0).x(), vp->height() + 2 * rowHeight(view));
    QMouseEvent out(QEvent::MouseMove, below, vp->mapToGlobal(below), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(vp, &out);
    // The pointer left the viewport at the bottom while the button was down, so the view must have
    // scrolled and the caret must be on a line that can be seen.
    QVERIFY(view.firstVisibleLine() > 0);
    QVERIFY(lineVisible(view, s.report.lineOfOffset(s.report.caret())));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, below);
    // The anchor stays where the button was pressed, through the move, the scrolling and the
    // release.
    QCOMPARE(s.report.anchor(), std::uint64_t{5});
}

void ReportViewTest::doubleClickSelectsWord_data() {
    QTest::addColumn<qreal>("column");
    QTest::addColumn<QString>("word");
    // "V 000:  0.123456; -4.500000_x\xE4b"
    QTest::newRow("digits after a point") << qreal(12) << QStringLiteral("123456");
    // A character that is not part of a word is selected alone. The same goes for the point
    // between digits, which is why column 12 gives "123456" without the "0." before it.
    QTest::newRow("punctuation alone") << qreal(16) << QStringLiteral(";");
    QTest::newRow("space alone") << qreal(1) << QStringLiteral(" ");
    QTest::newRow("single letter") << qreal(0) << QStringLiteral("V");
    // Column 27 is the underscore. Digits, letters, the underscore and the high byte form one
    // word, which runs from 21, just after the point, to the end of the line.
    QTest::newRow("underscore and high bytes") << qreal(27) << QString::fromUtf8("500000_xäb");
    QTest::newRow("past the end") << qreal(50) << QString();
}

void ReportViewTest::doubleClickSelectsWord() {
    QFETCH(qreal, column);
    QFETCH(QString, word);
    Shown s;
    s.report.AddLine("first");
    // The literal is split because a hexadecimal escape takes every hex digit that follows, and
    // "b" is one.
    s.report.AddLine("V 000:  0.123456; -4.500000_x\xE4" "b");
    s.show();
    // The default fraction hits the middle of the cell, so it is clear which character is meant.
    QTest::mouseDClick(s.view->viewport(), Qt::LeftButton, {}, cellPoint(*s.view, 1, column));
    QCOMPARE(s.view->selectedText(), word);
    // A double click past the end selects nothing and leaves the caret at the end of that line,
    // before its break.
    if (word.isEmpty()) QCOMPARE(s.report.caret(), s.report.lineStart(1) + s.report.lineLength(1));
}

// --- painting ---

void ReportViewTest::selectionAndControlBytesArePainted() {
    Shown s;
    s.report.AddLine("abcdefghij");
    // Split so that the "d" is not read as part of the escape. The cells are a, b, the control
    // byte, d, the space and e.
    s.report.AddLine("ab\x01" "d e");
    s.show(Qt::NoFocus);
    ReportView& view = *s.view;
    const QColor base = view.palette().color(QPalette::Base);
    const QColor highlight = view.palette().color(QPalette::Highlight);
    const auto topOfCell = [&](int row, int column) {
        // Takes the top pixel row of the cell, since the sample has to show the background and not
        // the ink of a letter.
        return QPoint(cellPoint(view, row, column).x(), row * rowHeight(view));
    };
    // Whether any pixel of a cell differs from the background.
    const auto cellInked = [&](const QImage& image, int row, int column) {
        // Cell edges fall between pixels, so the left one is rounded up and the right one down. A
        // column shared with a neighbour could otherwise count that neighbour's ink.
        const int x0 = static_cast<int>(std::ceil(ReportView::kTextMargin + column * cellWidth(view)));
        const int x1 = static_cast<int>(ReportView::kTextMargin + (column + 1) * cellWidth(view));
        for (int y = row * rowHeight(view); y < (row + 1) * rowHeight(view); ++y) {
            for (int x = x0; x < x1; ++x) {
                if (image.pixelColor(x, y) != base) return true;
            }
        }
        return false;
    };

    QImage image = grabViewport(view);
    QCOMPARE(image.pixelColor(topOfCell(0, 3)), base);
    QVERIFY(cellInked(image, 1, 2));   // the control byte
    // The space is the counterpart: it shows that ink in the control byte's cell comes from
    // drawing the byte and not from the background.
    QVERIFY(!cellInked(image, 1, 4));  // the space

    s.report.setSelection(2, 6);
    image = grabViewport(view);
    // Offsets 2 to 6 cover cells 2 to 5, so cells 1 and 6 on either side must keep the base
    // colour.
    QCOMPARE(image.pixelColor(topOfCell(0, 3)), highlight);
    QCOMPARE(image.pixelColor(topOfCell(0, 5)), highlight);
    QCOMPARE(image.pixelColor(topOfCell(0, 6)), base);
    QCOMPARE(image.pixelColor(topOfCell(0, 1)), base);

    // A selected line break shows as one cell after the line.
    s.report.setSelection(8, 14);
    image = grabViewport(view);
    // The first line has 10 bytes, so its break sits at 10 and 11 and the second line starts at
    // 12. The selection from 8 to 14 therefore includes the break, drawn as cell 10, and cells 0
    // and 1 of the next line.
    QCOMPARE(image.pixelColor(topOfCell(0, 10)), highlight);
    QCOMPARE(image.pixelColor(topOfCell(0, 11)), base);
    QCOMPARE(image.pixelColor(topOfCell(1, 1)), highlight);
    QCOMPARE(image.pixelColor(topOfCell(1, 2)), base);
}

// --- shortcuts ---

void ReportViewTest::windowShortcutsPassThrough_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // These keys belong to the window even while the view has the focus; the view must neither act
    // on them nor keep them back.
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+L") << int(Qt::Key_L) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << int(Qt::ControlModifier);
    QTest::newRow("F3") << int(Qt::Key_F3) << int(Qt::NoModifier);
}

void ReportViewTest::windowShortcutsPassThrough() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    ReportText report;
    addNumberedLines(report, 10);
    QMainWindow window;
    // The window takes ownership of its central widget. It was declared after the report, so it
    // goes first and takes the view along while the report still exists.
    auto* view = new ReportView(report);
    window.setCentralWidget(view);
    QAction* action = new QAction(QStringLiteral("action"), &window);
    action->setShortcut(QKeySequence(QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key))));
    // A shortcut works only once its action belongs to a widget, here the window.
    window.addAction(action);
    QSignalSpy triggered(action, &QAction::triggered);
    window.show();
    window.activateWindow();
    // Shortcuts are delivered in the active window, so pressing the key earlier would make the
    // test fail by chance.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    QVERIFY(view->hasFocus());
    report.setSelection(5, 5);

    QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(triggered.count(), 1);
    // The caret stays at 5, so the key that triggered the action did not also move anything in the
    // view.
    QCOMPARE(report.caret(), std::uint64_t{5});
}

void ReportViewTest::copyAndSelectAllStayWithTheView() {
    ReportText report;
    report.AddLine("one");
    report.AddLine("two");
    QMainWindow window;
    auto* view = new ReportView(report);
    window.setCentralWidget(view);
    // The window claims the same keys for actions of its own; the view handles copy, select all
    // and the arrow itself and has to win while it has the focus.
    QAction* copy = new QAction(QStringLiteral("copy"), &window);
    copy->setShortcut(QKeySequence::Copy);
    window.addAction(copy);
    QAction* all = new QAction(QStringLiteral("all"), &window);
    all->setShortcut(QKeySequence::SelectAll);
    window.addAction(all);
    QAction* right = new QAction(QStringLiteral("right"), &window);
    right->setShortcut(QKeySequence(Qt::Key_Right));
    window.addAction(right);
    QSignalSpy copySpy(copy, &QAction::triggered);
    QSignalSpy allSpy(all, &QAction::triggered);
    QSignalSpy rightSpy(right, &QAction::triggered);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    view->setFocus();

    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(report.caret(), std::uint64_t{1});
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // Copying after selecting all gives the whole report with newlines for its breaks, so both
    // keys reached the view.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("one\ntwo\n"));
    QCOMPARE(copySpy.count(), 0);
    QCOMPARE(allSpy.count(), 0);
    QCOMPARE(rightSpy.count(), 0);
}

// --- size ---

void ReportViewTest::millionLinesOpenAndEndIsReachable() {
    Shown s(QSize(800, 600));
    // A width of 3 pads just the first hundred numbers; from 1000 on the lines simply grow longer.
    addNumberedLines(s.report, 1'000'000, "V ", 3, ":  0.123456; -4.500000;  1.250000");
    s.show();
    ReportView& view = *s.view;
    view.setFocus();
    // A million entries make 1,000,001 pieces with the empty last one; with 40 visible lines the
    // maximum would be 999,961. That is far below INT_MAX, so slider values are line numbers here.
    QCOMPARE(view.verticalScrollBar()->maximum(),
             static_cast<int>(s.report.pieceCount() - view.visibleLineCount()));

    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(s.report.caret(), s.report.size());
    // Line LineCount() - 1 is the last one with text; the caret stands one piece further, on the
    // empty one.
    QVERIFY(lineVisible(view, s.report.LineCount() - 1));
    QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());

    // The last line is painted: the bottom rows differ from an empty viewport.
    const QImage image = grabViewport(view);
    // Turns the line number into a row on screen. The caret is on the row below, so it cannot be
    // the ink that is found.
    const int lastRow = static_cast<int>(s.report.LineCount() - 1 - view.firstVisibleLine());
    bool inked = false;
    for (int x = 0; x < image.width() && !inked; ++x) {
        for (int y = lastRow * rowHeight(view); y < (lastRow + 1) * rowHeight(view); ++y) {
            if (image.pixelColor(x, y) != view.palette().color(QPalette::Base)) inked = true;
        }
    }
    QVERIFY(inked);
}

void ReportViewTest::contextMenuCaptionsFollowTheLanguage() {
    Shown s;
    setText(s.report, "some text");
    s.show();
    const auto captions = [&] {
        // The menu is made without a parent, so the pointer has to own it. Each call builds a new
        // one, which shows the captions for the language set at that moment.
        const std::unique_ptr<QMenu> menu(s.view->createContextMenu(nullptr));
        QStringList texts;
        for (const QAction* a : menu->actions()) texts << a->text();
        return texts;
    };
    QCOMPARE(captions(), QStringList({"&Kopieren", "Alles &markieren"}));  // German until told otherwise
    s.view->setLanguage(1);
    QCOMPARE(captions(), QStringList({"&Copy", "Select &All"}));
    s.view->setLanguage(0);
    QCOMPARE(captions(), QStringList({"&Kopieren", "Alles &markieren"}));

    // Copy needs a selection; Select All works from the menu.
    std::unique_ptr<QMenu> menu(s.view->createContextMenu(nullptr));
    // Action 0 is Copy and action 1 is Select All, the order of the captions above. setText left
    // the selection empty, so Copy must be disabled.
    QVERIFY(!menu->actions().at(0)->isEnabled());
    menu->actions().at(1)->trigger();
    QCOMPARE(s.report.SelectionLength(), std::uint64_t{9});
    // A fresh menu is requested after the selection has changed, and the enabled state is read
    // from that one.
    menu.reset(s.view->createContextMenu(nullptr));
    QVERIFY(menu->actions().at(0)->isEnabled());
}

// Supplies a main function that creates the QApplication the widgets need and runs the slots in
// the order of their declaration. The include after it brings in the generated meta-object code,
// which is needed because the class is declared in a source file.
QTEST_MAIN(ReportViewTest)
#include "ReportViewTest.moc"
