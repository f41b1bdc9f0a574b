// The View menu's file check: the problems of the loaded file, and the way
// from a problem to its line in the report.

#include "ui/main/BrantelU.h"
#include "ui/main/CheckDialog.h"
#include "check/FileCheck.h"
#include "format/FileReader.h"
#include "locale/MessageCatalogue.h"
#include "base/Paths.h"
#include "check/ReportPlace.h"
#include "ui/report/ReportView.h"
#include "base/TextRules.h"
#include "ui/common/Windows1252.h"

namespace brantel {

void TForm1::m5_2Click() {
    if (!fileShown()) return;
    if (!checkDialog) {
        checkDialog = new CheckDialog(dialogs_, this);
        checkDialog->setLanguage(LanguageIndex);
        if (checkPlacement_) checkDialog->applySize(*checkPlacement_);
        connect(checkDialog, &CheckDialog::problemChosen, this, [this](const Problem& problem) {
            // The problems belong to the file checked, not to whatever is loaded now.
            if (checkDialog->path() == recordsFile_) ShowProblemInReport(problem);
        });
    }
    // Starting again ends the check still running.
    checkDialog->start(recordsFile_, loadedStamp_);
    checkDialog->show();
    checkDialog->raise();
    checkDialog->activateWindow();
}

bool TForm1::ShowProblemInReport(const Problem& problem) {
    const std::int64_t line = ReportLineOf(problem, session.objects.ObjectsInFileOrder);
    ReportText& report = session.report;
    if (line < 0 || static_cast<std::uint64_t>(line) >= report.LineCount()) return false;
    const auto at = static_cast<LineNumber>(line);
    report.SetSelectionStart(report.lineStart(at));
    report.SetSelectionLength(report.lineText(at).size());
    Memo1->showLineWithContext(at);
    activateWindow();
    Memo1->setFocus();
    return true;
}

}  // namespace brantel
