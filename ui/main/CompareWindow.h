#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "compare/FindingPlace.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace brantel {

// The findings of comparing another collision file (as the old one) with the
// loaded file (as the new one), in the language of the moment it opened. A
// window of its own beside the main window; double-clicking a finding that
// lies in the loaded file reports its place.
class CompareWindow : public QWidget {
    Q_OBJECT

public:
    // Compares at once; throws Failure when either file cannot be read.
    CompareWindow(const std::string& otherPath, const std::string& loadedPath, int languageIndex, QWidget* parent);

    QTreeWidget* list = nullptr;
    const std::string& loadedPath() const noexcept { return loadedPath_; }

signals:
    void placeActivated(const brantel::FindingPlace& place);

private:
    friend class CompareRows;
    QTreeWidgetItem* addRow(QTreeWidgetItem* parent, const QString& text, const FindingPlace* place);
    void activate(QTreeWidgetItem* item);

    std::string loadedPath_;
    std::vector<FindingPlace> places_;  // indexed by the rows' data
};

}  // namespace brantel
