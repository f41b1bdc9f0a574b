#include "ui/main/ModelConversion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Failure.h"
#include "base/Paths.h"
#include "base/SignalCleanup.h"

namespace brantel {
namespace {

// Warnings (a name cut to fit, faces without area dropped) change nothing
// about the records; the window has no place for them.
struct NoWarnings final : MakeMessages {
    void warning(std::string_view, const Problem&) override {}
};

constexpr int kPollMs = 30;

}  // namespace

ModelConversion::ModelConversion(QObject* parent) : QObject(parent) {
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &ModelConversion::poll);
}

ModelConversion::~ModelConversion() {
    job_.cancel();
    removeShown();
    discardConverted();
}

void ModelConversion::start(const std::string& model) {
    cancel();
    discardConverted();
    if (!folder_) {
        auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/brantel-XXXXXX"));
        if (!folder->isValid()) {
            throw Failure("Cannot create a temporary folder in " + QFile::encodeName(QDir::tempPath()).toStdString());
        }
        folder_ = std::move(folder);
    }
    // A folder per conversion keeps the model's own file name, so the check's
    // title names the model, and never meets the file shown before.
    const std::string folder = QFile::encodeName(folder_->filePath(QString::number(++serial_))).toStdString();
    if (::mkdir(folder.c_str(), 0700) != 0) throw Failure("Cannot create folder " + folder);
    converted_ = folder + "/" + std::string(FileNameOf(model));
    failure_.reset();
    counts_ = {};
    running_ = true;
    job_.start([model, output = converted_](BackgroundJob<Outcome>& job) {
        NoWarnings quiet;
        job.deliver({WriteModelAsCollisionFile(model, output, quiet, &job)});
    });
    poll_.start();
}

void ModelConversion::cancel() {
    if (!running_) return;
    poll_.stop();
    job_.cancel();
    running_ = false;
    discardConverted();
}

void ModelConversion::poll() {
    for (const Outcome& outcome : job_.take(1)) counts_ = outcome.counts;
    emit progressed(job_.done(), job_.total());
    if (!job_.finished()) return;
    poll_.stop();
    running_ = false;
    failure_ = job_.failure();
    if (failure_) discardConverted();
    emit ended();
}

void ModelConversion::showConverted() {
    removeShown();
    shown_ = std::move(converted_);
    converted_.clear();
    if (!shown_.empty()) shownSignalSlot_ = ArmRemovalOnSignal(shown_);
}

void ModelConversion::discardConverted() { removeWithFolder(converted_); }

void ModelConversion::removeShown() {
    if (shownSignalSlot_ >= 0) DisarmRemovalOnSignal(shownSignalSlot_);
    shownSignalSlot_ = -1;
    removeWithFolder(shown_);
}

void ModelConversion::removeWithFolder(std::string& file) {
    if (file.empty()) return;
    std::remove(file.c_str());
    ::rmdir(std::string(FolderPartOf(file)).c_str());
    file.clear();
}

}  // namespace brantel
