#pragma once
// Rows dragged out of the entry list to the desktop. The drag offers files below the temp
// folder's "extract" folder; they are extracted only when the target asks for the data, and
// deleted when the archive or the window closes.
#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace pellora {

class ExtractOperation;
class MainController;

// What one drag offers.
struct DragOffer {
    QStringList offered;  // full paths handed to the target, in list order
    QList<int> rows;      // the rows extracted for them
};

// The data of a drag: a list of files that exist from the moment a target first reads it.
class DragOutData : public QMimeData {
    Q_OBJECT
public:
    DragOutData(QStringList files, std::function<void()> produce);
    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    bool Produced() const { return produced_; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QList<QUrl> urls_;
    std::function<void()> produce_;
    mutable bool produced_ = false;
};

class DragOut {
public:
    DragOut(MainController& controller, ExtractOperation& extract);
    DragOut(const DragOut&) = delete;
    DragOut& operator=(const DragOut&) = delete;

    // `vstStartDrag` steps before the drag runs: the offer for `rows`, registered for deletion;
    // dropping on the window is refused from now on.
    DragOffer Prepare(const QList<int>& rows);
    // `DropFileSource1Drop`: the target wants the data; the offered entries are extracted.
    void Extract(const DragOffer& offer);
    // After the drag, however it ended.
    void Finish();
    // The whole drag from `source` (the entry list): Prepare, the desktop's drag loop, Finish.
    void vstStartDrag(QObject* source, const QList<int>& rows);

    // The drag-out folder, with its separator.
    QString ExtractFolder() const;

private:
    MainController& c_;
    ExtractOperation& extract_;
};

}  // namespace pellora
