#pragma once
#include <QDialog>

class QPlainTextEdit;

namespace pellora {

// "Last output": the log of the last console run and of the libraries' messages.
class Tlastoutput : public QDialog {
    Q_OBJECT
public:
    explicit Tlastoutput(QWidget* parent = nullptr);
    void SetLines(const QStringList& lines);
    QString Text() const;

private:
    QPlainTextEdit* memo_;
};

}  // namespace pellora
