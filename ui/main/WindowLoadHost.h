#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

#include "report/CollisionLoader.h"

class QProgressBar;

namespace brantel {

// What a load asks of the window: the progress bar follows the read position,
// pending events are handled now and then, and a close stops the load. The
// options, language and warning box stay the window's.
class WindowLoadHost final : public LoadHost {
public:
    struct Window {
        std::function<SectionOptions()> sectionOptions;
        std::function<int()> languageIndex;
        std::function<char()> decimalSeparator;
        std::function<void(std::string_view)> warn;
    };

    WindowLoadHost(QProgressBar& bar, Window window);

    // Progress bar range and position in bytes, whatever the bar can show.
    std::uint64_t progressMaximum() const { return progressMax_; }
    std::uint64_t progressPosition() const { return progressPos_; }
    // Pending events are handled at most this often (0: at every opportunity).
    void setPumpInterval(int milliseconds) { pumpIntervalMs_ = milliseconds; }
    // The longest time between two event pumps in the last load, the stretch
    // from the last pump to the load's end included once loadEnded() is called.
    qint64 longestPumpGapMs() const { return longestPumpGapMs_; }
    // The window is back to its event loop: the closing steps count as a gap.
    void loadEnded() { longestPumpGapMs_ = std::max(longestPumpGapMs_, sinceLastPump_.elapsed()); }

    // A new load starts: no stop is pending.
    void clearStopRequest() { stopRequested_ = false; }
    // The running load stops at its next record.
    void requestStop() { stopRequested_ = true; }
    // Shows the last position (records may have passed between two pumps).
    void showProgress();

    // LoadHost
    SectionOptions sectionOptions() override { return window_.sectionOptions(); }
    int languageIndex() override { return window_.languageIndex(); }
    char decimalSeparator() override { return window_.decimalSeparator(); }
    void progressStart(std::uint64_t fileSize) override;
    void progressPosition(std::uint64_t position) override { progressPos_ = position; }
    void processEvents() override;
    void keepAlive() override;
    void warn(std::string_view message) override { window_.warn(message); }
    bool stopRequested() override { return stopRequested_; }

private:
    enum class Input { All, NoUserInput };
    enum class When { Now, WhenDue };
    void pumpEvents(Input input, When when);

    QProgressBar& bar_;
    Window window_;
    std::uint64_t progressMax_ = 100;
    std::uint64_t progressPos_ = 0;
    int progressShift_ = 0;
    int pumpIntervalMs_ = 15;
    bool firstPump_ = false;
    bool stopRequested_ = false;
    QElapsedTimer sinceLastPump_;
    qint64 longestPumpGapMs_ = 0;
};

}  // namespace brantel
