#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "report/ReportText.h"

class QMenu;
class QPainter;

namespace brantel {

// Maps a 64-bit scroll position 0..maxPosition onto an int scroll bar. Up to
// INT_MAX the slider value is the position; beyond, each slider step stands
// for `factor` positions and the slider's end still reaches maxPosition.
class ScrollScale {
public:
    explicit ScrollScale(std::uint64_t maxPosition = 0) noexcept;

    std::uint64_t maxPosition() const noexcept { return max_; }
    std::uint64_t factor() const noexcept { return factor_; }
    int sliderMaximum() const noexcept { return sliderMax_; }
    std::uint64_t position(int sliderValue) const noexcept;
    int sliderValue(std::uint64_t position) const noexcept;

private:
    std::uint64_t max_ = 0;
    std::uint64_t factor_ = 1;
    int sliderMax_ = 0;
};

// Read-only view of a report of any size: paints the visible lines straight
// from the text, one font cell per byte, decoded as Windows-1252.
class ReportView : public QAbstractScrollArea, private ReportObserver {
    Q_OBJECT

public:
    // Pixels between the viewport's left edge and column 0.
    static constexpr int kTextMargin = 4;

    explicit ReportView(ReportText& report, QWidget* parent = nullptr);
    ~ReportView() override;

    LineNumber firstVisibleLine() const { return firstLine_; }
    // Lines that fit wholly into the viewport (at least 1).
    std::size_t visibleLineCount() const;
    std::uint64_t firstVisibleColumn() const { return firstColumn_; }
    // The selection decoded, each CR LF as "\n".
    QString selectedText() const;
    // True while a batch is open and the image taken at its start is shown.
    bool isFrozen() const { return frozen_; }
    QFont textFont() const { return font_; }

    // The context menu's captions follow the window's language (0 German, 1 English).
    void setLanguage(int languageIndex) { language_ = languageIndex; }
    // The context menu: Copy (enabled with a selection) and Select All.
    QMenu* createContextMenu(QWidget* parent);

signals:
    // The caret or the selection moved, by the user or by a command.
    void selectionMoved();

public slots:
    void copy();
    // Selects the whole text without scrolling.
    void selectAll();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct TextPosition {
        LineNumber line = 0;
        std::uint64_t column = 0;
    };

    // ReportObserver
    void reportTextChanged() override;
    void reportSelectionChanged() override;
    void reportScrollRequested(TextOffset offset) override;
    void reportBatchChanged(bool open) override;

    void scheduleRefresh();
    void ensureRanges();
    void updateRanges();
    void applyRanges();
    void syncScrollBars();
    std::uint64_t fullRows() const;
    std::uint64_t fullColumns() const;
    LineNumber maxFirstLine() const;
    std::uint64_t maxFirstColumn() const;
    void setFirstLine(LineNumber line);
    void setFirstColumn(std::uint64_t column);

    TextPosition positionOf(TextOffset offset) const;
    void scrollToOffset(TextOffset offset);
    LineNumber lineAtY(int y) const;
    TextOffset offsetAt(QPoint pos) const;
    void moveCaretTo(TextOffset caret, bool extend);
    void moveVertically(std::int64_t lines, bool extend);
    TextOffset nextOffset(TextOffset offset) const;
    TextOffset previousOffset(TextOffset offset) const;
    void dragTo(QPoint pos);
    void autoScrollTick();
    void selectWordAt(QPoint pos);

    void paintLine(QPainter& p, LineNumber line, int y, std::uint64_t columns);
    void drawBytes(QPainter& p, int y, std::uint64_t column, std::string_view bytes);

    ReportText& report_;
    QFont font_;
    qreal charWidth_ = 1;
    int lineHeight_ = 1;
    int ascent_ = 0;

    LineNumber firstLine_ = 0;
    std::uint64_t firstColumn_ = 0;
    ScrollScale verticalScale_;
    ScrollScale horizontalScale_;
    bool settingBars_ = false;
    bool rangesDirty_ = true;
    bool updatingRanges_ = false;
    bool rangesAgain_ = false;
    bool refreshQueued_ = false;

    bool frozen_ = false;
    QPixmap frozenImage_;
    std::uint64_t appliedScrollSerial_ = 0;

    // Up/Down keep the column they started from across shorter lines.
    std::uint64_t goalColumn_ = 0;
    std::uint64_t goalCaret_ = UINT64_MAX;

    bool dragging_ = false;
    QPoint dragPos_;
    QTimer autoScroll_;
    int wheelRestY_ = 0;
    int wheelRestX_ = 0;
    int language_ = 0;
};

}  // namespace brantel
