// The View menu's file check: the problems of the loaded file, and the way
// from a problem to its line in the report.

#include <QFile>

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
namespace {

// A list widget of millions of lines helps nobody: the rest are counted.
constexpr std::size_t kMaxListed = 100000;

class ProblemList final : public ProblemSink {
public:
    void problem(const Problem& p) override {
        if (problems.size() < kMaxListed) {
            problems.push_back(p);
            return;
        }
        if (++left == 1) problems.push_back(p);
        problems.back().where = "file";
        problems.back().record = 0;
        problems.back().text = std::to_string(left) + " more problems are not listed";
    }
    std::vector<Problem> problems;
    std::uint64_t left = 0;
};

QString Caption(Msg key, int language) {
    return decodeWindows1252(MessageCatalogue(key, language));
}

}  // namespace

void TForm1::m5_2Click() {
    if (CurrentFile.empty() || IsBlank(session.report.WholeText())) {
        dialogs_.information(this, Caption(Msg::MsgNoOutputText, LanguageIndex));
        return;
    }
    ProblemList found;
    FileReader file(CurrentFile);
    CheckFile(file, CurrentFile, found);
    if (!checkDialog) {
        checkDialog = new CheckDialog(this);
        connect(checkDialog, &CheckDialog::problemChosen, this, &TForm1::ShowProblemInReport);
    }
    checkDialog->setWindowTitle(Caption(Msg::MenuCheckFile, LanguageIndex).remove('&') + " - " +
                                QFile::decodeName(std::string(FileNameOf(CurrentFile)).c_str()));
    checkDialog->setProblems(std::move(found.problems), std::string(FileNameOf(CurrentFile)),
                             Caption(Msg::MsgNoProblems, LanguageIndex));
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
    activateWindow();
    Memo1->setFocus();
    return true;
}

}  // namespace brantel
