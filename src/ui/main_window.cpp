/*
 * Builds the main window: menus, toolbar, one category button, tree and grid per category, six
 * action buttons, the remarks log and the status bar. Every user event first commits pending grid
 * edits and then goes to TMainController. The controller and workspace call back through
 * onCaptionChanged, onCategoryChanged, commands.onChanged and project.onStateChanged to refresh
 * the widgets. Gateway work runs through RunJob (one background thread at a time, guarded by
 * busy_) or RunAside (a blocking call with a nested event loop, counted in asideDepth_).
 * closeEvent checks both and postpones a close asked for during an aside. The constructor installs
 * the window's log sink and prompt, and the destructor puts the previous ones back and clears
 * every callback that captures this.
 */
#include "ui/main_window.hpp"

#include "common/blocking.hpp"
#include "common/log.hpp"
#include "ui/grid_adapter.hpp"
#include "ui/qt_bridge.hpp"
#include "ui/tree_adapter.hpp"
#include "ui/user_settings.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace vesk::ui {

namespace {
// Per-category object names for the navigation button, tree and grid, plus the button caption. The
// table is indexed by the TCategory value, so its entries must follow the enum's order.
struct TCategorySpec {
    const char* button;
    const char* caption;
    const char* tree;
    const char* grid;
};
// Indexed by category value; BuildLayout places button c at row c / 3, column c % 3, so these six
// entries form two rows of three.
const TCategorySpec kCategories[kCategoryCount] = {
    {"Panel3", "设备", "tvDevices", "gridDevName"}, {"Panel4", "场景", "tvScence", "gridScence"},
    {"Panel6", "定时", "tvTimer", "gridTimer"},     {"Panel5", "面板", "tvPanel", "gridPanel"},
    {"Panel7", "感应", "tvSence", "gridSence"},     {"Panel8", "虚键", "tvVirtual", "gridVirtual"},
};
// Object names of the six title-strip buttons; button i runs the action at index i of
// ctl_.Actions().
const char* kActionNames[6] = {"Panel15", "Panel16", "Panel17", "Panel18", "Panel19", "Panel20"};
const char* kTitle = "Vesk编辑器";
// QSettings keys written by SaveLayout and read by RestoreLayout and RestoreGeometry.
const char* kGeometryKey = "window/geometry";
const char* kNavSplitKey = "window/navSplitter";
const char* kRemarksSplitKey = "window/remarksSplitter";
} // namespace

TfmMain::TfmMain(TWorkspace& ws, TMainController& ctl, QWidget* parent)
    : QMainWindow(parent), ws_(ws), ctl_(ctl) {
    setObjectName("TfmMain");
    setWindowTitle(QString::fromUtf8(kTitle));
    // BuildLayout must come first: it creates the splitters RestoreLayout reads, the memo the log
    // sink writes to, and the status label RefreshProjectState sets.
    BuildLayout();
    BuildMenus();
    // Not maximised it still shows every column of the widest grid; at the minimum every
    // button keeps its caption.
    setMinimumSize(960, 600);
    // Default size is 1280x800, bounded by 90% of the available screen, then raised to the minimum
    // size. For example, an available area of 1366x728 gives 1229x655, and 1024x600 gives 921x540,
    // which is raised to 960x600.
    QSize size(1280, 800);
    if (QScreen* screen = QApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size.expandedTo(minimumSize()));
    // Only the splitter positions are restored here; window geometry comes from RestoreGeometry,
    // which returns false when nothing was saved.
    RestoreLayout();
    log_ = std::make_unique<TMemoLog>(memo_);
    prompt_ = std::make_unique<TQtPrompt>(this);
    // The sink and prompt that were active before are kept so the destructor can reinstate them.
    previousLog_ = SetLogSink(log_.get());
    previousPrompt_ = SetPrompt(prompt_.get());
    ws_.onCaptionChanged = [this](const std::string& text) {
        pnName_->setText(QString::fromStdString(text));
    };
    ctl_.onCategoryChanged = [this] { RefreshCategory(); };
    ctl_.commands.onChanged = [this] { RefreshCommands(); };
    ctl_.project.onStateChanged = [this] { RefreshProjectState(); };
    // Sets the initial enabled state of the command actions and the title and status text, without
    // waiting for a callback.
    RefreshCommands();
    RefreshProjectState();
}

// Clears the blocking runner and every callback that captures this, so the controller and
// workspace no longer reach a destroyed window, then restores the log sink and prompt in place
// before construction.
TfmMain::~TfmMain() {
    SetBlockingRunner({});
    ws_.onCaptionChanged = nullptr;
    ctl_.onCategoryChanged = nullptr;
    ctl_.commands.onChanged = nullptr;
    ctl_.project.onStateChanged = nullptr;
    SetLogSink(previousLog_);
    SetPrompt(previousPrompt_);
}

// The object name doubles as the command-table key. Its enabled state comes from commands.Has, and
// triggering it commits grid edits before running the command. A null menu makes a toolbar-only
// action, which is still tracked in commandActions_.
QAction* TfmMain::AddCommand(QMenu* menu, const char* objectName, const QString& caption) {
    auto* a = new QAction(caption, this);
    a->setObjectName(objectName);
    std::string name = objectName;
    connect(a, &QAction::triggered, this, [this, name] {
        CommitGridEdits();
        ctl_.commands.Run(name);
    });
    a->setEnabled(ctl_.commands.Has(name));
    if (menu) menu->addAction(a);
    commandActions_.push_back(a);
    return a;
}

// Relies on each tracked action's object name being its command name; it is called when the
// command table reports a change.
void TfmMain::RefreshCommands() {
    for (QAction* a : commandActions_)
        a->setEnabled(ctl_.commands.Has(a->objectName().toStdString()));
}

// findChild searches recursively, so it also finds actions owned by menus and the toolbar; if two
// share a name, only one is returned.
QAction* TfmMain::FindAction(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

void TfmMain::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral(" 文 件 &"));
    AddCommand(file, "N3", QStringLiteral("新建项目"))->setShortcut(QKeySequence::New);
    AddCommand(file, "N4", QStringLiteral("打开项目"))->setShortcut(QKeySequence::Open);
    AddCommand(file, "N5", QStringLiteral("保存"))->setShortcut(QKeySequence::Save);
    AddCommand(file, "N6", QStringLiteral("另存为"))->setShortcut(QKeySequence::SaveAs);
    // The recent list is rebuilt each time the menu opens, so it reflects saves and opens since
    // the last showing. The first fill gives it entries before that.
    recentMenu_ = file->addMenu(QStringLiteral("最近的工程"));
    recentMenu_->setObjectName("menuRecent");
    connect(recentMenu_, &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });
    FillRecentMenu();
    file->addSeparator();
    AddCommand(file, "N8", QStringLiteral("导出"));
    AddCommand(file, "N9", QStringLiteral("导入"));
    AddCommand(file, "N11", QStringLiteral("打印"))->setShortcut(QKeySequence::Print);
    AddCommand(file, "N11Preview", QStringLiteral("打印预览"));
    AddCommand(file, "N11Pdf", QStringLiteral("打印到PDF"));
    file->addSeparator();
    AddCommand(file, "N12", QStringLiteral("退出"))->setShortcut(QKeySequence::Quit);

    QMenu* edit = menuBar()->addMenu(QStringLiteral(" 编 辑 &"));
    AddCommand(edit, "N15", QStringLiteral("撤销"))->setShortcut(QKeySequence::Undo);
    // Redo accepts both Ctrl+Y and Ctrl+Shift+Z.
    AddCommand(edit, "N16", QStringLiteral("重做"))
        ->setShortcuts(
            {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});

    QMenu* run = menuBar()->addMenu(QStringLiteral(" 执 行 &"));
    AddCommand(run, "N22", QStringLiteral("读取文件"));
    AddCommand(run, "N23", QStringLiteral("上传文件"));
    AddCommand(run, "N17", QStringLiteral("更新固件"));
    run->addSeparator();
    AddCommand(run, "N25", QStringLiteral("编译下载"))->setShortcut(QKeySequence(Qt::Key_F9));
    AddCommand(run, "N18", QStringLiteral("下载应用"));
    run->addSeparator();
    AddCommand(run, "NCheck", QStringLiteral("检查工程"));

    QMenu* online = menuBar()->addMenu(QStringLiteral(" 在 线 &"));
    AddCommand(online, "N31", QStringLiteral("在线搜索"));
    AddCommand(online, "IP1", QStringLiteral("网络设置"));
    online->addSeparator();
    AddCommand(online, "N35", QStringLiteral("时钟校时"));
    AddCommand(online, "N36", QStringLiteral("按键检测"));
    AddCommand(online, "N20", QStringLiteral("清除绑定"));
    online->addSeparator();
    AddCommand(online, "NSim", QStringLiteral("仿真"));
    AddCommand(online, "NDiff", QStringLiteral("与网关比较"));

    QMenu* help = menuBar()->addMenu(QStringLiteral(" 帮 助 &"));
    AddCommand(help, "N39", QStringLiteral("帮助"));
    AddCommand(help, "N40", QStringLiteral("关于"));

    QToolBar* bar = addToolBar(QStringLiteral("工具栏"));
    bar->setObjectName("ToolBar1");
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QStyle* s = style();
    // Toolbar entries are command actions with no menu, so their enabled state follows the command
    // table like the menu items do.
    auto tool = [&](const char* name, const char* text, QStyle::StandardPixmap icon) {
        QAction* a = AddCommand(nullptr, name, QString::fromUtf8(text));
        a->setIcon(s->standardIcon(icon));
        a->setToolTip(QString::fromUtf8(text));
        bar->addAction(a);
    };
    tool("SbNewPrj", "新建工程", QStyle::SP_FileIcon);
    tool("TbOpenPrj", "打开工程", QStyle::SP_DialogOpenButton);
    tool("TbSavePrj", "保存工程", QStyle::SP_DialogSaveButton);
    tool("TbClose", "关闭当前工程", QStyle::SP_DialogCloseButton);
    bar->addSeparator();
    tool("sSpeedButton6", "撤销", QStyle::SP_ArrowBack);
    tool("sSpeedButton7", "重做", QStyle::SP_ArrowForward);
    bar->addSeparator();
    tool("TbCompliePrj", "编译工程", QStyle::SP_MediaPlay);
    tool("sSpeedButton4", "网络设置", QStyle::SP_DriveNetIcon);
    tool("sSpeedButton3", "时钟校时", QStyle::SP_BrowserReload);

    // The window's own command: the close command (with its prompt, or its "请先打开工程！"),
    // then the window's close query.
    // A Cancel there ends it: the question is not asked twice for one close.
    ctl_.commands.Register({"N12"}, false, [this] {
        // If no isOpen callback is set, the project counts as closed and the window closes.
        ctl_.commands.Run("TbClose");
        if (ctl_.project.isOpen && ctl_.project.isOpen()) return;
        close();
    });

    // A single popup serves every tree that enables a context menu; ShowTreePopup sets which of
    // its three items are visible before each showing.
    popup_ = new QMenu(this);
    popup_->setObjectName("PopupMenu1");
    popupNew_ = popup_->addAction(QStringLiteral("新建"));
    popupNew_->setObjectName("s1");
    popupEdit_ = popup_->addAction(QStringLiteral("修改"));
    popupEdit_->setObjectName("N42");
    popupDelete_ = popup_->addAction(QStringLiteral("删除"));
    popupDelete_->setObjectName("N41");
    // Each popup item commits pending grid edits so the controller sees typed text before it
    // creates, edits or deletes.
    connect(popupNew_, &QAction::triggered, this, [this] {
        CommitGridEdits();
        ctl_.PopupNew();
    });
    connect(popupEdit_, &QAction::triggered, this, [this] {
        CommitGridEdits();
        ctl_.PopupEdit();
    });
    connect(popupDelete_, &QAction::triggered, this, [this] {
        CommitGridEdits();
        ctl_.PopupDelete();
    });
}

void TfmMain::BuildLayout() {
    auto* central = new QWidget(this);
    auto* outer = new QHBoxLayout(central);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* split = new QSplitter(Qt::Horizontal, central);
    split->setObjectName("SplitterNav");
    split->setChildrenCollapsible(false);
    navSplit_ = split;
    outer->addWidget(split);

    // Navigation column: category buttons above the trees.
    auto* nav = new QGroupBox(QStringLiteral("导航"), split);
    auto* navLayout = new QVBoxLayout(nav);
    auto* buttons = new QWidget(nav);
    auto* buttonGrid = new QGridLayout(buttons);
    buttonGrid->setContentsMargins(0, 0, 0, 0);
    // Checkable, auto-exclusive buttons under one parent act as a radio group; the Tag property
    // holds the category number. For example, category 4 goes to row 1, column 1.
    for (TCategory c : kAllCategories) {
        auto* b = new QPushButton(QString::fromUtf8(kCategories[c].caption), buttons);
        b->setObjectName(kCategories[c].button);
        b->setProperty("Tag", static_cast<int>(c));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setMinimumHeight(30);
        // The visible tree and grid change only when the controller calls back through
        // onCategoryChanged, which runs RefreshCategory.
        connect(b, &QPushButton::clicked, this, [this, c] {
            CommitGridEdits();
            ctl_.SwitchCategory(c);
        });
        buttonGrid->addWidget(b, c / 3, c % 3);
        categoryButtons_[static_cast<size_t>(c)] = b;
    }
    navLayout->addWidget(buttons);
    // One hidden tree per category, all stacked in the same layout; RefreshCategory shows the
    // current one.
    for (TCategory c : kAllCategories) {
        auto* tv = new QTreeView(nav);
        tv->setObjectName(kCategories[c].tree);
        tv->setHeaderHidden(true);
        tv->setEditTriggers(QAbstractItemView::NoEditTriggers);
        auto* model = new TTreeAdapter(ws_.trees[static_cast<size_t>(c)], tv);
        tv->setModel(model);
        treeModels_[static_cast<size_t>(c)] = model;
        // If the view's new current node is already the tree's selection (as when the core moved
        // it), this returns without committing or selecting again; otherwise it commits edits and
        // selects the node in the core tree.
        connect(tv->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, model, c](const QModelIndex& cur) {
                    TTreeNode* n = model->NodeOf(cur);
                    auto& tree = ws_.trees[static_cast<size_t>(c)];
                    if (n == tree.Selected()) return;
                    CommitGridEdits();
                    tree.Select(n);
                });
        // The core's selection moves the view's current index; the comparison avoids a redundant
        // setCurrentIndex and the currentChanged it would emit.
        connect(model, &TTreeAdapter::selectionMoved, tv, [tv](const QModelIndex& i) {
            if (tv->currentIndex() != i) tv->setCurrentIndex(i);
        });
        // Expands the parent of newly inserted rows so new nodes are visible at once.
        connect(model, &QAbstractItemModel::rowsInserted, tv,
                [tv](const QModelIndex& parent) { tv->expand(parent); });
        // Only categories whose value is not greater than catTimers get the tree context menu.
        if (c <= catTimers) {
            tv->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(tv, &QTreeView::customContextMenuRequested, this,
                    [this, c](const QPoint& pos) { ShowTreePopup(c, pos); });
        }
        tv->setVisible(false);
        navLayout->addWidget(tv, 1);
        trees_[static_cast<size_t>(c)] = tv;
    }
    nav->setMinimumWidth(260);

    // Right side: title strip, grids, remarks.
    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* strip = new QFrame(right);
    strip->setFrameShape(QFrame::StyledPanel);
    auto* stripLayout = new QHBoxLayout(strip);
    pnName_ = new QLabel(strip);
    pnName_->setObjectName("pnName");
    QFont f = pnName_->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    pnName_->setFont(f);
    stripLayout->addWidget(pnName_);
    stripLayout->addStretch(1);
    for (int i = 0; i < 6; ++i) {
        auto* b = new QPushButton(strip);
        b->setObjectName(kActionNames[i]);
        // One width for every caption, so no button moves when captions change.
        b->setFixedWidth(
            std::max(80, b->fontMetrics().horizontalAdvance(QStringLiteral("四个字符")) + 24));
        // Hidden buttons keep their place, so a button stays where it was in every
        // category.
        QSizePolicy keep = b->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        b->setSizePolicy(keep);
        b->setVisible(false);
        connect(b, &QPushButton::clicked, this, [this, i, b] {
            CommitGridEdits();
            // A non-empty job from ClickAction runs in the background, labelled "caption：button
            // text" in the status bar. RunJob logs and refuses it while another job is running.
            if (auto job = ctl_.ClickAction(ctl_.Actions()[static_cast<size_t>(i)].action))
                RunJob(std::move(job), {}, pnName_->text() + QStringLiteral("：") + b->text());
        });
        stripLayout->addWidget(b);
        actionButtons_[static_cast<size_t>(i)] = b;
    }
    rightLayout->addWidget(strip);

    auto* vsplit = new QSplitter(Qt::Vertical, right);
    vsplit->setObjectName("SplitterRemarks");
    vsplit->setChildrenCollapsible(false);
    remarksSplit_ = vsplit;
    auto* gridBox = new QWidget(vsplit);
    auto* gridLayout = new QVBoxLayout(gridBox);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    for (TCategory c : kAllCategories) {
        auto* gv = new TGridView(gridBox);
        gv->setObjectName(kCategories[c].grid);
        TGridModel& gm = *ws_.grids[static_cast<size_t>(c)];
        // Adapter and delegate get the controller and category so edits and drop-downs reach the
        // core for this grid.
        auto* model = new TGridAdapter(gm, ctl_, c, gv);
        auto* delegate = new TGridDelegate(ctl_, c, gv);
        gv->setModel(model);
        gv->setItemDelegate(delegate);
        connect(gv->selectionModel(), &QItemSelectionModel::currentChanged, model,
                &TGridAdapter::ViewCurrentChanged);
        if (c == catScenes || c == catTimers)
            gv->setToolTip(QStringLiteral("选中类型，按F10,F11可上下移动设备名"));
        gv->verticalHeader()->setVisible(false);
        gv->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The window filters the grid's events to catch an unmodified Delete key (see
        // eventFilter).
        gv->installEventFilter(this);
        gv->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
        // Column widths are copied from the core grid model once, at build time.
        for (int col = 0; col < gm.ColCount(); ++col)
            gv->setColumnWidth(col, gm.ColWidth(col));
        gv->horizontalHeader()->setStretchLastSection(true);
        gridModels_[static_cast<size_t>(c)] = model;
        connect(gv, &QTableView::clicked, this,
                [this, c](const QModelIndex& i) { ctl_.CellClicked(c, i.row() + 1, i.column()); });
        connect(gv, &QTableView::doubleClicked, this, [this, c](const QModelIndex& i) {
            ctl_.CellDoubleClicked(c, i.row() + 1, i.column());
        });
        connect(delegate, &QAbstractItemDelegate::closeEditor, this,
                [this, c] { ctl_.EditDone(c); });
        // The view's current cell is cleared before the controller hears of the drop-down change
        // at the core's row and column.
        connect(delegate, &TGridDelegate::pickChanged, this, [this, c, gv](int row, int col) {
            gv->setCurrentIndex({});
            ctl_.DropDownChanged(c, row, col);
        });
        // Arguments come in core coordinates: a core row 3 becomes view row 2 in the same column.
        connect(model, &TGridAdapter::currentMoved, gv, [gv, model](int col, int row) {
            // Row 0 is the header: moving there ends any in-place edit.
            if (row <= 0) {
                if (QWidget* ed = gv->indexWidget(gv->currentIndex())) ed->clearFocus();
                gv->setCurrentIndex({});
            } else {
                gv->setCurrentIndex(model->index(row - 1, col));
            }
        });
        gv->setVisible(false);
        gridLayout->addWidget(gv);
        grids_[static_cast<size_t>(c)] = gv;
    }

    auto* remarks = new QGroupBox(QStringLiteral("备注"), vsplit);
    auto* remarksLayout = new QVBoxLayout(remarks);
    memo_ = new QPlainTextEdit(remarks);
    memo_->setObjectName("Memo1");
    memo_->setReadOnly(true);
    // The filter on the memo's viewport lets a double-click empty the log.
    memo_->viewport()->installEventFilter(this);
    remarksLayout->addWidget(memo_);
    // The 0 to 100 progress bar starts hidden and is reachable through Gauge().
    gauge_ = new QProgressBar(remarks);
    gauge_->setObjectName("GGProcess");
    gauge_->setRange(0, 100);
    gauge_->setVisible(false);
    remarksLayout->addWidget(gauge_);
    vsplit->setStretchFactor(0, 3);
    vsplit->setStretchFactor(1, 1);
    rightLayout->addWidget(vsplit, 1);

    // On resize only the right side grows. The 300/1000 start sizes are replaced by RestoreLayout
    // when a saved state exists.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 1000});
    setCentralWidget(central);

    // The project label takes the stretch on the left; the activity label is permanent, so
    // temporary status messages do not cover it.
    statusProject_ = new QLabel(this);
    statusProject_->setObjectName("StatusProject");
    statusProject_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->addWidget(statusProject_, 1);
    statusActivity_ = new QLabel(this);
    statusActivity_->setObjectName("StatusActivity");
    statusBar()->addPermanentWidget(statusActivity_);
}

// An empty or missing path means no project is open.
void TfmMain::RefreshProjectState() {
    const std::string path = ctl_.project.path ? ctl_.project.path() : std::string();
    const bool open = !path.empty();
    const QString file = QString::fromStdString(path);
    if (open)
        setWindowTitle(QString::fromUtf8(kTitle) + " - " + QFileInfo(file).fileName() + "[*]");
    else
        setWindowTitle(QString::fromUtf8(kTitle));
    setWindowModified(open && ctl_.project.isModified && ctl_.project.isModified());
    statusProject_->setText(open ? QStringLiteral("工程：") + file : QStringLiteral("未打开工程"));
    // A project counts as recent once its file is on disk (a new one after its first save).
    if (open && QFileInfo(file).isFile()) AddRecentProject(file);
}

// Entries are numbered from 1 with an & mnemonic, so the first one reads "1 path" and has the key
// 1. The path is captured by value per action.
void TfmMain::FillRecentMenu() {
    recentMenu_->clear();
    const QStringList list = RecentProjects();
    for (int i = 0; i < list.size(); ++i) {
        const QString path = list[i];
        QAction* a = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(path));
        a->setObjectName(QStringLiteral("recent%1").arg(i));
        connect(a, &QAction::triggered, this, [this, path] { OpenRecent(path); });
    }
    // An empty list shows a disabled placeholder and disables "清除列表".
    if (list.isEmpty()) recentMenu_->addAction(QStringLiteral("（无）"))->setEnabled(false);
    recentMenu_->addSeparator();
    QAction* clear = recentMenu_->addAction(QStringLiteral("清除列表"));
    clear->setObjectName("recentClear");
    clear->setEnabled(!list.isEmpty());
    connect(clear, &QAction::triggered, this, [] { ClearRecentProjects(); });
}

void TfmMain::OpenRecent(const QString& path) {
    CommitGridEdits();
    // A path that no longer names a file is logged and dropped from the recent list, and nothing
    // is opened.
    if (!QFileInfo(path).isFile()) {
        LogLine("工程文件不存在：" + path.toStdString());
        RemoveRecentProject(path);
        return;
    }
    if (ctl_.project.openPath) ctl_.project.openPath(path.toStdString());
}

// Called only from closeEvent once the close is accepted.
void TfmMain::SaveLayout() {
    QSettings s;
    s.setValue(kGeometryKey, saveGeometry());
    s.setValue(kNavSplitKey, navSplit_->saveState());
    s.setValue(kRemarksSplitKey, remarksSplit_->saveState());
}

void TfmMain::RestoreLayout() {
    QSettings s;
    // A missing key yields an empty array; restoreState then fails and the splitter keeps the
    // sizes set in BuildLayout.
    navSplit_->restoreState(s.value(kNavSplitKey).toByteArray());
    remarksSplit_->restoreState(s.value(kRemarksSplitKey).toByteArray());
}

bool TfmMain::RestoreGeometry() {
    const QByteArray g = QSettings().value(kGeometryKey).toByteArray();
    // With nothing saved, this returns false without touching the window's geometry.
    return !g.isEmpty() && restoreGeometry(g);
}

void TfmMain::ShowActivity(const QString& what) {
    // An empty text clears the label; any other text is prefixed with "正在执行：".
    statusActivity_->setText(what.isEmpty() ? QString() : QStringLiteral("正在执行：") + what);
}

void TfmMain::ClearSelectedCells(TCategory category) {
    QTableView* gv = grids_[static_cast<size_t>(category)];
    QModelIndexList chosen = gv->selectionModel()->selectedIndexes();
    // With no selection, the current cell alone is cleared; with neither, an empty list goes to
    // the controller.
    if (chosen.isEmpty() && gv->currentIndex().isValid()) chosen.append(gv->currentIndex());
    std::vector<std::pair<int, int>> cells;
    for (const QModelIndex& i : chosen)
        cells.emplace_back(i.column(), i.row() + 1);
    ctl_.ClearCells(category, cells);
}

void TfmMain::RefreshCategory() {
    // When there is no category, i == t is false for every i, so all trees and grids are hidden
    // and no button state changes.
    const std::optional<TCategory> t = ctl_.Category();
    // The new pair is shown before the old one is hidden.
    for (int i = 0; i < kCategoryCount; ++i)
        if (i == t)
            trees_[static_cast<size_t>(i)]->setVisible(true),
                grids_[static_cast<size_t>(i)]->setVisible(true);
    for (int i = 0; i < kCategoryCount; ++i)
        if (i != t)
            trees_[static_cast<size_t>(i)]->setVisible(false),
                grids_[static_cast<size_t>(i)]->setVisible(false);
    // The button is checked only when needed; after a click it already is.
    if (t && !categoryButtons_[*t]->isChecked()) categoryButtons_[*t]->setChecked(true);
    const auto& actions = ctl_.Actions();
    // Each entry sets the caption and visibility of the button with the same index, so Actions()
    // must have at most six entries.
    for (size_t i = 0; i < actions.size(); ++i) {
        actionButtons_[i]->setText(QString::fromStdString(actions[i].caption));
        actionButtons_[i]->setVisible(actions[i].visible);
    }
    pnName_->setText(QString::fromStdString(ws_.Caption()));
}

// The node under the cursor goes to the controller, which decides which popup items show; popup()
// returns at once without waiting for a choice.
void TfmMain::ShowTreePopup(TCategory category, const QPoint& pos) {
    QTreeView* tv = trees_[static_cast<size_t>(category)];
    TTreeNode* node = treeModels_[static_cast<size_t>(category)]->NodeOf(tv->indexAt(pos));
    TPopupState s = ctl_.PopupOpened(category, node);
    popupNew_->setVisible(s.newVisible);
    popupEdit_->setVisible(s.editVisible);
    popupDelete_->setVisible(s.deleteVisible);
    popup_->popup(tv->viewport()->mapToGlobal(pos));
}

bool TfmMain::RunJob(std::function<void()> job, std::function<void()> done, const QString& what) {
    // exchange sets busy_ and returns its old value in one step. A second call while a job runs
    // logs a wait message and returns false without starting anything.
    if (busy_.exchange(true)) {
        LogLine("正在与网关通讯，请稍候…");
        return false;
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
    ShowActivity(what.isEmpty() ? QStringLiteral("与网关通讯") : what);
    QThread* worker = QThread::create([job = std::move(job)] { job(); });
    // The lambda runs in this window's thread once the worker ends. It clears busy_ and the
    // activity label, runs done, then restores the cursor and deletes the thread later.
    connect(worker, &QThread::finished, this, [this, worker, done] {
        busy_ = false;
        ShowActivity({});
        if (done) done();
        QApplication::restoreOverrideCursor();
        worker->deleteLater();
    });
    worker->start();
    return true;
}

void TfmMain::RunAside(const std::function<void()>& work) {
    // Called off the GUI thread, the work runs inline because there is no GUI loop there to keep
    // alive.
    if (QThread::currentThread() != thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    QEventLoop loop;
    // Capturing work and failure by reference holds because this call does not return until the
    // thread has ended.
    QThread* worker = QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // asideDepth_ counts nested asides; closeEvent defers while it is above zero.
    ++asideDepth_;
    worker->start();
    // The nested loop keeps painting and timers going but drops user input. The worker's finished
    // signal ends it.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished can arrive before the thread has fully stopped; waiting makes the delete that
    // follows valid.
    worker->wait();
    delete worker;
    --asideDepth_;
    // The cursor stays busy until the GUI thread is back in its own loop, also while it
    // works between two asides of one command.
    QTimer::singleShot(0, qApp, [] { QApplication::restoreOverrideCursor(); });
    // A close that was refused during the aside is posted again once the outermost aside ends.
    if (asideDepth_ == 0 && closeWaiting_) {
        closeWaiting_ = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
    // An exception thrown by work on the worker thread surfaces on the caller's thread.
    if (failure) std::rethrow_exception(failure);
}

void TfmMain::closeEvent(QCloseEvent* e) {
    // Closing now would drop the project while it is being opened.
    if (asideDepth_ > 0) {
        closeWaiting_ = true;
        e->ignore();
        return;
    }
    if (busy_) {
        LogLine("正在与网关通讯，请稍候…");
        e->ignore();
        return;
    }
    // Edits are committed before CloseQuery so it judges the project with the typed text. The
    // layout is saved only when the close goes ahead.
    CommitGridEdits();
    if (ctl_.CloseQuery()) {
        SaveLayout();
        e->accept();
    } else {
        e->ignore();
    }
}

void TfmMain::CommitGridEdits() {
    // Every category's grid is checked, not just the visible one, since a hidden grid can still
    // hold an open editor or modified text.
    for (TCategory c : kAllCategories) {
        QTableView* gv = grids_[static_cast<size_t>(c)];
        if (QWidget* editor = gv->indexWidget(gv->currentIndex())) {
            // As Return would: the delegate stores the text, then the edit ends.
            QAbstractItemDelegate* delegate = gv->itemDelegate();
            emit delegate->commitData(editor);
            emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        // Text the view took in when its current cell moved, not yet stored.
        if (ws_.grids[static_cast<size_t>(c)]->Modified()) ctl_.EditDone(c);
    }
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
    // Double-clicking the log empties it, and the event is consumed.
    if (memo_ && watched == memo_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        memo_->clear();
        return true;
    }
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        // The loop only finds which grid sent the key; Delete with any modifier, or on other
        // widgets, passes through.
        for (TCategory c : kAllCategories) {
            QTableView* gv = grids_[static_cast<size_t>(c)];
            // While a cell is edited the keys go to its editor, not to the view.
            if (watched != gv) continue;
            ClearSelectedCells(c);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace vesk::ui
