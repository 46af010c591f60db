/*
 * Serves the candidate list to a view cell by cell, making each text only when it is asked for.
 * setList and clear swap the list inside a model reset, while sort reorders it inside a layout
 * change and remaps the persistent indexes. The listed_ flag separates an empty listing, which
 * still has its columns, from no listing at all.
 */
#include "ui/candidate_model.h"

#include "process/conversions.h"

#include <new>
#include <utility>
#include <vector>

namespace tobimaru::ui {

void CandidateModel::setList(CandidateList list) {
    beginResetModel();
    list_ = std::move(list);
    listed_ = true;
    endResetModel();
}

void CandidateModel::clear() {
    beginResetModel();
    list_ = CandidateList();
    listed_ = false;
    endResetModel();
}

int CandidateModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(list_.rows());
}

int CandidateModel::columnCount(const QModelIndex& parent) const {
    // After three passes there are four columns: the address and one for each pass.
    return parent.isValid() || !listed_ ? 0 : list_.passes() + 1;
}

QVariant CandidateModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (index.column() == 0)
        return HexAdrs(list_.address(index.row()));
    // Column 1 shows pass 0, because column 0 holds the address.
    return Hex2(list_.byte(index.row(), index.column() - 1));
}

QVariant CandidateModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == 0 ? QStringLiteral("アドレス")
                        : QString::number(section) + QStringLiteral("回目");
}

void CandidateModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount())
        return;
    // The candidates under the persistent indexes (the current row, the selection) before the
    // sort, to find their rows after it.
    const QModelIndexList persistent = persistentIndexList();
    std::vector<std::int64_t> candidates;
    std::vector<std::int32_t> rowOf;
    // Both buffers are allocated before the views hear of the sort, so running out of memory here
    // leaves no layout change open.
    try {
        candidates.reserve(static_cast<std::size_t>(persistent.size()));
        if (!persistent.isEmpty())
            rowOf.resize(static_cast<std::size_t>(list_.rows()));
    } catch (const std::bad_alloc&) {
        throw MoMemError(MoMemError::Kind::NoMemory, "cannot sort the candidates");
    }
    for (const QModelIndex& index : persistent)
        candidates.push_back(list_.candidate(index.row()));

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    try {
        list_.sort(column, order == Qt::DescendingOrder);
    } catch (...) {
        // The views have already been told of a change, so they need the closing signal even when
        // the sort throws.
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        throw;
    }
    if (!persistent.isEmpty()) {
        // rowOf is indexed by candidate number: if candidate 7 lands in row 2, rowOf[7] is 2 and
        // its index moves there, keeping its column.
        list_.rowsOfCandidates(rowOf);
        QModelIndexList moved;
        moved.reserve(persistent.size());
        for (qsizetype i = 0; i < persistent.size(); ++i)
            moved << index(rowOf[static_cast<std::size_t>(candidates[static_cast<std::size_t>(i)])],
                           persistent[i].column());
        changePersistentIndexList(persistent, moved);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace tobimaru::ui
