/*
 * Keeps the window responsive during a load by handling its events from within the load's own
 * calls. progressStart comes first, as it sets the bar's scale and starts the clock that
 * pumpEvents measures by. Positions reported later are only stored; the bar catches up at the next
 * pump.
 */
#include "ui/main/WindowLoadHost.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <algorithm>
#include <climits>

namespace brantel {

WindowLoadHost::WindowLoadHost(QProgressBar& bar, Window window) : bar_(bar), window_(std::move(window)) {}

void WindowLoadHost::showProgress() {
    // Range and value share one shift: 5,000,000,000 bytes need a shift of 2, giving
    // 1,250,000,000.
    bar_.setRange(0, static_cast<int>(progressMax_ >> progressShift_));
    bar_.setValue(static_cast<int>(std::min(progressPos_, progressMax_) >> progressShift_));
}

void WindowLoadHost::progressStart(std::uint64_t fileSize) {
    progressMax_ = fileSize;
    progressPos_ = 0;
    // Scale byte positions down until the range fits the bar's int.
    progressShift_ = 0;
    while ((fileSize >> progressShift_) > static_cast<std::uint64_t>(INT_MAX)) ++progressShift_;
    showProgress();
    firstPump_ = true;
    longestPumpGapMs_ = 0;
    sinceLastPump_.start();
}

void WindowLoadHost::pumpEvents(Input input, When when) {
    const qint64 gap = sinceLastPump_.elapsed();
    if (when == When::WhenDue && gap < pumpIntervalMs_) return;
    longestPumpGapMs_ = std::max(longestPumpGapMs_, gap);
    showProgress();
    QCoreApplication::processEvents(input == Input::All ? QEventLoop::AllEvents
                                                        : QEventLoop::ExcludeUserInputEvents);
    // Restarted after the events, so the time spent handling them is not counted as a gap.
    sinceLastPump_.start();
}

void WindowLoadHost::processEvents() {
    // The first call comes before the record loop and always lets the window paint.
    const When when = firstPump_ ? When::Now : When::WhenDue;
    firstPump_ = false;
    pumpEvents(Input::All, when);
}

void WindowLoadHost::keepAlive() { pumpEvents(Input::NoUserInput, When::WhenDue); }

}  // namespace brantel
