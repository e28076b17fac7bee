/*
 * A QTableView set up as a flat list of whole rows whose Esc key, typing search, mouse release and
 * drag start go to the `on…` callbacks instead of Qt's defaults. SetEntryModel must come first,
 * because keyboardSearch relies on the model's FindIncremental and the selection-change flag
 * relies on its selection model. Typed characters build up into one search text while each follows
 * the last within a second. A selectionChanged connection sets selectionChangedByKey_.
 * keyPressEvent clears that flag before Qt handles the key, so onKeySelection fires only when that
 * key press changed the selection.
 */
#include "session/EntryListView.h"

#include <QApplication>
#include <QDateTime>
#include <algorithm>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include "session/EntryListModel.h"

namespace pellora {

EntryListView::EntryListView(QWidget* parent) : QTableView(parent) {
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSortingEnabled(false);
    setDragEnabled(true);
    // Rows as a list shows them: no row numbers, one fixed height measured once.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    // With Fixed resize mode every row takes this one height, for example a 16-pixel font gives 20
    // pixels, so no row is measured from its contents.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    header()->setStretchLastSection(false);
    header()->setHighlightSections(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void EntryListView::SetEntryModel(EntryListModel* model) {
    entries_ = model;
    setModel(model);
    // This flag is set by any selection change, mouse ones included, but it is read only in
    // keyPressEvent, right after being cleared there.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChangedByKey_ = true; });
}

void EntryListView::SetGridLines(bool on) {
    gridLines_ = on;
    setShowGrid(on);
}

int EntryListView::SelectedCount() const {
    if (!selectionModel()) return 0;
    int count = 0;
    // Adds up range heights instead of listing rows, so a large selection is counted without
    // building a list.
    for (const QItemSelectionRange& range : selectionModel()->selection()) count += range.height();
    return count;
}

QList<int> EntryListView::SelectedRows() const {
    QList<int> rows;
    if (!selectionModel()) return rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r) rows << r;
    // Ranges come in no particular order and may overlap, so the rows are sorted and duplicates
    // are dropped: ranges 5-7 and 2-3 give 2, 3, 5, 6, 7.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void EntryListView::SelectAllRows() { selectAll(); }

void EntryListView::SelectNoRows() { clearSelection(); }

void EntryListView::InvertSelection() {
    if (!model() || model()->rowCount() == 0) return;
    const QModelIndex first = model()->index(0, 0);
    const QModelIndex last = model()->index(model()->rowCount() - 1, model()->columnCount() - 1);
    // Toggle over the whole table flips each row: with 10 rows and rows 2 and 3 selected, rows 0,
    // 1 and 4 to 9 end up selected.
    selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::Toggle);
}

void EntryListView::keyboardSearch(const QString& search) {
    if (!entries_ || search.isEmpty()) return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A pause of more than 1000 ms starts a new search text. Typing "a" and then "b" 300 ms later
    // searches for "ab", while "b" typed 1.5 s later searches for "b" alone. The search starts at
    // the last hit, so a longer prefix that still matches stays on the same row.
    if (now - lastTypeMs_ > 1000) typed_.clear();
    lastTypeMs_ = now;
    typed_ += search;
    const int hit = entries_->FindIncremental(typed_, lastHit_);
    if (hit < 0) return;
    lastHit_ = hit;
    const QModelIndex index = model()->index(hit, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void EntryListView::keyPressEvent(QKeyEvent* event) {
    // Esc never reaches QTableView; it only calls onEsc, if that is set.
    if (event->key() == Qt::Key_Escape) {
        if (onEsc) onEsc();
        return;
    }
    selectionChangedByKey_ = false;
    QTableView::keyPressEvent(event);
    if (selectionChangedByKey_ && onKeySelection) onKeySelection();
}

void EntryListView::mousePressEvent(QMouseEvent* event) {
    // Recorded before the base handler runs, so code that reacts to the selection change from this
    // press can already read it.
    lastPressWithShift = event->modifiers() & Qt::ShiftModifier;
    QTableView::mousePressEvent(event);
    pressPos_ = event->position().toPoint();
    dragCandidate_ = event->button() == Qt::LeftButton && indexAt(pressPos_).isValid();
}

void EntryListView::mouseMoveEvent(QMouseEvent* event) {
    // The rows are not drag-enabled items of the model: the list starts the drag itself once
    // the mouse has moved far enough from a pressed, selected row.
    if (onStartDrag && dragCandidate_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance() &&
        selectionModel() && selectionModel()->isRowSelected(indexAt(pressPos_).row(), QModelIndex())) {
        // Cleared so that one press starts at most one drag. The base handler is skipped, so
        // moving the mouse does not also extend the selection.
        dragCandidate_ = false;
        startDrag(Qt::MoveAction);
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void EntryListView::startDrag(Qt::DropActions supportedActions) {
    // Without onStartDrag, Qt's own drag runs, since the view is drag-enabled.
    if (!onStartDrag) {
        QTableView::startDrag(supportedActions);
        return;
    }
    const QList<int> rows = SelectedRows();
    if (!rows.isEmpty()) onStartDrag(rows);
}

void EntryListView::mouseReleaseEvent(QMouseEvent* event) {
    dragCandidate_ = false;
    QTableView::mouseReleaseEvent(event);
    // onMouseUp is called only while at least one row is selected.
    if (onMouseUp && SelectedCount() > 0) onMouseUp();
}

}  // namespace pellora
