/*
 * Decodes object names for a list view one at a time, as rows are asked for; the entries are held
 * by reference and must outlive the model.
 */
#include "ui/main/ObjectNameModel.h"

#include <climits>

#include "ui/common/Windows1252.h"

namespace brantel {

ObjectNameModel::ObjectNameModel(const NameOrderList& entries, QObject* parent)
    : QAbstractListModel(parent), entries_(entries) {}

int ObjectNameModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // Qt counts rows in int; a longer list is cut there, not wrapped to a negative count.
    return entries_.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(entries_.size());
}

QVariant ObjectNameModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= entries_.size()) return {};
    return decodeWindows1252(entries_[row].Name.view());
}

}  // namespace brantel
