#pragma once

#include <QAbstractListModel>
#include <vector>

#include "ObjectIndex.h"

namespace brantel {

// The find dialog's object list, read straight from the entries: a million
// names open at once, where copying them into list items would not.
class ObjectNameModel : public QAbstractListModel {
public:
    ObjectNameModel(const std::vector<ObjectEntry>& entries, QObject* parent);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const std::vector<ObjectEntry>& entries_;
};

}  // namespace brantel
