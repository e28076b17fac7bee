/*
 * A modal dialog that collects how files are to be added and turns the choices into a confirmed
 * AddOptions and AddPlan. The constructor builds every control in Build and wires clicks to the
 * small handlers below. FormCreate then sets defaults from DefaultAddOptions, hides the controls
 * only some kinds offer, and calls the one Shape function matching the archive kind, which shows,
 * hides or moves controls and drops pages. While the user works, the handlers keep dependent
 * controls consistent. AddClick reads everything through Options(), asks ConfirmAdd for a plan,
 * and accepts only when nothing was refused, storing options and plan for the caller.
 */
#include "Taddfiles.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "AddConfirm.h"
#include "AddKinds.h"
#include "host/UserInterface.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// Every text of this window is looked up in the "Add" group by key, with the English text given
// beside it.
QString T(const char* key, const char* english) { return Tr("Add", key, english); }

// Creates the check box on parent, names it and appends it to layout. Combo below does the same
// for a combo box, with its items in the given order.
QCheckBox* Check(QWidget* parent, QLayout* layout, const char* name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    layout->addWidget(box);
    return box;
}

QComboBox* Combo(QWidget* parent, QLayout* layout, const char* name, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    layout->addWidget(box);
    return box;
}

}  // namespace

// Build must run before FormCreate, which reads and changes the widgets Build creates.
Taddfiles::Taddfiles(const AddWindowSetup& setup, UserInterface& ui, QWidget* parent)
    : QDialog(parent), setup_(setup), ui_(ui) {
    setObjectName(QStringLiteral("Taddfiles"));
    setWindowTitle(T("01", "Add files"));
    Build();
    FormCreate();
}

void Taddfiles::Build() {
    auto* top = new QVBoxLayout(this);
    auto* browse = new QSplitter(this);
    browse->setObjectName(QStringLiteral("browse"));
    dirs_ = new QFileSystemModel(this);
    // The tree shows folders only, starting from the file system root.
    dirs_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    dirs_->setRootPath(QStringLiteral("/"));
    folder = new QTreeView(browse);
    folder->setObjectName(QStringLiteral("folder"));
    folder->setModel(dirs_);
    // Only the name column stays; the other model columns are hidden.
    for (int column = 1; column < dirs_->columnCount(); ++column) folder->hideColumn(column);
    folder->setHeaderHidden(true);
    fileModel_ = new QFileSystemModel(this);
    // The file list has its own model: plain files, hidden ones included, and no folders.
    fileModel_->setFilter(QDir::Files | QDir::Hidden);
    files = new QListView(browse);
    files->setObjectName(QStringLiteral("files"));
    files->setModel(fileModel_);
    files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    files->setUniformItemSizes(true);  // large folders stay quick
    // Choosing a folder in the tree makes it the tree folder and shows its files in the list.
    connect(folder->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) { SetTreeFolder(dirs_->filePath(index)); });
    top->addWidget(browse, 1);

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    // The pages get no parent here; addTab makes the tab widget their parent.
    options = new QWidget;
    options->setObjectName(QStringLiteral("options"));
    switches = new QWidget;
    switches->setObjectName(QStringLiteral("switches"));
    moreswitches = new QWidget;
    moreswitches->setObjectName(QStringLiteral("moreswitches"));
    commentpage = new QWidget;
    commentpage->setObjectName(QStringLiteral("commentpage"));
    pages->addTab(options, T("05", "Options"));
    pages->addTab(switches, T("06", "Switches"));
    pages->addTab(moreswitches, T("07", "More Switches"));
    pages->addTab(commentpage, T("08", "Archive comment"));
    top->addWidget(pages);

    // "Options"
    auto* o = new QVBoxLayout(options);
    // The item order gives the index that Options() returns as wtd, which wtdChange compares with
    // wtdAddChapter and wtdAdd.
    wtd = Combo(options, o, "wtd",
                {T("09", "Add"), T("10", "Add Chapter"), T("11", "Move"), T("12", "Freshen"), T("13", "Update")});
    methode = new QSlider(Qt::Horizontal, options);
    methode->setObjectName(QStringLiteral("methode"));
    // The maximum is set per kind in FormCreate.
    methode->setMinimum(1);
    o->addWidget(methode);
    auto* volumeRow = new QHBoxLayout;
    o->addLayout(volumeRow);
    multi = Check(options, volumeRow, "multi", T("21", "Multi-volume"));
    // The indexes of these items are compared with vbAutodetect, vb144, vb3 to vb650 and vbTyped
    // in volumeboxChange.
    volumebox = Combo(options, volumeRow, "volumebox",
                      {QStringLiteral("Autodetect (Use Dosbox)"), QStringLiteral("1,44 MB (Disk)"),
                       QStringLiteral("3 MB     (Dosbox)"), QStringLiteral("10 MB   (Dosbox)"),
                       QStringLiteral("100 MB (Zip, Dosbox)"), QStringLiteral("250 MB (Zip, Dosbox)"),
                       QStringLiteral("650 MB (CD, Dosbox)"), QStringLiteral("700 MB (CD, Dosbox)"),
                       QStringLiteral("\"Enter in MB\"")});
    // Typing is allowed only after "Enter in MB" is picked; volumeboxChange switches this.
    volumebox->setEditable(false);
    wildcards = Check(options, o, "wildcards", T("22", "Use wildcards *.exe"));
    editwildcards = new QPlainTextEdit(options);
    editwildcards->setObjectName(QStringLiteral("editwildcards"));
    editwildcards->setMaximumHeight(60);
    o->addWidget(editwildcards);
    recursive = Check(options, o, "recursive", T("18", "Recursive directory"));
    fullpath = Check(options, o, "fullpath", T("19", "Store full path"));
    nopath = Check(options, o, "nopath", T("20", "Store no path"));
    Dosbox = Check(options, o, "Dosbox", T("23", "Show Dosbox"));
    rkiveoption = Combo(options, o, "rkiveoption", {T("14", "Fastest"), T("15", "Binary"), T("16", "Text")});
    multimedia = Check(options, o, "multimedia", T("17", "MultiM"));
    lcabid = new QLabel(QStringLiteral("Cabinet ID"), options);
    lcabid->setObjectName(QStringLiteral("lcabid"));
    o->addWidget(lcabid);
    cabsetid = new QLineEdit(QStringLiteral("0"), options);
    cabsetid->setObjectName(QStringLiteral("cabsetid"));
    // At most five characters; RunCabinet reads the text with toUInt.
    cabsetid->setMaxLength(5);
    o->addWidget(cabsetid);
    // Filtered, Huffman only, Standard is the order that RunGzip's table maps the index to.
    Gzipoption = Combo(options, o, "Gzipoption", {T("51", "Filtered"), T("52", "Huffman only"), T("53", "Standard")});
    // Index 0, 1 or 2 is read as tarType and compared with ttTar, ttTarGz and ttTarBz2 in RunTar.
    tartype =
        Combo(options, o, "tartype", {QStringLiteral(".tar"), QStringLiteral(".tar.gz"), QStringLiteral(".tar.bz2")});

    // "Switches"
    auto* s = new QVBoxLayout(switches);
    passwordcheck = Check(switches, s, "passwordcheck", T("28", "Password"));
    passwordenter = new QLineEdit(switches);
    passwordenter->setObjectName(QStringLiteral("passwordenter"));
    // Passwords are limited to 255 characters.
    passwordenter->setMaxLength(255);
    s->addWidget(passwordenter);
    hide1 = Check(switches, s, "hide1", T("29", "Hide"));
    auto* lockRow = new QHBoxLayout;
    s->addLayout(lockRow);
    lockoption = Check(switches, lockRow, "lockoption", T("24", "Lock option"));
    lockselection = Combo(switches, lockRow, "lockselection",
                          {T("25", "Lock archive"), T("26", "Lock chapters"), T("27", "Auto lockable chapters")});
    recovery = Check(switches, s, "recovery", T("32", "Add recovery records"));
    crypt2 = Check(switches, s, "crypt2", T("31", "Encryption"));
    hidecontents = Check(switches, s, "hidecontents", T("30", "Hide archive contents"));
    Solid = Check(switches, s, "Solid", T("34", "Create SOLID archive "));
    makesfx = Check(switches, s, "makesfx", T("35", "Create SFX - archive"));
    jrsfx = Check(switches, s, "jrsfx", T("36", "Junior SFX"));
    security = Check(switches, s, "security", QStringLiteral("Set security envelope"));

    // "More Switches"
    auto* m = new QVBoxLayout(moreswitches);
    testafter = Check(moreswitches, m, "testafter", T("44", "Test archive after adding files"));
    onlynewfiles = Check(moreswitches, m, "onlynewfiles", T("42", "Add only new files"));
    withdelete = Check(moreswitches, m, "withdelete", T("43", "Delete files after adding"));
    timestamp = Check(moreswitches, m, "timestamp", T("41", "Set new time stamp to archive"));
    auto* chapterRow = new QHBoxLayout;
    m->addLayout(chapterRow);
    chaptermode = Check(moreswitches, chapterRow, "chaptermode", T("37", "Chapter mode"));
    chaptermodesel = Combo(moreswitches, chapterRow, "chaptermodesel",
                           {T("38", "Method 0"), T("39", "Method 1"), T("40", "Compress all again")});
    auto* bitsRow = new QHBoxLayout;
    m->addLayout(bitsRow);
    archivebits = Check(moreswitches, bitsRow, "archivebits", T("45", "Archive Bit"));
    archivebitselect = Combo(moreswitches, bitsRow, "archivebitselect", {T("46", "Reset"), T("47", "Set")});

    // "Archive comment"
    auto* c = new QVBoxLayout(commentpage);
    archivecomment = Check(commentpage, c, "archivecomment", T("48", "Archive comment"));
    addcomment = new QPlainTextEdit(commentpage);
    addcomment->setObjectName(QStringLiteral("addcomment"));
    c->addWidget(addcomment);
    loadcomment = new QPushButton(T("54", "Load comment from file"), commentpage);
    loadcomment->setObjectName(QStringLiteral("loadcomment"));
    c->addWidget(loadcomment);

    auto* buttons = new QHBoxLayout;
    top->addLayout(buttons);
    archivedir = new QPushButton(T("04", "Goto Archive directory"), this);
    archivedir->setObjectName(QStringLiteral("archivedir"));
    buttons->addWidget(archivedir);
    buttons->addStretch();
    Add = new QPushButton(T("50", "Add"), this);
    Add->setObjectName(QStringLiteral("Add"));
    // As the default button, Add is pressed when Enter is hit in the dialog.
    Add->setDefault(true);
    addCancel = new QPushButton(T("49", "Cancel"), this);
    addCancel->setObjectName(QStringLiteral("addCancel"));
    buttons->addWidget(Add);
    buttons->addWidget(addCancel);

    // Check boxes use clicked, and the combos use activated; both fire only on user action or
    // click(). So setChecked and setCurrentIndex in FormCreate and in the handlers never call
    // these handlers again.
    connect(Add, &QPushButton::clicked, this, &Taddfiles::AddClick);
    connect(addCancel, &QPushButton::clicked, this, &Taddfiles::addCancelClick);
    connect(archivedir, &QPushButton::clicked, this, &Taddfiles::archivedirClick);
    connect(passwordcheck, &QCheckBox::clicked, this, &Taddfiles::passwordcheckClick);
    connect(multi, &QCheckBox::clicked, this, &Taddfiles::multiClick);
    connect(volumebox, qOverload<int>(&QComboBox::activated), this, &Taddfiles::volumeboxChange);
    connect(wildcards, &QCheckBox::clicked, this, &Taddfiles::wildcardsClick);
    connect(recursive, &QCheckBox::clicked, this, &Taddfiles::recursiveClick);
    connect(lockoption, &QCheckBox::clicked, this, &Taddfiles::lockoptionClick);
    connect(archivebits, &QCheckBox::clicked, this, &Taddfiles::archivebitsClick);
    connect(chaptermode, &QCheckBox::clicked, this, &Taddfiles::chaptermodeClick);
    connect(wtd, qOverload<int>(&QComboBox::activated), this, &Taddfiles::wtdChange);
    connect(hide1, &QCheckBox::clicked, this, &Taddfiles::hide1Click);
    connect(nopath, &QCheckBox::clicked, this, &Taddfiles::nopathClick);
    connect(fullpath, &QCheckBox::clicked, this, &Taddfiles::fullpathClick);
    connect(makesfx, &QCheckBox::clicked, this, &Taddfiles::makesfxClick);
    connect(jrsfx, &QCheckBox::clicked, this, &Taddfiles::jrsfxClick);
    connect(tartype, qOverload<int>(&QComboBox::activated), this, &Taddfiles::tartypeChange);
    connect(loadcomment, &QPushButton::clicked, this, &Taddfiles::loadcommentClick);
}

void Taddfiles::RemovePage(QWidget* page) {
    // Removing an absent page does nothing, so several Shape functions may drop the same page.
    // removeTab does not delete the page widget.
    const int index = pages->indexOf(page);
    if (index >= 0) pages->removeTab(index);
}

void Taddfiles::FormCreate() {
    const TArchiveKind k = setup_.kind;
    // Defaults come from the setup. row may be null for a kind without a table entry, and each use
    // below checks for that.
    const AddOptions d = DefaultAddOptions(setup_);
    const AddKindRow* row = AddKindInfo(k);
    wtd->setCurrentIndex(d.wtd);
    // Without a row, the slider runs to 10 and stays enabled.
    methode->setMaximum(row ? row->sliderMax : 10);
    methode->setValue(d.method);
    methode->setEnabled(row ? row->sliderEnabled : true);
    addcomment->setPlainText(d.comment);
    // Gzip type Standard, plain .tar and Binary are preselected whatever the kind.
    Gzipoption->setCurrentIndex(goStandard);
    tartype->setCurrentIndex(ttTar);
    rkiveoption->setCurrentIndex(roBinary);
    volumebox->setEnabled(false);
    // Index -1 shows no choice until the matching box is ticked, and Options() then reports -1.
    volumebox->setCurrentIndex(-1);
    editwildcards->setEnabled(false);
    passwordenter->setEnabled(false);
    passwordenter->setEchoMode(QLineEdit::Password);
    hide1->setChecked(true);
    hidecontents->setEnabled(false);
    crypt2->setEnabled(false);
    lockselection->setEnabled(false);
    lockselection->setCurrentIndex(-1);
    chaptermode->setEnabled(false);
    chaptermodesel->setEnabled(false);
    chaptermodesel->setCurrentIndex(-1);
    archivebitselect->setEnabled(false);
    archivebitselect->setCurrentIndex(-1);
    // Offered by some kinds only.
    for (QWidget* w : std::initializer_list<QWidget*>{security, crypt2, Solid, makesfx, jrsfx, rkiveoption, multimedia,
                                                      lcabid, cabsetid, Gzipoption, tartype})
        w->setVisible(false);

    // The controls each kind offers.
    using Shape = void (Taddfiles::*)(const AddOptions&);
    // Kinds missing from this table keep the common controls as set above. Gzip, Bzip2 and UUE
    // share one shape, as do SFV and TAR.
    static const struct {
        TArchiveKind kind;
        Shape shape;
    } kShapes[] = {
        {akJar, &Taddfiles::ShapeForJar},           {akAce, &Taddfiles::ShapeForAce},
        {akZip, &Taddfiles::ShapeForZip},           {akRar, &Taddfiles::ShapeForRar},
        {akLha, &Taddfiles::ShapeForLha},           {akRkive, &Taddfiles::ShapeForRkive},
        {akCab, &Taddfiles::ShapeForCabinet},       {akGzip, &Taddfiles::ShapeForOneFile},
        {akBzip2, &Taddfiles::ShapeForOneFile},     {akUue, &Taddfiles::ShapeForOneFile},
        {akSfv, &Taddfiles::ShapeForSfvOrTar},      {akTar, &Taddfiles::ShapeForSfvOrTar},
        {akSevenZip, &Taddfiles::ShapeForSevenZip},
    };
    // At most one entry matches, as each kind appears once.
    for (const auto& shape : kShapes)
        if (shape.kind == k) (this->*shape.shape)(d);
    // These are set after the shape, so Solid carries the default even where the shape left it
    // hidden.
    Solid->setChecked(d.solid);
    Dosbox->setChecked(d.dosbox);

    // This applies to kinds whose password belongs to the whole archive. A protected archive keeps
    // its session password, shown and locked. An existing unprotected archive cannot get a
    // password. Only a new archive leaves the password free.
    if (row && row->archivePasswordCarried) {
        if (setup_.passwordProtected) {
            passwordcheck->setChecked(true);
            passwordcheck->setEnabled(false);
            passwordenter->setText(setup_.sessionPassword);
            passwordenter->setEnabled(false);
            crypt2->setEnabled(false);
            hidecontents->setEnabled(false);
        } else if (!setup_.newArchive) {
            passwordcheck->setEnabled(false);
            passwordenter->setEnabled(false);
            hidecontents->setEnabled(false);
        }
    }
    if (row && !row->wildcards)
        for (QWidget* w : std::initializer_list<QWidget*>{wildcards, editwildcards, multi, volumebox})
            w->setVisible(false);
    // Volumes are offered only for a new archive whose kind supports them.
    multi->setEnabled(setup_.newArchive && row && row->volumes);
    pages->setCurrentWidget(options);

    SetTreeFolder(d.treeFolder);
    // Start mode has no browser: recursion is fixed to the setup's value, and the window shrinks
    // to its contents.
    if (setup_.startMode) {
        findChild<QSplitter*>(QStringLiteral("browse"))->setVisible(false);
        archivedir->setVisible(false);
        wildcards->setEnabled(false);
        recursive->setChecked(setup_.addRecursive);
        recursive->setEnabled(false);
        adjustSize();
    } else {
        resize(640, 560);
    }
}

void Taddfiles::ShapeForJar(const AddOptions& d) {
    security->setVisible(true);
    crypt2->setVisible(!setup_.jarInternationalEdition);
    nopath->setVisible(false);
    // An auto-locked JAR keeps the lock option on with "Auto lockable chapters" (index 2), both
    // locked, and allows chapter mode.
    if (setup_.autoLocked) {
        lockoption->setChecked(true);
        lockoption->setEnabled(false);
        lockselection->setCurrentIndex(2);
        lockselection->setEnabled(false);
        chaptermode->setEnabled(true);
    }
    crypt2->setChecked(d.crypt2);
    hidecontents->setChecked(d.hideContents);
}

void Taddfiles::ShapeForAce(const AddOptions&) {
    security->setVisible(true);
    // ACE shows the same security box under a different label.
    security->setText(QStringLiteral("Set authenticity verification"));
    for (QWidget* w : std::initializer_list<QWidget*>{crypt2, hidecontents, onlynewfiles, withdelete, testafter})
        w->setVisible(false);
    archivebits->setEnabled(false);
    Solid->setVisible(true);
    // The SFX choices appear only when the archive is new.
    if (setup_.newArchive) {
        makesfx->setVisible(true);
        jrsfx->setVisible(true);
    }
}

void Taddfiles::ShapeForZip(const AddOptions&) {
    Dosbox->setVisible(false);
    // The password goes to the bottom of "Options"; the other switches do not apply.
    auto* layout = static_cast<QVBoxLayout*>(options->layout());
    layout->removeWidget(nopath);
    layout->insertWidget(layout->indexOf(recursive) + 1, nopath);
    for (QWidget* w : std::initializer_list<QWidget*>{passwordcheck, passwordenter, hide1}) {
        w->setParent(options);
        layout->addWidget(w);
    }
    RemovePage(moreswitches);
    RemovePage(switches);
}

void Taddfiles::ShapeForRar(const AddOptions&) {
    // Test after adding moves to Switches because More Switches is dropped for RAR.
    testafter->setParent(switches);
    switches->layout()->addWidget(testafter);
    crypt2->setVisible(false);
    security->setVisible(false);
    archivebits->setEnabled(false);
    Solid->setVisible(true);
    makesfx->setVisible(true);
    RemovePage(moreswitches);
}

void Taddfiles::ShapeForLha(const AddOptions&) {
    Dosbox->setVisible(false);
    nopath->setVisible(false);
    RemovePage(moreswitches);
    RemovePage(switches);
    RemovePage(commentpage);
}

void Taddfiles::ShapeForRkive(const AddOptions&) {
    rkiveoption->setVisible(true);
    multimedia->setVisible(true);
    // Rkive disables the comment box and hides every switch it does not take.
    archivecomment->setEnabled(false);
    archivebits->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{hidecontents, crypt2, security, timestamp, onlynewfiles,
                                                      withdelete, testafter, recovery, makesfx, jrsfx})
        w->setVisible(false);
}

void Taddfiles::ShapeForCabinet(const AddOptions&) {
    lcabid->setVisible(true);
    cabsetid->setVisible(true);
    fullpath->setVisible(true);
    nopath->setVisible(false);
    RemovePage(commentpage);
    RemovePage(switches);
    RemovePage(moreswitches);
    // The action is locked to its default, and RunCabinet does not read wtd.
    wtd->setEnabled(false);
    Dosbox->setVisible(false);
    wildcards->setEnabled(false);
}

void Taddfiles::ShapeForOneFile(const AddOptions&) {
    const TArchiveKind k = setup_.kind;
    wtd->setEnabled(false);
    fullpath->setVisible(false);
    recursive->setVisible(false);
    Dosbox->setVisible(false);
    nopath->setVisible(false);
    RemovePage(switches);
    RemovePage(moreswitches);
    // The compression type is offered for gzip only, and UUE also loses the comment page.
    Gzipoption->setVisible(k == akGzip);
    if (k == akUue) RemovePage(commentpage);
}

void Taddfiles::ShapeForSfvOrTar(const AddOptions&) {
    const TArchiveKind k = setup_.kind;
    wtd->setEnabled(false);
    fullpath->setVisible(false);
    Dosbox->setVisible(false);
    nopath->setVisible(false);
    RemovePage(switches);
    RemovePage(moreswitches);
    // TAR keeps recursion and offers the type; its comment is enabled only once tartypeChange
    // picks a compressed type. SFV hides recursion instead.
    if (k == akTar) {
        archivecomment->setEnabled(false);
        tartype->setVisible(true);
    } else {
        recursive->setVisible(false);
    }
}

void Taddfiles::ShapeForSevenZip(const AddOptions&) {
    for (QWidget* w : std::initializer_list<QWidget*>{crypt2, nopath, fullpath, security, recovery})
        w->setVisible(false);
    // 7-Zip hides these controls and drops both the comment and More Switches pages.
    archivebits->setEnabled(false);
    Solid->setVisible(true);
    makesfx->setVisible(true);
    lockoption->setVisible(false);
    lockselection->setVisible(false);
    RemovePage(commentpage);
    RemovePage(moreswitches);
}

void Taddfiles::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Marked for unattended adding: the window confirms itself once.
    if (setup_.autoAdd && !autoClicked_) {
        autoClicked_ = true;
        QTimer::singleShot(350, this, [this] { Add->click(); });
    }
}

void Taddfiles::SetTreeFolder(const QString& path) {
    // An empty path changes nothing, so treeFolder_ keeps its last value.
    if (path.isEmpty()) return;
    treeFolder_ = path;
    const QModelIndex index = dirs_->index(path);
    // The index is set only when it differs. Setting it fires currentChanged, which calls this
    // function again, and with the same index that second call stops here.
    if (index.isValid() && folder->currentIndex() != index) {
        folder->setCurrentIndex(index);
        folder->scrollTo(index);
    }
    if (setup_.startMode) return;  // the list is hidden and does not watch its folder
    // The list's model watches the new folder, and the list shows its entries.
    fileModel_->setRootPath(path);
    files->setRootIndex(fileModel_->index(path));
}

AddOptions Taddfiles::Options() const {
    AddOptions o;
    o.wtd = wtd->currentIndex();
    o.method = methode->value();
    o.multi = multi->isChecked();
    o.volumeItem = volumebox->currentIndex();
    o.volumeText = volumebox->currentText();
    // While editable, the item is reported as vbTyped whatever the index, and volumeText holds the
    // typed text.
    if (volumebox->isEditable()) o.volumeItem = vbTyped;  // "Enter in MB": the typed text counts
    o.wildcards = wildcards->isChecked();
    // One wildcard per line, with empty lines dropped.
    o.wildcardLines = editwildcards->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    o.recursive = recursive->isChecked();
    // A full path ticked on a hidden box counts as off.
    o.fullpath = fullpath->isChecked() && fullpath->isVisible();
    o.nopath = nopath->isChecked();
    o.dosbox = Dosbox->isChecked();
    o.rkiveOption = rkiveoption->currentIndex();
    o.multimedia = multimedia->isChecked();
    o.cabId = cabsetid->text();
    o.gzipOption = Gzipoption->currentIndex();
    o.tarType = tartype->currentIndex();
    o.passwordCheck = passwordcheck->isChecked();
    o.password = passwordenter->text();
    o.lockOption = lockoption->isChecked();
    o.lockSelection = lockselection->currentIndex();
    o.recovery = recovery->isChecked();
    o.crypt2 = crypt2->isChecked();
    o.hideContents = hidecontents->isChecked();
    o.solid = Solid->isChecked();
    o.makeSfx = makesfx->isChecked();
    o.jrSfx = jrsfx->isChecked();
    o.security = security->isChecked();
    o.testAfter = testafter->isChecked();
    o.onlyNewFiles = onlynewfiles->isChecked();
    o.withDelete = withdelete->isChecked();
    o.timestamp = timestamp->isChecked();
    o.chapterMode = chaptermode->isChecked();
    o.chapterModeSel = chaptermodesel->currentIndex();
    o.archiveBits = archivebits->isChecked();
    o.archiveBitSel = archivebitselect->currentIndex();
    o.archiveComment = archivecomment->isChecked();
    o.comment = addcomment->toPlainText();
    o.treeFolder = treeFolder_;
    // In start mode the list is hidden, and nothing is read from it.
    if (!setup_.startMode && files->selectionModel()) {
        QModelIndexList rows = files->selectionModel()->selectedIndexes();
        // Sorted by row, so names come in list order, not in the order they were clicked.
        std::sort(rows.begin(), rows.end(),
                  [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        for (const QModelIndex& index : rows) o.selectedFiles << fileModel_->fileName(index);
    }
    return o;
}

void Taddfiles::AddClick() {
    AddOptions o = Options();
    AddPlan plan;
    // ConfirmAdd fills plan and returns an empty string when the add may go ahead, or the text of
    // its refusal. It may also change o's password and Cabinet ID.
    const QString refused = ConfirmAdd(setup_, o, plan);
    if (!refused.isEmpty()) {
        // The window stays; a refused password or Cabinet ID is cleared.
        passwordenter->setText(o.password);
        cabsetid->setText(o.cabId);
        ui_.ShowInfo(refused);
        return;
    }
    // These are kept for ConfirmedOptions() and Plan(), which the caller reads after the dialog is
    // accepted.
    confirmed_ = o;
    plan_ = plan;
    accept();
}

void Taddfiles::addCancelClick() { reject(); }

void Taddfiles::passwordcheckClick() {
    const bool on = passwordcheck->isChecked();
    passwordenter->setEnabled(on);
    hidecontents->setEnabled(on);
    crypt2->setEnabled(on);
    // Switching the password off also unticks the options that depend on it.
    if (!on) {
        hidecontents->setChecked(false);
        crypt2->setChecked(false);
    }
}

void Taddfiles::multiClick() {
    if (multi->isChecked()) {
        // An archive path starting with a or A also ticks Show Dosbox.
        if (setup_.archivePath.startsWith(QLatin1Char('a'), Qt::CaseInsensitive)) Dosbox->setChecked(true);
        volumebox->setEnabled(true);
        // Turning volumes on preselects the 1.44 MB item.
        volumebox->setCurrentIndex(vb144);
    } else {
        volumebox->setEnabled(false);
        volumebox->setCurrentIndex(-1);
    }
}

void Taddfiles::volumeboxChange() {
    int item = volumebox->currentIndex();
    const AddKindRow* row = AddKindInfo(setup_.kind);
    // Kinds without autodetection fall back to the 1.44 MB item: picking "Autodetect" for such a
    // kind selects "1,44 MB (Disk)".
    if (row && !row->autodetectVolume && item == vbAutodetect) {
        volumebox->setCurrentIndex(vb144);
        item = vb144;
    }
    volumebox->setEditable(item == vbTyped);
    // Autodetect and the items from vb3 to vb650 tick Show Dosbox; the other items leave it as it
    // is.
    if (item == vbAutodetect || (item >= vb3 && item <= vb650)) Dosbox->setChecked(true);
}

void Taddfiles::wildcardsClick() {
    // The file list is disabled only when recursion is on and wildcards are off.
    if (wildcards->isChecked()) {
        editwildcards->setEnabled(true);
        files->setEnabled(true);
    } else {
        editwildcards->setEnabled(false);
        if (recursive->isChecked()) files->setEnabled(false);
    }
}

void Taddfiles::recursiveClick() {
    if (recursive->isChecked()) {
        if (!wildcards->isChecked()) files->setEnabled(false);
    } else {
        files->setEnabled(true);
        // Turning recursion off also enables full path again.
        fullpath->setEnabled(true);
    }
}

void Taddfiles::lockoptionClick() {
    if (lockoption->isChecked()) {
        lockselection->setCurrentIndex(0);
        // Only a JAR lets the user pick which lock; other kinds keep the first item.
        lockselection->setEnabled(setup_.kind == akJar);
    } else {
        lockselection->setEnabled(false);
        lockselection->setCurrentIndex(-1);
    }
}

void Taddfiles::archivebitsClick() {
    archivebitselect->setEnabled(archivebits->isChecked());
    // Ticked starts at "Reset" (index 0); unticked means no choice (-1).
    archivebitselect->setCurrentIndex(archivebits->isChecked() ? 0 : -1);
}

void Taddfiles::chaptermodeClick() {
    chaptermodesel->setEnabled(chaptermode->isChecked());
    // Ticked starts at "Method 1" (index 1).
    chaptermodesel->setCurrentIndex(chaptermode->isChecked() ? 1 : -1);
}

void Taddfiles::wtdChange() {
    // Add Chapter is accepted only for JAR, where it enables chapter mode and returns. Any other
    // kind gets a message and goes back to Add, and every action but that one turns the chapter
    // controls off.
    if (wtd->currentIndex() == wtdAddChapter) {
        if (setup_.kind == akJar) {
            chaptermode->setEnabled(true);
            return;
        }
        ui_.ShowInfo(T("56", "You can add chapters only to Jar archives") + QStringLiteral(" !"));
        wtd->setCurrentIndex(wtdAdd);
    }
    chaptermode->setEnabled(false);
    chaptermode->setChecked(false);
    chaptermodesel->setEnabled(false);
}

void Taddfiles::hide1Click() {
    passwordenter->setEchoMode(hide1->isChecked() ? QLineEdit::Password : QLineEdit::Normal);
}

void Taddfiles::nopathClick() {
    // Store no path and Store full path exclude each other; fullpathClick keeps the other
    // direction.
    if (nopath->isChecked()) fullpath->setChecked(false);
}

void Taddfiles::fullpathClick() {
    if (fullpath->isChecked()) nopath->setChecked(false);
}

void Taddfiles::makesfxClick() {
    // A junior SFX needs an SFX: unticking SFX unticks junior, and for ACE, ticking junior ticks
    // SFX.
    if (!makesfx->isChecked()) jrsfx->setChecked(false);
}

void Taddfiles::jrsfxClick() {
    if (setup_.kind == akAce && jrsfx->isChecked()) makesfx->setChecked(true);
}

void Taddfiles::tartypeChange() {
    const int type = tartype->currentIndex();
    // Only .tar.gz and .tar.bz2 compress, so only they enable the comment and the level slider;
    // the gzip type is shown for .tar.gz only.
    const bool compressed = type == ttTarGz || type == ttTarBz2;
    archivecomment->setEnabled(compressed);
    Gzipoption->setVisible(type == ttTarGz);
    methode->setEnabled(compressed);
}

void Taddfiles::loadcommentClick() {
    const QString start = QFileInfo(setup_.archivePath).absolutePath();
    QString file;
    // askCommentFile, when set, chooses the file instead of the dialog, and an empty answer
    // cancels.
    if (askCommentFile) {
        file = askCommentFile(start);
    } else {
        file = QFileDialog::getOpenFileName(this, T("54", "Load comment from file"), start,
                                            QStringLiteral("Text files (*.txt);;All files (*)"));
    }
    if (file.isEmpty()) return;
    QFile in(file);
    // The file is read as UTF-8 and replaces the comment; a file that cannot be opened leaves the
    // comment unchanged.
    if (in.open(QIODevice::ReadOnly)) addcomment->setPlainText(QString::fromUtf8(in.readAll()));
}

// Shows the archive's folder in the tree and in the list.
void Taddfiles::archivedirClick() { SetTreeFolder(QFileInfo(setup_.archivePath).absolutePath()); }

}  // namespace pellora
