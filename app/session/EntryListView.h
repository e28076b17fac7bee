#pragma once
#include <QHeaderView>
#include <QTableView>
#include <functional>

namespace pellora {

class EntryListModel;

// The entry list `vst`: a flat, multi-select list whose typing search and Esc key go to the
// session's rules instead of Qt's defaults. A table view, not a tree: a tree view keeps a
// layout record for every row (about 40 bytes each, and a pass over all of them whenever the
// rows change), which a list of a million entries cannot afford.
class EntryListView : public QTableView {
    Q_OBJECT
public:
    explicit EntryListView(QWidget* parent = nullptr);

    void SetEntryModel(EntryListModel* model);
    int SelectedCount() const;
    QList<int> SelectedRows() const;
    void SelectAllRows();
    void SelectNoRows();
    void InvertSelection();

    void keyboardSearch(const QString& search) override;

    // The column header.
    QHeaderView* header() const { return horizontalHeader(); }

    // Horizontal and vertical grid lines.
    void SetGridLines(bool on);
    bool GridLines() const { return gridLines_; }

    std::function<void()> onEsc;
    std::function<void()> onMouseUp;
    std::function<void()> onKeySelection;                // a key changed the selection
    std::function<void(const QList<int>&)> onStartDrag;  // rows dragged out (`vstStartDrag`)
    bool lastPressWithShift = false;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    EntryListModel* entries_ = nullptr;
    QString typed_;
    qint64 lastTypeMs_ = 0;
    int lastHit_ = 0;
    bool gridLines_ = false;
    bool selectionChangedByKey_ = false;
    QPoint pressPos_;             // where the left button went down on a row
    bool dragCandidate_ = false;  // that row may be dragged out when the mouse moves far enough
};

}  // namespace pellora
