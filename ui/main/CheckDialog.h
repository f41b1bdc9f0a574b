#pragma once

#include <QDialog>
#include <vector>

#include "check/Problem.h"

class QListWidget;
class QListWidgetItem;

namespace brantel {

// The problems of one file as a list beside the window; double-clicking one
// asks for its place in the report.
class CheckDialog : public QDialog {
    Q_OBJECT

public:
    explicit CheckDialog(QWidget* owner);

    // Shows `problems` as lines naming `fileName`, or `noneText` when there are none.
    void setProblems(std::vector<Problem> problems, const std::string& fileName, const QString& noneText);
    const std::vector<Problem>& problems() const { return problems_; }

    QListWidget* list;

signals:
    void problemChosen(const brantel::Problem& problem);

private:
    void itemChosen(QListWidgetItem* item);

    std::vector<Problem> problems_;
};

}  // namespace brantel
