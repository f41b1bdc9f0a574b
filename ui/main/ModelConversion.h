#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <string>

#include "make/ModelToCollisionFile.h"
#include "ui/common/BackgroundJob.h"

namespace brantel {

// Turns a 3D model into a collision file as brantel-make does, on a thread of
// its own, into a private temporary folder that goes with this object. The
// ordinary load then reads the records from that file, and so do Check,
// Compare and the geometry window, which all work on a file's path.
class ModelConversion final : public QObject {
    Q_OBJECT

public:
    explicit ModelConversion(QObject* parent = nullptr);
    ~ModelConversion() override;

    // Starts converting `model`, ending any conversion still running. Throws
    // Failure when no temporary folder can be made, in $TMPDIR nor in /tmp.
    void start(const std::string& model);
    // Ends the conversion running; nothing is reported.
    void cancel();
    bool running() const noexcept { return running_; }
    // Once ended: the failure's message, or nothing for records written.
    const std::optional<std::string>& failure() const noexcept { return failure_; }
    const ConvertedModel& counts() const noexcept { return counts_; }

    // The file the last conversion wrote becomes the one shown; the one shown
    // before is removed.
    void showConverted();
    // Removes what the last conversion wrote without showing it.
    void discardConverted();
    // Removes the file shown: another file is loaded.
    void removeShown();
    // The converted file the window shows; empty when it shows none.
    const std::string& shownFile() const noexcept { return shown_; }

signals:
    // Work done out of total (1000 once the import library has told).
    void progressed(std::uint64_t done, std::uint64_t total);
    // The conversion ended (and no modal dialog is open): see failure() and counts().
    void ended();

private:
    struct Outcome {
        ConvertedModel counts;
    };
    void poll();
    // Removes `file` and the folder made for it, and forgets both it and
    // its removal on a signal.
    static void removeWithFolder(std::string& file, int& signalSlot);

    std::string folder_;  // made at the first start, removed with this object
    BackgroundJob<Outcome> job_;
    QTimer poll_;
    bool running_ = false;
    unsigned serial_ = 0;
    std::string converted_;  // written by the last conversion, not yet shown
    std::string shown_;
    // Both files are removed on SIGINT, SIGTERM and SIGHUP too.
    int convertedSignalSlot_ = -1;
    int shownSignalSlot_ = -1;
    std::optional<std::string> failure_;
    ConvertedModel counts_;
};

}  // namespace brantel
