/*
 * Runs Qt's modal dialogs and message boxes for the application. Both file choosers go through
 * runFileDialog, which sets the dialog up from the window's FileDialogState and writes the user's
 * choice back on acceptance, so a cancelled dialog leaves the state as it was. Both message boxes
 * go through messageBox and differ in their icon alone.
 */
#include "ui/common/QtUserDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>

#include "ui/main/BrantelU2.h"
#include "ui/common/NameOnlyIconProvider.h"

namespace brantel {
namespace {

const QString kTitle = QStringLiteral("Brantel");

// A zero-width space after each "/" lets a long path wrap in the box.
QString plainLines(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'/', QStringLiteral("/\u200B"));
}

std::optional<QString> runFileDialog(QWidget* parent, FileDialogState& state, QFileDialog::AcceptMode mode) {
    NameOnlyIconProvider icons;  // outlives the dialog, which only borrows it
    QFileDialog dialog(parent);
    dialog.setIconProvider(&icons);
    dialog.setAcceptMode(mode);
    dialog.setOption(QFileDialog::ReadOnly, false);
    const QStringList filters = QtNameFilters(state.filter);
    dialog.setNameFilters(filters);
    // The index can be -1 from an earlier run, or past the end of a shorter filter list; Qt's own
    // first choice then stands.
    if (state.filterIndex >= 0 && state.filterIndex < filters.size()) {
        dialog.selectNameFilter(filters[state.filterIndex]);
    }
    if (mode == QFileDialog::AcceptOpen) {
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setFileMode(QFileDialog::AnyFile);
        // A name typed without a suffix gets ".txt" when saving.
        dialog.setDefaultSuffix(QStringLiteral("txt"));
    }
    // The dialog offers the file chosen last, or starts in its folder.
    if (!state.lastFile.isEmpty()) {
        dialog.selectFile(state.lastFile);
    } else if (!state.folder.isEmpty()) {
        dialog.setDirectory(state.folder);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    state.lastFile = dialog.selectedFiles().constFirst();
    // indexOf gives -1 when the selected filter is not in the list; the range check above accepts
    // that on the next run.
    state.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    return state.lastFile;
}

void messageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
    QMessageBox box(icon, kTitle, plainLines(text), QMessageBox::Ok, parent);
    box.setEscapeButton(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

}  // namespace

// Takes name and pattern in pairs: "Text files|*.txt|All files|*.*" gives "Text files (*.txt)" and
// "All files (*)". A last name without a pattern is dropped, and an empty string gives an empty
// list.
QStringList QtNameFilters(const QString& pipeFilter) {
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        // "*.*" means every file, also those without a dot in their name.
        pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        // Qt separates patterns by spaces: "*.txt;*.log" becomes "*.txt *.log".
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.append(parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    return filters;
}

std::optional<QString> QtUserDialogs::chooseFileToOpen(QWidget* parent, FileDialogState& state) {
    return runFileDialog(parent, state, QFileDialog::AcceptOpen);
}

std::optional<QString> QtUserDialogs::chooseFileToSave(QWidget* parent, FileDialogState& state) {
    return runFileDialog(parent, state, QFileDialog::AcceptSave);
}

void QtUserDialogs::information(QWidget* parent, const QString& text) {
    messageBox(parent, text, QMessageBox::NoIcon);
}

void QtUserDialogs::error(QWidget* parent, const QString& text) {
    messageBox(parent, text, QMessageBox::Critical);
}

int QtUserDialogs::runFindDialog(TForm2& dialog) {
    // The dialog centres itself over its owner when shown.
    return dialog.exec();
}

}  // namespace brantel
