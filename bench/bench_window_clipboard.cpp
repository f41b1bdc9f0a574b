// Another program asks for the window's clipboard while View > Check file and
// View > Compare with... run on a big file: how long does each answer take?
// An X11 selection is served only when the owner's event loop turns, so this
// is what a user pasting elsewhere feels. Needs a real display:
//   xvfb-run -a bench_window_clipboard FILE OTHER
// The probe is this program started again with --probe: a separate client
// that reads the clipboard over and over and prints each wait.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BenchWindow.h"

namespace {

constexpr char kOwnedText[] = "brantel clipboard probe";
// The pause between a probe's requests, so they fall at many points of the
// job rather than in step with its parts.
constexpr int kProbePauseMs = 37;
constexpr int kRounds = 3;

// Asks again and again until killed, one line per answer.
int RunProbe(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    for (;;) {
        QElapsedTimer clock;
        clock.start();
        const QString text = QGuiApplication::clipboard()->text();
        std::printf("%lld %d\n", static_cast<long long>(clock.elapsed()), text == kOwnedText ? 1 : 0);
        std::fflush(stdout);
        ::usleep(kProbePauseMs * 1000);
    }
}

struct Answers {
    std::vector<qint64> waitsMs;
    int wrong = 0;  // a probe that got no text or someone else's
    qint64 jobMs = 0;
};

// A probe asks throughout; `job` starts from the event loop, as a menu click
// would, once the probe has had its first answer.
Answers ProbeDuring(const QString& self, const std::function<void()>& job, const std::function<bool()>& done) {
    Answers answers;
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&probe, &QProcess::readyReadStandardOutput, [&] {
        while (probe.canReadLine()) {
            long long ms = 0;
            int right = 0;
            if (std::sscanf(probe.readLine().constData(), "%lld %d", &ms, &right) == 2) {
                answers.waitsMs.push_back(ms);
                if (!right) ++answers.wrong;
            } else {
                ++answers.wrong;
            }
        }
    });
    probe.start(self, {"--probe"});
    while (answers.waitsMs.empty() && probe.state() != QProcess::NotRunning)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    answers.waitsMs.clear();
    answers.wrong = 0;
    QElapsedTimer clock;
    bool started = false;
    QTimer::singleShot(0, [&] {
        clock.start();
        job();
        started = true;
    });
    while (!started || !done()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    answers.jobMs = clock.elapsed();
    // The request under way when the job ended counts too.
    const std::size_t asked = answers.waitsMs.size() + static_cast<std::size_t>(answers.wrong);
    QElapsedTimer grace;
    grace.start();
    while (answers.waitsMs.size() + static_cast<std::size_t>(answers.wrong) == asked && grace.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(&probe, nullptr, nullptr, nullptr);
    probe.kill();
    probe.waitForFinished();
    return answers;
}

void Print(const char* what, const Answers& a) {
    const qint64 longest = a.waitsMs.empty() ? -1 : *std::max_element(a.waitsMs.begin(), a.waitsMs.end());
    const auto late = std::count_if(a.waitsMs.begin(), a.waitsMs.end(), [](qint64 ms) { return ms > 300; });
    std::printf("%-8s longest run %6lld ms, %3zu clipboard requests, longest answer %5lld ms, over 300 ms: %lld, wrong or none: %d\n",
                what, static_cast<long long>(a.jobMs), a.waitsMs.size(), static_cast<long long>(longest),
                static_cast<long long>(late), a.wrong);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0) return RunProbe(argc, argv);
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_window_clipboard FILE OTHER (under an X display)\n");
        return 64;
    }
    if (QGuiApplication::platformName() != "xcb") {
        std::fprintf(stderr, "bench_window_clipboard: needs an X display, not %s\n", qPrintable(QGuiApplication::platformName()));
        return 2;
    }
    brantel::bench::BenchWindow window(argv[1]);
    brantel::TForm1& form = *window.form;
    brantel::testing::FakeDialogs& dialogs = window.dialogs;
    form.m1_1->trigger();
    QApplication::processEvents();
    QGuiApplication::clipboard()->setText(kOwnedText);
    QApplication::processEvents();

    const QString self = QCoreApplication::applicationFilePath();
    const auto checkDone = [&] { return window.checkDone(); };
    const auto compareDone = [&] { return window.compareDone(); };
    // Each job runs a few times, for more requests at more moments.
    Answers check, compare;
    const auto add = [](Answers& into, const Answers& from) {
        into.waitsMs.insert(into.waitsMs.end(), from.waitsMs.begin(), from.waitsMs.end());
        into.wrong += from.wrong;
        into.jobMs = std::max(into.jobMs, from.jobMs);
    };
    for (int round = 0; round < kRounds; ++round) {
        add(check, ProbeDuring(self, [&] { form.m5_2->trigger(); }, checkDone));
        dialogs.openAnswers.push_back(QString::fromLocal8Bit(argv[2]));
        add(compare, ProbeDuring(self, [&] { form.m5_3->trigger(); }, compareDone));
    }
    window.printErrors();
    Print("check:", check);
    Print("compare:", compare);
    const bool answered = !check.waitsMs.empty() && !compare.waitsMs.empty() && check.wrong == 0 && compare.wrong == 0;
    return answered ? 0 : 1;
}
