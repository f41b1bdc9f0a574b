#pragma once

// The real main window for a benchmark: its settings file in a folder of its
// own, the file dialog answered with FILE (File > Load left to the benchmark),
// shown, removed again at the end.

#include <QApplication>
#include <QString>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#ifdef BRANTEL_BENCH_BEFORE
#include "BrantelU.h"
#include "FakeDialogs.h"
#else
#include "support/FakeDialogs.h"
#include "ui/main/BrantelU.h"
#include "ui/main/CheckDialog.h"
#include "ui/main/CompareWindow.h"
#endif

namespace brantel::bench {

class BenchWindow {
public:
    explicit BenchWindow(const char* file) {
        if (!::mkdtemp(folder_)) throw std::runtime_error("no temporary folder");
        dialogs.openAnswers.push_back(QString::fromLocal8Bit(file));
        form = std::make_unique<TForm1>(dialogs, SettingsPlace{settingsPath(), "/tmp/"}, std::vector<std::string>{});
        form->show();
        QApplication::processEvents();
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;
    ~BenchWindow() {
        form->close();
        form.reset();
        std::remove(settingsPath().c_str());
        ::rmdir(folder_);
    }

    // Whether View > Check file's and View > Compare with...'s lists are complete.
#ifdef BRANTEL_BENCH_BEFORE
    // Before the work left the window's thread: when the menu command returns.
    bool loadDone() const { return true; }
    bool checkDone() const { return true; }
    bool compareDone() const { return true; }
#else
    // Whether File > Load is over: a 3D model is converted on a thread of its own first.
    bool loadDone() const { return !form->isConvertingModel() && !form->isLoading(); }
    bool checkDone() const { return form->checkDialog && !form->checkDialog->isRunning(); }
    bool compareDone() const { return form->compareWindow && !form->compareWindow->isRunning(); }
#endif

    // What the window would have shown in message boxes.
    void printErrors() const {
        for (const QString& error : dialogs.errors) std::fprintf(stderr, "error: %s\n", qPrintable(error));
    }

    testing::FakeDialogs dialogs;
    std::unique_ptr<TForm1> form;

private:
    std::string settingsPath() const { return std::string(folder_) + "/Mirelok.ini"; }

    char folder_[32] = "/tmp/brantel-bench-XXXXXX";
};

}  // namespace brantel::bench
