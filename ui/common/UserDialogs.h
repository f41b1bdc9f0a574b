#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace brantel {

class TForm2;

// What a file dialog keeps between runs: it is made once per window.
struct FileDialogState {
    QString filter;        // "name|pattern|name|pattern" as the catalogue holds it
    QString folder;        // starting folder, in the form the dialog holds it
    QString lastFile;      // offered again when the dialog reopens
    int filterIndex = 0;   // the user's last filter choice
};

// Everything that waits for the user, behind one interface so that tests can
// answer it without a person.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // The full path of an existing file, or nothing when cancelled.
    virtual std::optional<QString> chooseFileToOpen(QWidget* parent, FileDialogState& state) = 0;
    // The full path to write (replacing confirmed), or nothing when cancelled.
    virtual std::optional<QString> chooseFileToSave(QWidget* parent, FileDialogState& state) = 0;
    // The information box: title "Brantel", no icon, one OK button.
    virtual void information(QWidget* parent, const QString& text) = 0;
    // The error box: title "Brantel", error icon, one OK button.
    virtual void error(QWidget* parent, const QString& text) = 0;
    // Shows the find dialog modally and returns the result it closed with.
    virtual int runFindDialog(TForm2& dialog) = 0;
};

}  // namespace brantel
