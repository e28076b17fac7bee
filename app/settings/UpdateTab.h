#pragma once
#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace pellora {

class TOnlineUpdate;

// The "Update" tab of the Preferences window: a window over TOnlineUpdate.
class TUpdateTab : public QWidget {
    Q_OBJECT
public:
    explicit TUpdateTab(QWidget* parent = nullptr);

    TOnlineUpdate& Updater() { return *updater_; }
    // The deployment's update server and home page (settings, empty unless configured).
    void SetAddresses(const QString& server, const QString& homePage);

    // How messages reach the user; a plain message box when not set.
    std::function<void(const QString&)> showInfo;

    void CheckClick();
    void DownloadClick();
    void StopClick();

private:
    void ShowState();
    void ShowProgress(qint64 received, qint64 total);

    TOnlineUpdate* updater_;
    QPushButton* check_;
    QPushButton* stop_;
    QPushButton* download_;
    QPlainTextEdit* news_;
    QListWidget* filestodownload_;
    QProgressBar* fileprogress_;
    QLabel* status_;
};

}  // namespace pellora
