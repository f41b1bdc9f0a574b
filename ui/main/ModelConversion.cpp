#include "ui/main/ModelConversion.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Failure.h"
#include "base/Paths.h"
#include "base/SignalCleanup.h"

namespace brantel {
namespace {

// brantel-make's warnings (a name cut to fit, faces without area dropped) are
// lines on standard error; the window, like Save as collision file, leaves
// them out.
struct NoWarnings final : MakeMessages {
    void warning(std::string_view, const Problem&) override {}
};

constexpr int kPollMs = 30;

// In $TMPDIR (an absolute one), else in /tmp, as the spare files of the
// core's replacements and spools are.
std::string MakePrivateFolder() {
    std::string bases[] = {"", "/tmp"};
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp == '/') bases[0] = tmp;
    for (const std::string& base : bases) {
        if (base.empty()) continue;
        std::string pattern = base + "/brantel-XXXXXX";
        if (::mkdtemp(pattern.data())) return pattern;
    }
    throw Failure("Cannot create a temporary folder in " + (bases[0].empty() ? bases[1] : bases[0]));
}

}  // namespace

ModelConversion::ModelConversion(QObject* parent) : QObject(parent) {
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &ModelConversion::poll);
}

ModelConversion::~ModelConversion() {
    job_.cancel();
    removeShown();
    discardConverted();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

void ModelConversion::start(const std::string& model) {
    cancel();
    discardConverted();
    if (folder_.empty()) folder_ = MakePrivateFolder();
    // A folder per conversion keeps the model's own file name, so the check's
    // title names the model, and never meets the file shown before.
    const std::string folder = folder_ + "/" + std::to_string(++serial_);
    if (::mkdir(folder.c_str(), 0700) != 0) throw Failure("Cannot create folder " + folder);
    converted_ = folder + "/" + std::string(FileNameOf(model));
    // Armed before it exists: from the moment the work puts it in place until
    // the window shows it, nothing else would remove it on SIGTERM.
    convertedSignalSlot_ = ArmRemovalOnSignal(converted_);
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
    // A modal dialog (Find holds the object index, a save dialog the report)
    // runs its own event loop: the records wait until it has closed.
    if (QApplication::activeModalWidget()) return;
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
    shownSignalSlot_ = std::exchange(convertedSignalSlot_, -1);
}

void ModelConversion::discardConverted() { removeWithFolder(converted_, convertedSignalSlot_); }

void ModelConversion::removeShown() { removeWithFolder(shown_, shownSignalSlot_); }

void ModelConversion::removeWithFolder(std::string& file, int& signalSlot) {
    if (signalSlot >= 0) DisarmRemovalOnSignal(signalSlot);
    signalSlot = -1;
    if (file.empty()) return;
    std::remove(file.c_str());
    ::rmdir(std::string(FolderPartOf(file)).c_str());
    file.clear();
}

}  // namespace brantel
