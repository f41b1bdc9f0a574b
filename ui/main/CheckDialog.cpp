#include "ui/main/CheckDialog.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "ui/common/DialogFont.h"

namespace brantel {

CheckDialog::CheckDialog(QWidget* owner) : QDialog(owner), list(new QListWidget(this)) {
    setObjectName("CheckDialog");
    setModal(false);
    ApplyDialogFont(*this);
    resize(640, 260);
    list->setObjectName("problems");
    list->setUniformItemSizes(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(list);
    connect(list, &QListWidget::itemDoubleClicked, this, &CheckDialog::itemChosen);
    connect(list, &QListWidget::itemActivated, this, &CheckDialog::itemChosen);
}

void CheckDialog::setProblems(std::vector<Problem> problems, const std::string& fileName,
                              const QString& noneText) {
    problems_ = std::move(problems);
    list->clear();
    if (problems_.empty()) {
        list->addItem(noneText);
        return;
    }
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(problems_.size()));
    for (const Problem& p : problems_) lines << QString::fromStdString(ProblemLine(fileName, p));
    list->addItems(lines);
}

void CheckDialog::itemChosen(QListWidgetItem* item) {
    const int row = list->row(item);
    if (row >= 0 && static_cast<std::size_t>(row) < problems_.size())
        emit problemChosen(problems_[static_cast<std::size_t>(row)]);
}

}  // namespace brantel
