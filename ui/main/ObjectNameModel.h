#pragma once

#include <QAbstractListModel>
#include <vector>

#include "report/ObjectIndex.h"

namespace brantel {

// The find dialog's object list, read straight from the entries: a million
// names open at once, where copying them into list items would not.
class ObjectNameModel : public QAbstractListModel {
public:
    ObjectNameModel(const NameOrderList& entries, QObject* parent);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const NameOrderList& entries_;
};

}  // namespace brantel
