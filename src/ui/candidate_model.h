#pragma once
// The comparison search window's list of candidates as an item model: a view asks for the texts
// of the rows it shows, so listing millions of candidates builds nothing per row.

#include "search/candidate_list.h"

#include <QAbstractTableModel>

namespace tobimaru::ui {

class CandidateModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    /// Shows `list`: the columns "アドレス", then "1回目", "2回目", ... one per pass, and a row per
    /// candidate with its address (eight upper-case hex digits, more above 4 GiB) and the byte
    /// each pass read (two upper-case hex digits).
    void setList(CandidateList list);
    /// No columns and no rows, as before the first listing.
    void clear();
    const CandidateList& list() const { return list_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    /// Puts the rows in the order of the column's text, stably (CandidateList::sort); the
    /// current row and the selection stay on their candidates. Throws MoMemError (NoMemory) and
    /// keeps the order when it cannot allocate.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    CandidateList list_;
    bool listed_ = false;
};

} // namespace tobimaru::ui
