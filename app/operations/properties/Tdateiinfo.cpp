/*
 * Builds the archive properties window: a vertical percentage bar, six text labels, seven flag
 * rows with a check picture and a label each, and an OK button. The check pictures are drawn once
 * in the constructor. Fill then swaps them and sets the texts from ArchiveProperties, either one
 * given directly or one read from the controller's session. ShowModal fills first, then centres
 * and runs the dialog, so each showing reflects the current archive.
 */
#include "Tdateiinfo.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// A check box indicator drawn by the style, ticked or not: the two pictures the flags copy.
QPixmap CheckPicture(QWidget* widget, bool checked) {
    // The indicator is drawn by the current style into a transparent 16-pixel square. That way the
    // flag images look like the platform's own check boxes without being clickable.
    const int side = 16;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOptionButton option;
    option.initFrom(widget);
    option.rect = QRect(0, 0, side, side);
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, widget);
    return pixmap;
}

// Each row gives the object names of one flag's image and label, its translation key and the
// English fallback.
struct FlagRow {
    const char* image;
    const char* label;
    const char* key;
    const char* english;
};

// The order here must match ArchiveProperties::flags, because Fill pairs them by index.
const FlagRow kFlags[7] = {
    {"iprotect", "aprotect", "04", "Protected"},           {"ilocked", "alocked", "05", "Locked"},
    {"iautolocked", "aautolocked", "06", "Auto - Locked"}, {"iencrypt", "aencrypt", "07", "Encryption"},
    {"ihidden", "ahidden", "08", "Hide contents"},         {"irecovery", "arecovery", "09", "Recovery records"},
    {"isecured", "asecured", "10", "Security envelope"},
};

}  // namespace

Tdateiinfo::Tdateiinfo(MainController& controller, QWidget* parent) : QDialog(parent), c_(controller) {
    setObjectName(QStringLiteral("dateiinfo"));
    setWindowTitle(Tr("Fileinfo", "01", "Archive properties"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    // Both pictures must exist before the flag images are made, since each image starts with the
    // unticked one.
    ckeck_ = CheckPicture(this, true);
    nockeck_ = CheckPicture(this, false);

    auto* outer = new QHBoxLayout(this);
    plrbar = new QProgressBar(this);
    plrbar->setObjectName(QStringLiteral("plrbar"));
    plrbar->setAccessibleName(QStringLiteral("Compression ratio"));
    plrbar->setOrientation(Qt::Vertical);
    plrbar->setFixedSize(65, 305);
    // The range stays 0 to 100; larger values are clamped in Fill, and only the text shows them.
    plrbar->setRange(0, 100);
    plrbar->setTextVisible(true);
    plrbar->setAlignment(Qt::AlignCenter);
    plrbar->setStyleSheet(
        QStringLiteral("QProgressBar { font-weight: bold; color: purple; text-align: center; }"
                       "QProgressBar::chunk { background: qlineargradient(x1:0, y1:1, x2:0, y2:0, stop:0 #6a1b9a, "
                       "stop:1 #1e3a8a); }"));
    outer->addWidget(plrbar);

    auto* right = new QVBoxLayout;
    auto* texts = new QVBoxLayout;
    auto label = [this](const char* objectName, const char* design) {
        // The design text is only a placeholder until Fill sets the real text. The labels can be
        // selected with the mouse so their values can be copied.
        auto* l = new QLabel(QString::fromLatin1(design), this);
        l->setObjectName(QString::fromLatin1(objectName));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    name = label("name", "name");
    Size = label("Size", "Size");
    orgsize = label("orgsize", "orgsize");
    files = label("files", "files");
    ratio = label("ratio", "Ratio");
    chapter = label("chapter", "chapter");
    for (QLabel* l : {name, Size, orgsize, files, ratio, chapter}) texts->addWidget(l);
    right->addLayout(texts);
    auto* flags = new QGridLayout;
    // Flag i goes in grid row i: column 0 holds its image and column 1 its translated label.
    // Column 1 stretches to take the spare width.
    for (int i = 0; i < 7; ++i) {
        flagImages[i] = new QLabel(this);
        flagImages[i]->setObjectName(QString::fromLatin1(kFlags[i].image));
        flagImages[i]->setPixmap(nockeck_);
        flagLabels[i] = new QLabel(Tr("Fileinfo", kFlags[i].key, kFlags[i].english), this);
        flagLabels[i]->setObjectName(QString::fromLatin1(kFlags[i].label));
        flags->addWidget(flagImages[i], i, 0);
        flags->addWidget(flagLabels[i], i, 1);
    }
    flags->setColumnStretch(1, 1);
    right->addLayout(flags);
    right->addStretch(1);
    okinfo = new QPushButton(Tr("Fileinfo", "11", "OK"), this);
    okinfo->setObjectName(QStringLiteral("okinfo"));
    okinfo->setDefault(true);
    connect(okinfo, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okinfo);
    right->addLayout(buttons);
    outer->addLayout(right, 1);
    setMinimumSize(379, 310);
}

// The answer comes from the "checked" property that Fill sets, not from the pixmap. Before the
// first Fill, and for any index outside 0 to 6, it is false.
bool Tdateiinfo::FlagShown(int i) const { return i >= 0 && i < 7 && flagImages[i]->property("checked").toBool(); }

// Reads a fresh snapshot each time, so nothing from an earlier archive is kept.
void Tdateiinfo::Fill() { Fill(ReadArchiveProperties(c_)); }

void Tdateiinfo::Fill(const ArchiveProperties& p) {
    chapter->setText(p.chapter);
    name->setText(p.name);
    Size->setText(p.size);
    ratio->setText(p.ratio);
    files->setText(p.files);
    orgsize->setText(p.orgsize);
    plrbar->setMaximum(100);
    // The bar fills at most its height; its text shows the value unchanged (up to 120).
    plrbar->setValue(qMin(p.ratioValue, 100));
    plrbar->setFormat(QString::number(p.ratioValue) + QStringLiteral("%"));
    for (int i = 0; i < 7; ++i) {
        flagImages[i]->setPixmap(p.flags[i] ? ckeck_ : nockeck_);
        // This property records the state so that FlagShown can read it back. The accessible name
        // then reads, for example, "Protected: yes".
        flagImages[i]->setProperty("checked", p.flags[i]);
        const QString state = p.flags[i] ? QStringLiteral("yes") : QStringLiteral("no");
        flagImages[i]->setAccessibleName(flagLabels[i]->text() + QStringLiteral(": ") + state);
    }
}

void Tdateiinfo::ShowModal() {
    Fill();
    // Filling comes first so the dialog's size is final before it is centred on the parent's
    // geometry. exec then blocks until OK, Esc or the close box.
    if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
    exec();
}

}  // namespace pellora
