#pragma once

// How long a window's event loop is kept from turning while some work runs:
// a 1 ms timer notes when it gets its turn. Shared by the window benchmarks.

#include <QApplication>
#include <QEvent>
#include <QString>
#include <QElapsedTimer>
#include <QTimer>
#include <time.h>

#include <algorithm>
#include <functional>

namespace brantel::bench {

struct Gaps {
    qint64 totalMs = 0;
    qint64 longestGapMs = 0;
    // The most processor time the window's thread spent between two turns:
    // what the window did itself, apart from waiting for a busy machine.
    double longestBusyMs = 0;
};

inline double ThreadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// How the loop turns meanwhile: at once again (the window's thread never
// idles), or waiting for the next event as the program does, which leaves the
// processor to work running on another thread.
enum class Turns { Busy, Waiting };

// Starts `job` from the event loop, as a menu click would, and turns the loop
// until `done` holds after it.
inline Gaps MeasureGaps(const std::function<void()>& job, const std::function<bool()>& done,
                        Turns how = Turns::Busy) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastTurn = 0, longest = 0;
    double lastCpu = ThreadCpuMs(), longestBusy = 0;
    QTimer turns;
    turns.setTimerType(Qt::PreciseTimer);
    turns.setInterval(1);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - lastTurn);
        lastTurn = now;
        const double cpu = ThreadCpuMs();
        longestBusy = std::max(longestBusy, cpu - lastCpu);
        lastCpu = cpu;
    });
    bool returned = false;
    QTimer::singleShot(0, [&] {
        lastTurn = clock.elapsed();
        lastCpu = ThreadCpuMs();
        job();
        returned = true;
    });
    turns.start();
    while (!returned || !done()) {
        if (how == Turns::Busy) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        } else {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);  // the 1 ms timer wakes it
        }
    }
    // What the job left for the next turn (a list's or picture's first paint) counts too.
    QApplication::processEvents();
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - lastTurn);
    longestBusy = std::max(longestBusy, ThreadCpuMs() - lastCpu);
    turns.stop();
    return {now, longest, longestBusy};
}

// Notes the event that kept the window's thread busiest, to tell what a long
// stretch was made of.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const double start = ThreadCpuMs();
        const int type = event->type();
        const bool result = QApplication::notify(receiver, event);
        const double spent = ThreadCpuMs() - start;
        if (spent > longestMs) {
            longestMs = spent;
            longestWhat = QString("event %1 to %2 '%3'").arg(type).arg(receiver->metaObject()->className(), receiver->objectName());
        }
        return result;
    }
    double longestMs = 0;
    QString longestWhat;
};

}  // namespace brantel::bench
