/*
 * Builds the Integration page: one check box per AssociationBoxes row in columns of nine, a Select
 * all box and the shell extension boxes, and writes ticks through Associations. loading_ guards
 * each of the three handlers, so ShowTicks and the creation checks can set boxes without writing
 * anything; changed_ records association edits so NotifyIfChanged tells the desktop once.
 * RunCreationChecks takes the UI for the path question, refreshes the ticks, may re-register the
 * extension with the current path, and rewrites the shell texts when the stored languagechange
 * flag is "1".
 */
#include "settings/IntegrationTab.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "host/UserInterface.h"
#include "settings/Associations.h"
#include "settings/Preferences.h"
#include "settings/SettingsStore.h"
#include "settings/languageunit.h"

namespace pellora {

TIntegrationTab::TIntegrationTab(Preferences& preferences, QWidget* parent) : QWidget(parent), prefs_(preferences) {
    setObjectName(QStringLiteral("TabSheet3"));  // the name the language key table gives the page
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(Tr("Config", "18", "Associate Pellora with "), this);
    group->setObjectName(QStringLiteral("GroupBox2"));
    auto* grid = new QGridLayout(group);
    const auto& table = AssociationBoxes();
    for (size_t i = 0; i < table.size(); ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(table[i].caption), group);
        box->setObjectName(QString::fromLatin1(table[i].name));
        if (table[i].hint)
            box->setToolTip(QStringLiteral("To add extension, just check it !  To delete just uncheck it"));
        // Row is i % 9 and column i / 9: the tenth box (index 9) starts the second column at row
        // 0, and Select all spans two columns below.
        grid->addWidget(box, int(i % 9), int(i / 9));
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) { BoxClicked(int(i), on); });
        boxes_.push_back(box);
    }
    selall1_ = new QCheckBox(Tr("Config", "37", "Select all"), group);
    selall1_->setObjectName(QStringLiteral("selall1"));
    grid->addWidget(selall1_, 9, 0, 1, 2);
    layout->addWidget(group);

    auto* shell = new QGroupBox(Tr("Config", "19", "Shell Extension"), this);
    shell->setObjectName(QStringLiteral("GroupBox9"));
    auto* sl = new QVBoxLayout(shell);
    // On Linux the extension lives in the file managers; the value names stay those of the class.
    useshellextension_ =
        new QCheckBox(Tr("Config", "13", "Use file manager extension (Nautilus, Nemo, Thunar, Dolphin)"), shell);
    useshellextension_->setObjectName(QStringLiteral("useshellextension"));
    translateshell_ = new QCheckBox(Tr("Config", "20", "Translate Shell Extension"), shell);
    translateshell_->setObjectName(QStringLiteral("translateshell"));
    translateshell_->setVisible(false);
    translateshell_->setEnabled(false);
    sl->addWidget(useshellextension_);
    sl->addWidget(translateshell_);
    layout->addWidget(shell);
    layout->addStretch();

    connect(selall1_, &QCheckBox::toggled, this, [this](bool on) {
        // Unticking Select all does nothing; ticking it ticks every box except ajarjava, and each
        // box's own handler writes its association.
        if (on) SelectAll();
    });
    connect(useshellextension_, &QCheckBox::toggled, this, [this](bool on) { ShellExtensionClicked(on); });
    ShowTicks();
    loading_ = false;
}

QCheckBox* TIntegrationTab::Box(const QString& name) const { return findChild<QCheckBox*>(name); }

void TIntegrationTab::ShowTicks() {
    // loading_ is restored afterwards, so a caller already in load mode stays in it.
    const bool wasLoading = loading_;
    loading_ = true;
    Associations a(prefs_.Store(), prefs_.Root());
    const auto& table = AssociationBoxes();
    // Each box shows the class of its tested extension only, although ticking it writes every
    // extension of its row.
    for (size_t i = 0; i < table.size(); ++i) boxes_[i]->setChecked(a.IsAssociated(table[i].tested));
    useshellextension_->setChecked(a.ShellExtensionRegistered());
    translateshell_->setChecked(a.ShellTextsTranslated());
    translateshell_->setEnabled(useshellextension_->isChecked() && languageLoaded_);
    loading_ = wasLoading;
}

void TIntegrationTab::RunCreationChecks(UserInterface& ui, bool languageLoaded) {
    languageLoaded_ = languageLoaded;
    loading_ = true;
    ShowTicks();
    loading_ = true;
    Associations a(prefs_.Store(), prefs_.Root());
    if (a.PathQuestionDue()) {
        const QString text = Tr("Config", "33", "The \"Pellora\" path in the Registry is different from the current") +
                             QStringLiteral(" !\r\n") + Tr("Config", "34", "Correct the path to the current") +
                             QStringLiteral(" ?\r\n") +
                             Tr("Config", "38", "(If you start Pellora the first time, click \"Yes\")");
        // A result of 0 is taken as Yes.
        if (ui.ShowMessageBox(text, mkConfirmation, 0, mbYesNo) == 0) {
            a.CorrectPath();
            if (useshellextension_->isChecked()) {
                // Registered again with the current library path (and texts).
                loading_ = false;
                useshellextension_->setChecked(false);
                useshellextension_->setChecked(true);
                loading_ = true;
            }
        }
    }
    translateshell_->setChecked(a.ShellTextsTranslated());
    SettingsRoot& root = prefs_.Root();
    // The texts are rewritten only with the extension in use; the flag is reset to "0" so the next
    // start skips this.
    if (useshellextension_->isChecked() &&
        root.ReadString(PelloraKey(), QStringLiteral("languagechange")).value_or(QString()) == QLatin1String("1")) {
        a.WriteShellTexts(true);
        root.WriteString(PelloraKey(), QStringLiteral("languagechange"), QStringLiteral("0"));
        Associations::ShellNotification();
    }
    translateshell_->setEnabled(useshellextension_->isChecked() && languageLoaded_);
    loading_ = false;
}

void TIntegrationTab::BoxClicked(int index, bool on) {
    if (loading_) return;
    Associations a(prefs_.Store(), prefs_.Root());
    // Every extension of the row gets the same state.
    for (const QString& extension : AssociationBoxes()[size_t(index)].extensions) a.SetAssociation(extension, on);
    changed_ = true;
}

void TIntegrationTab::SelectAll() {
    if (loading_) return;
    const auto& table = AssociationBoxes();
    for (size_t i = 0; i < table.size(); ++i)
        if (QLatin1String(table[i].name) != QLatin1String("ajarjava")) boxes_[i]->setChecked(true);
}

void TIntegrationTab::ShellExtensionClicked(bool on) {
    if (loading_) return;
    Associations a(prefs_.Store(), prefs_.Root());
    a.RegisterShellExtension(on);
    translateshell_->setChecked(a.ShellTextsTranslated());
    translateshell_->setEnabled(on && languageLoaded_);
}

void TIntegrationTab::NotifyIfChanged() {
    // Extension toggles do not set changed_, so only association edits lead to a notification.
    if (!changed_) return;
    Associations::ShellNotification();
    changed_ = false;
}

}  // namespace pellora
