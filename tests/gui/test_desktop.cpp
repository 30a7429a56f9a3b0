// The window as a desktop user expects it: title with the modified mark, the close
// question only with unsaved changes, undo and redo keys, Delete on grid cells, recent
// projects, remembered layout, the status bar, "关于", the log's newest line.
#include "gui_util.hpp"

#include "common/paths.hpp"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QThread>
#include <QTreeView>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

using namespace vesk;
using namespace vesk::test;

namespace {

// Runs f, answering every message box it shows with which; returns their texts.
std::vector<std::string> BoxesDuring(QMessageBox::StandardButton which,
                                     const std::function<void()>& f) {
    // The timer only fires while f runs an event loop, such as the nested loop of a modal box's
    // exec(). If f shows no box, seen stays empty, and callers use that to prove that nothing was
    // asked.
    std::vector<std::string> seen;
    QTimer timer;
    timer.setInterval(10);
    // Polls every 10 ms for the active modal widget. A box is recorded once and then closed at
    // once, so two boxes shown one after the other give two entries in the order they appeared.
    QObject::connect(&timer, &QTimer::timeout, [&seen, which] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen.push_back(box->text().toStdString());
            // A box without the requested button is rejected instead, so f is not left waiting on
            // a box that nobody answers.
            if (QAbstractButton* b = box->button(which))
                b->click();
            else
                box->reject();
        }
    });
    timer.start();
    f();
    timer.stop();
    return seen;
}

// Screenshots for docs/ when VESK_SHOT_DIR names a folder: the window with the title the
// window manager is given drawn above it (offscreen there is no frame to grab).
void SaveShot(QWidget& w, const char* name) {
    // With the variable unset the function returns at once, so ordinary test runs write no images.
    const char* dir = std::getenv("VESK_SHOT_DIR");
    if (!dir) return;
    QImage body = w.grab().toImage();
    // The title strip is 28 px high: an 800x600 grab becomes an 800x628 image, with the body drawn
    // from y = 28 downwards.
    const int bar = 28;
    QImage shot(body.width(), body.height() + bar, QImage::Format_RGB32);
    shot.fill(QColor(0x3b, 0x4a, 0x5c));
    QPainter p(&shot);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    p.setFont(f);
    // The window handle's title has Qt's [*] placeholder already turned into the modified mark,
    // while windowTitle() still holds the raw placeholder. The widget title is used only when no
    // native window exists yet.
    const QString title = w.windowHandle() ? w.windowHandle()->title() : w.windowTitle();
    p.drawText(QRect(0, 0, shot.width(), bar), Qt::AlignCenter, title);
    p.drawImage(0, bar, body);
    // Painting is ended before saving so the image holds every stroke.
    p.end();
    shot.save(QString::fromUtf8(dir) + "/" + name, "PNG");
}

// Each test gets its own temporary folder holding a fresh copy of sample.xml, and starts and ends
// with empty application settings.
struct TDesktop : ::testing::Test {
    TDesktop() {
        // Recent projects and window geometry live in QSettings, so clearing them here and in the
        // destructor keeps one test's list or layout out of the next one.
        QSettings().clear();
        // mkdtemp replaces the XXXXXX in place, so the template has to be a writable array and not
        // a string literal.
        char tmpl[] = "/tmp/vesk-gui-XXXXXX";
        dir = mkdtemp(tmpl);
        // Tests edit, save and even delete sample.xml, so they work on a copy in the temporary
        // folder and never on the data file itself.
        WriteFileBytes(Path("sample.xml"), *ReadFileBytes(std::string(VESK_DATA) + "/sample.xml"),
                       nullptr);
    }
    ~TDesktop() override {
        QSettings().clear();
        DeleteDirTree(dir);
    }
    // Every file a test creates goes through here, so all of them lie inside dir and are removed
    // with it.
    std::string Path(const std::string& name) const { return JoinPath(dir, name); }

    // "打开工程" through its dialog.
    void OpenThroughDialog(TEditorUnderTest& e, const std::string& file) {
        // The answer is registered before the action fires, because the dialog opens and blocks
        // inside trigger().
        AnswerNextDialog([file](QWidget* d) {
            Set<QLineEdit>(d, "etFile",
                           [&](QLineEdit* w) { w->setText(QString::fromStdString(file)); });
            // Button1 is the dialog's OK button; RefusedWith below relies on the same name.
            Click(d, "Button1");
        });
        e.win.FindAction("TbOpenPrj")->trigger();
    }
    // Selects the first item of the first gateway in a tree with the mouse.
    void SelectFirstChild(TEditorUnderTest& e, TCategory category) {
        // The tree of the given category, whose first top-level row is the gateway.
        QTreeView* tv = e.win.Tree(category);
        QModelIndex host = tv->model()->index(0, 0);
        // The gateway has to be expanded first: a collapsed child has an empty visual rectangle,
        // and the click would miss it.
        tv->expand(host);
        QModelIndex dev = tv->model()->index(0, 0, host);
        QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, tv->visualRect(dev).center());
        // This checks that the click landed on the device row, so that later grid steps run on
        // that device's rows.
        ASSERT_EQ(tv->currentIndex(), dev);
    }
    void SelectDevice(TEditorUnderTest& e) { SelectFirstChild(e, catDevices); }
    // Types text into a cell of the device grid as a user does (F2, keys, Return).
    void TypeIntoCell(TEditorUnderTest& e, int row, int col, const QString& text) {
        // row counts from 1 while the view counts from 0, so TypeIntoCell(e, 1, 2, ...) edits view
        // index (0, 2). col is passed through unchanged.
        QTableView* gv = e.win.Grid(catDevices);
        QModelIndex cell = gv->model()->index(row - 1, col);
        QTest::mouseClick(gv->viewport(), Qt::LeftButton, {}, gv->visualRect(cell).center());
        // F2 is the keyboard edit key. The click before it makes the cell current.
        QTest::keyClick(gv, Qt::Key_F2);
        QLineEdit* editor = nullptr;
        // A click on the cell that was already current opens its editor a moment later.
        (void)QTest::qWaitFor([&] { return (editor = OpenEditor<QLineEdit>(gv)) != nullptr; },
                              2000);
        ASSERT_NE(editor, nullptr);
        // Selecting all first makes the typed text replace the old value instead of being added to
        // it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        // Return commits the editor's text to the model.
        QTest::keyClick(editor, Qt::Key_Return);
        // Pending events are processed so the committed value is in the model before the caller
        // reads Cell.
        QCoreApplication::processEvents();
    }
    // A shortcut as typed on the window (a closed dialog may have left it inactive).
    void Keys(TEditorUnderTest& e, Qt::Key key, Qt::KeyboardModifiers mods) {
        // The window is activated and its activation awaited, because a modal dialog that just
        // closed may leave no active window and the shortcut would then go nowhere.
        e.win.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&e.win));
        QWidget* target = QApplication::focusWidget();
        // The key goes to the focused widget only when it belongs to this window; otherwise it
        // goes to the window itself.
        QTest::keyClick(target && target->window() == &e.win ? target : &e.win, key, mods);
        QCoreApplication::processEvents();
    }
    std::string Cell(TEditorUnderTest& e, int row, int col) {
        // TGridModel::Cell takes the column first. Grid row r is shown at view row r - 1, so
        // Cell(e, 1, 2) reads what TypeIntoCell(e, 1, 2, ...) wrote. Grid row 0 holds the column
        // captions.
        return e.app.ws.grids[catDevices]->Cell(col, row);
    }
    static QPoint At(QTableView* gv, int row, int col) {
        // Uses the same 1-based row as Cell, so At(gv, 2, 4) is the centre of view index (1, 4).
        return gv->visualRect(gv->model()->index(row - 1, col)).center();
    }
    // OK on dialog d, which stays open showing why; then Cancel. What it showed.
    static QString RefusedWith(QWidget* d) {
        // OK is clicked on input the dialog has to refuse, so the dialog stays open and shows its
        // error label.
        Click(d, "Button1");
        QCoreApplication::processEvents();
        QString text;
        // The label is looked up by object name. When it is missing, the failure is recorded and
        // an empty text is returned.
        auto* error = d->findChild<QLabel*>("ErrorLabel");
        EXPECT_NE(error, nullptr);
        if (error) {
            EXPECT_TRUE(error->isVisible());
            text = error->text();
        }
        EXPECT_TRUE(d->isVisible());
        // Button2 (Cancel) closes the dialog, so the trigger that opened it can return.
        Click(d, "Button2");
        return text;
    }

    // A double-click as the window system delivers it: press, release, press, the
    // double-click, release.
    static void DoubleClick(QTableView* gv, int row, int col) {
        // The first click makes the cell current before the press, double-click and release
        // sequence.
        const QPoint p = At(gv, row, col);
        QTest::mouseClick(gv->viewport(), Qt::LeftButton, {}, p);
        QTest::mousePress(gv->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(gv->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(gv->viewport(), Qt::LeftButton, {}, p);
    }

    // Set once by mkdtemp in the constructor and removed with everything in it by the destructor.
    std::string dir;
};

} // namespace

TEST_F(TDesktop, TitleAndModifiedMarkFollowEditsSaveUndoAndRedo) {
    TEditorUnderTest e;
    ShowActive(e.win);
    // With no project open the title is the bare application name.
    EXPECT_EQ(e.win.windowTitle(), QStringLiteral("Vesk编辑器"));
    OpenThroughDialog(e, Path("sample.xml"));
    ASSERT_TRUE(e.app.project.IsOpen());
    // The raw title keeps the [*] placeholder. isWindowModified decides whether it shows as a
    // mark.
    EXPECT_EQ(e.win.windowTitle(), QStringLiteral("Vesk编辑器 - sample.xml[*]"));
    EXPECT_FALSE(e.win.isWindowModified());
    // The status bar shows the full path, while the title shows only the file name.
    EXPECT_EQ(e.win.StatusProject()->text(),
              QStringLiteral("工程：") + QString::fromStdString(Path("sample.xml")));

    SelectDevice(e);
    // Kept so that each undo below can be checked against the value loaded from the file.
    const std::string original = Cell(e, 1, 2);
    TypeIntoCell(e, 1, 2, "Lamp");
    ASSERT_EQ(Cell(e, 1, 2), "Lamp");
    EXPECT_TRUE(e.win.isWindowModified());
    SaveShot(e.win, "title-modified.png");

    // Ctrl+S saves. The log line confirms the save, and the modified flag has to clear.
    Keys(e, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(MemoHas(e.win, "工程保存完毕！"));
    EXPECT_FALSE(e.win.isWindowModified());

    // Undo leaves the saved state, both redo keys come back to it.
    struct TRedoKey {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } redoKeys[] = {{Qt::Key_Y, Qt::ControlModifier},
                    {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}};
    // Each pass undoes into a modified state and then redoes back to the saved one, once for
    // Ctrl+Y and once for Ctrl+Shift+Z. The flag therefore follows the position relative to the
    // saved undo step, not just whether any edit happened since the save.
    for (const auto& k : redoKeys) {
        Keys(e, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Cell(e, 1, 2), original);
        EXPECT_TRUE(e.win.isWindowModified());
        Keys(e, k.key, k.mods);
        EXPECT_EQ(Cell(e, 1, 2), "Lamp");
        EXPECT_FALSE(e.win.isWindowModified());
    }

    // A change after the save, undone again, is the saved state once more.
    TypeIntoCell(e, 2, 2, "Spot");
    EXPECT_TRUE(e.win.isWindowModified());
    Keys(e, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(e.win.isWindowModified());

    // A drop-down pick is stored without an undo step but is a change all the same.
    QTest::mouseClick(e.win.CategoryButton(catPanels), Qt::LeftButton);
    SelectFirstChild(e, catPanels);
    // The undo index is recorded before the pick. The unchanged value afterwards shows that no
    // undo step was pushed.
    const int ring = e.app.project.undoIndex;
    PickInGrid(e.win, catPanels, 1, 8, QStringLiteral("反显"));
    // Grid cell (column 8, row 1) is view cell (0, 8), where PickInGrid made its choice.
    EXPECT_EQ(e.app.ws.grids[catPanels]->Cell(8, 1), "反显");
    EXPECT_EQ(e.app.project.undoIndex, ring);
    EXPECT_TRUE(e.win.isWindowModified());
}

TEST_F(TDesktop, TheSaveQuestionComesOnlyWithUnsavedChangesAndOncePerClose) {
    {
        TEditorUnderTest e;
        ShowActive(e.win);
        OpenThroughDialog(e, Path("sample.xml"));
        // Right after opening, and right after a save, there is nothing to ask about.
        EXPECT_TRUE(BoxesDuring(QMessageBox::Cancel, [&] { e.win.close(); }).empty());
        EXPECT_FALSE(e.win.isVisible());
        // Closing the window also closes the project.
        EXPECT_FALSE(e.app.project.IsOpen());
    }
    TEditorUnderTest e;
    ShowActive(e.win);
    OpenThroughDialog(e, Path("sample.xml"));
    SelectDevice(e);
    TypeIntoCell(e, 1, 3, "X");
    Keys(e, Qt::Key_S, Qt::ControlModifier);
    // After Ctrl+S saved the X edit, closing the project through TbClose asks nothing either.
    EXPECT_TRUE(
        BoxesDuring(QMessageBox::Cancel, [&] { e.win.FindAction("TbClose")->trigger(); }).empty());
    EXPECT_FALSE(e.app.project.IsOpen());

    OpenThroughDialog(e, Path("sample.xml"));
    SelectDevice(e);
    TypeIntoCell(e, 1, 3, "Y");
    ASSERT_EQ(Cell(e, 1, 3), "Y");
    ASSERT_TRUE(e.win.isWindowModified());
    // "退出" with Cancel: asked once, the window stays with the project open.
    auto asked = BoxesDuring(QMessageBox::Cancel, [&] { e.win.FindAction("N12")->trigger(); });
    EXPECT_EQ(asked, std::vector<std::string>{"是否保存工程"});
    EXPECT_TRUE(e.win.isVisible());
    EXPECT_TRUE(e.app.project.IsOpen());
    // The window's close with No: asked once, closed without saving.
    asked = BoxesDuring(QMessageBox::No, [&] { e.win.close(); });
    EXPECT_EQ(asked, std::vector<std::string>{"是否保存工程"});
    EXPECT_FALSE(e.win.isVisible());
    // A separate editor reads the file from disk. It finds the saved X and not Y, which proves
    // that No discarded the edit.
    TEditorUnderTest check;
    ui::OpenProjectFile(check.app, Path("sample.xml"));
    check.app.ws.trees[catDevices].Select(check.app.ws.trees[catDevices].Root(0)->Child(0));
    // Grid cell (3, 1) is the cell written as Cell(e, 1, 3) above.
    EXPECT_EQ(check.app.ws.grids[catDevices]->Cell(3, 1), "X");
}

TEST_F(TDesktop, DeleteClearsTheSelectedTextCellsAsOneUndoStep) {
    TEditorUnderTest e;
    ShowActive(e.win);
    OpenThroughDialog(e, Path("sample.xml"));
    SelectDevice(e);
    QTableView* gv = e.win.Grid(catDevices);
    // All six cells of the selection are joined so that one comparison after undo covers all of
    // them.
    const std::string before = Cell(e, 1, 1) + Cell(e, 1, 2) + Cell(e, 1, 3) + Cell(e, 2, 1) +
                               Cell(e, 2, 2) + Cell(e, 2, 3);
    // Non-empty text cells are required, because clearing an already empty cell would prove
    // nothing.
    ASSERT_FALSE(Cell(e, 1, 2).empty());
    ASSERT_FALSE(Cell(e, 2, 3).empty());
    // Rows 1-2, columns 1 ("类型", not typed text) to 3, chosen with click and shift-click.
    auto at = [gv](int row, int col) {
        return gv->visualRect(gv->model()->index(row - 1, col)).center();
    };
    QTest::mouseClick(gv->viewport(), Qt::LeftButton, {}, at(1, 1));
    QTest::mouseClick(gv->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(2, 3));
    // Two rows by three columns gives six selected indexes.
    ASSERT_EQ(gv->selectionModel()->selectedIndexes().size(), 6);
    // The undo index is taken before Delete so the test can check that exactly one step was added.
    const int ring = e.app.project.undoIndex;
    QTest::keyClick(gv, Qt::Key_Delete);
    QCoreApplication::processEvents();
    for (int row : {1, 2}) {
        // Column 1 keeps its value, so only 2 rows by 2 columns = 4 cells are cleared, which is
        // the number in the log line below.
        EXPECT_FALSE(Cell(e, row, 1).empty()) << row; // the type stays
        EXPECT_EQ(Cell(e, row, 2), "") << row;
        EXPECT_EQ(Cell(e, row, 3), "") << row;
    }
    // The undo index wraps in a ring of kUndoSlots slots. One step from the last slot (kUndoSlots
    // - 1) goes back to 0.
    EXPECT_EQ(e.app.project.undoIndex, (ring + 1) % TApplicationVesk::kUndoSlots);
    EXPECT_TRUE(MemoHas(e.win, "已清除4个单元格的文字"));
    EXPECT_TRUE(e.win.isWindowModified());
    // One Ctrl+Z restores all four cells at once. Since the opened file was the saved state, the
    // modified mark clears as well.
    Keys(e, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Cell(e, 1, 1) + Cell(e, 1, 2) + Cell(e, 1, 3) + Cell(e, 2, 1) + Cell(e, 2, 2) +
                  Cell(e, 2, 3),
              before);
    EXPECT_FALSE(e.win.isWindowModified());
}

TEST_F(TDesktop, RecentProjectsListAndReopen) {
    TEditorUnderTest e;
    ShowActive(e.win);
    QMenu* recent = e.win.RecentMenu();
    ASSERT_NE(recent, nullptr);
    // Settings were cleared, so the recent menu starts with no entries.
    EXPECT_EQ(recent->findChild<QAction*>("recent0"), nullptr);

    // A new project is listed once its file exists (its first save).
    AnswerNextDialog([this](QWidget* d) {
        Set<QLineEdit>(d, "etDir", [&](QLineEdit* w) { w->setText(QString::fromStdString(dir)); });
        Set<QLineEdit>(d, "etName", [](QLineEdit* w) { w->setText("plant"); });
        Click(d, "Button1");
    });
    e.win.FindAction("SbNewPrj")->trigger();
    // The menu fills itself on aboutToShow, so the signal is emitted by hand before its actions
    // are read.
    emit recent->aboutToShow();
    // An unsaved new project has no file yet, so it is not listed.
    EXPECT_EQ(recent->findChild<QAction*>("recent0"), nullptr);
    e.win.FindAction("TbSavePrj")->trigger();
    OpenThroughDialog(e, Path("sample.xml"));
    // projectFile holds the bare file name, not the path.
    ASSERT_EQ(e.app.project.projectFile, "sample.xml");

    emit recent->aboutToShow();
    QAction* first = recent->findChild<QAction*>("recent0");
    QAction* second = recent->findChild<QAction*>("recent1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The most recently opened project comes first. endsWith is used because the entry text may
    // carry more than the path.
    EXPECT_TRUE(first->text().endsWith(QString::fromStdString(Path("sample.xml"))));
    EXPECT_TRUE(second->text().endsWith(QString::fromStdString(Path("plant.xml"))));
    if (std::getenv("VESK_SHOT_DIR")) {
        // Only with a screenshot folder: the menu is popped up so it can be grabbed, then hidden
        // again.
        recent->popup(e.win.mapToGlobal(QPoint(40, 40)));
        QTest::qWait(100);
        recent->grab().save(
            QString::fromUtf8(std::getenv("VESK_SHOT_DIR")) + "/recent-projects.png", "PNG");
        recent->hide();
    }

    // Picking an entry opens that project (the menu refills itself whenever it shows).
    emit recent->aboutToShow();
    // The action is looked up again after the refill, because the earlier pointer may refer to an
    // action that has since been replaced.
    second = recent->findChild<QAction*>("recent1");
    ASSERT_NE(second, nullptr);
    second->trigger();
    EXPECT_EQ(e.app.project.projectFile, "plant.xml");
    EXPECT_EQ(e.win.windowTitle(), QStringLiteral("Vesk编辑器 - plant.xml[*]"));

    // A project that is gone says so and leaves the list.
    ASSERT_EQ(std::remove(Path("sample.xml").c_str()), 0);
    emit recent->aboutToShow();
    // After plant was reopened it moved to first place, so recent1 now names the deleted
    // sample.xml.
    recent->findChild<QAction*>("recent1")->trigger();
    EXPECT_TRUE(MemoHas(e.win, "工程文件不存在：" + Path("sample.xml")));
    // The failed reopen leaves plant.xml as the open project.
    EXPECT_EQ(e.app.project.projectFile, "plant.xml");
    emit recent->aboutToShow();
    EXPECT_EQ(recent->findChild<QAction*>("recent1"), nullptr);

    // recentClear empties the list, so even the first entry is gone afterwards.
    recent->findChild<QAction*>("recentClear")->trigger();
    emit recent->aboutToShow();
    EXPECT_EQ(recent->findChild<QAction*>("recent0"), nullptr);
}

TEST_F(TDesktop, GeometryAndSplittersAreRememberedAndFileDialogsStartInTheLastFolder) {
    QList<int> nav, remarks;
    {
        TEditorUnderTest e;
        // Settings were cleared, so there is no saved geometry and restoring reports false.
        EXPECT_FALSE(e.win.RestoreGeometry()); // first run: no geometry yet
        e.win.resize(1100, 720);
        e.win.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&e.win));
        auto* navSplit = e.win.findChild<QSplitter*>("SplitterNav");
        auto* remarksSplit = e.win.findChild<QSplitter*>("SplitterRemarks");
        ASSERT_NE(navSplit, nullptr);
        ASSERT_NE(remarksSplit, nullptr);
        // The splitter may adjust the requested sizes, so the sizes it actually took are read back
        // and compared later.
        navSplit->setSizes({380, 700});
        remarksSplit->setSizes({300, 250});
        nav = navSplit->sizes();
        remarks = remarksSplit->sizes();
        // Closing stores the size and the splitter states that the second window restores.
        e.win.close();
    }
    TEditorUnderTest e;
    ASSERT_TRUE(e.win.RestoreGeometry());
    e.win.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e.win));
    EXPECT_EQ(e.win.size(), QSize(1100, 720));
    EXPECT_EQ(e.win.findChild<QSplitter*>("SplitterNav")->sizes(), nav);
    EXPECT_EQ(e.win.findChild<QSplitter*>("SplitterRemarks")->sizes(), remarks);

    // The export dialog remembers where the last file went.
    ShowActive(e.win);
    OpenThroughDialog(e, Path("sample.xml"));
    SelectDevice(e);
    const std::string sub = Path("exports");
    ASSERT_TRUE(EnsureDir(sub));
    QString started;
    // Two exports: the first goes into sub, the second into the temp folder. started is
    // overwritten each time, so after the loop it holds where the second dialog opened, which is
    // the folder of the first export.
    for (const std::string& target : {JoinPath(sub, "a.csv"), Path("b.csv")}) {
        AnswerNextDialog([&started, target](QWidget* d) {
            auto* fd = qobject_cast<QFileDialog*>(d);
            ASSERT_NE(fd, nullptr);
            started = fd->directory().absolutePath();
            fd->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(target));
            // The file dialog is accepted directly with the typed name, skipping its own buttons.
            static_cast<QDialog*>(fd)->accept();
        });
        e.win.FindAction("N8")->trigger();
        // The export actually wrote the file the dialog was given.
        ASSERT_TRUE(FileExists(target)) << target;
    }
    EXPECT_EQ(started, QString::fromStdString(sub));
}

TEST_F(TDesktop, StatusBarSaysWhatAGatewayCommandIsDoing) {
    TEditorUnderTest e;
    ShowActive(e.win);
    EXPECT_EQ(e.win.StatusProject()->text(), QStringLiteral("未打开工程"));
    EXPECT_TRUE(e.win.StatusActivity()->text().isEmpty());
    // release is atomic because the job reads it on a worker thread while the test writes it here.
    std::atomic<bool> release{false};
    bool done = false;
    // The job spins until it is released, so the status text can be checked while the job is still
    // running. done is set by the second callback once the job has ended.
    ASSERT_TRUE(e.win.RunJob(
        [&release] {
            while (!release)
                QThread::msleep(5);
        },
        [&done] { done = true; }, QStringLiteral("场景编辑：调用")));
    // The activity label shows the job's caption behind the words 正在执行：.
    EXPECT_EQ(e.win.StatusActivity()->text(), QStringLiteral("正在执行：场景编辑：调用"));
    release = true;
    // qWaitFor processes events, which lets the completion callback run; the wait gives up after 5
    // s.
    EXPECT_TRUE(QTest::qWaitFor([&done] { return done; }, 5000));
    EXPECT_TRUE(e.win.StatusActivity()->text().isEmpty());
}

TEST_F(TDesktop, AtTheMinimumSizeEveryActionButtonKeepsItsCaption) {
    TEditorUnderTest e;
    e.win.show();
    // Shrunk to its own minimum size, the window has to fit within 1024 pixels of width.
    e.win.resize(e.win.minimumSize());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e.win));
    EXPECT_LE(e.win.minimumSize().width(), 1024);
    for (int c = 0; c < kCategoryCount; ++c) {
        QTest::mouseClick(e.win.CategoryButton(c), Qt::LeftButton);
        QCoreApplication::processEvents();
        // Buttons hidden in a category are skipped. Every visible button has to be at least as
        // wide as its caption's advance, so no caption is cut off.
        for (int i = 0; i < 6; ++i) {
            QPushButton* b = e.win.ActionButton(i);
            if (!b->isVisible()) continue;
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << c << i;
        }
        QPushButton* cat = e.win.CategoryButton(c);
        EXPECT_GE(cat->width(), cat->fontMetrics().horizontalAdvance(cat->text())) << c;
    }
}

TEST_F(TDesktop, AboutShowsTheVersionAndTheLibrariesWithTheirLicences) {
    TEditorUnderTest e;
    ShowActive(e.win);
    QString text, detail;
    AnswerNextDialog([&](QWidget* d) {
        auto* box = qobject_cast<QMessageBox*>(d);
        ASSERT_NE(box, nullptr);
        text = box->text();
        detail = box->informativeText();
        box->accept();
    });
    e.win.FindAction("N40")->trigger();
    EXPECT_TRUE(text.contains(QStringLiteral("版本"))) << text.toStdString();
    // The caption has to hold a three-part dotted version such as 1.2.3.
    EXPECT_TRUE(text.contains(QRegularExpression("\\d+\\.\\d+\\.\\d+"))) << text.toStdString();
    for (const char* expected :
         {"Qt", "LGPL-3.0", "pugixml", "libzip", "BSD-3-Clause", "nlohmann-json", "MIT"})
        EXPECT_TRUE(detail.contains(QString::fromUtf8(expected))) << expected;
    // The details name the Qt version the program runs against, taken from qVersion().
    EXPECT_TRUE(detail.contains(QString::fromLatin1(qVersion())));
}

TEST_F(TDesktop, TheNewestLogLineStaysInView) {
    TEditorUnderTest e;
    ShowActive(e.win);
    // 200 lines are more than the log shows at once, which the maximum > 0 check then confirms.
    for (int i = 0; i < 200; ++i)
        LogLine("line " + std::to_string(i));
    QCoreApplication::processEvents();
    QScrollBar* bar = e.win.Memo()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Also after the user scrolled back to read an older line.
    bar->setValue(0);
    LogLine("newest");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(TDesktop, ActionButtonsKeepTheirPlacesAcrossCategories) {
    TEditorUnderTest e;
    ShowActive(e.win);
    OpenThroughDialog(e, Path("sample.xml"));
    std::map<int, int> xOf; // button index -> x where it was first seen
    // catScenes is visited twice, so the return to it is checked against the positions recorded on
    // the first visit.
    for (int c : {catScenes, catTimers, catPanels, catSensors, catVirtual, catScenes}) {
        QTest::mouseClick(e.win.CategoryButton(c), Qt::LeftButton);
        QCoreApplication::processEvents();
        for (int i = 0; i < 6; ++i) {
            QPushButton* b = e.win.ActionButton(i);
            if (!b->isVisible()) continue;
            // The first time a button is seen its x is stored; every later sight has to match that
            // x.
            auto [it, fresh] = xOf.emplace(i, b->x());
            EXPECT_EQ(b->x(), it->second) << "category " << c << " button " << i;
        }
    }
    // Each of the six buttons is visible in at least one of the categories.
    ASSERT_EQ(xOf.size(), 6u);
}

TEST_F(TDesktop, DialogsSayBesideTheFieldWhyTheyStayOpen) {
    TEditorUnderTest e;
    ShowActive(e.win);
    // "打开工程" with a file that is not there.
    const std::string missing = Path("gone.xml");
    QString shown;
    // RefusedWith runs inside the dialog: OK is refused, the label text is captured, and Cancel
    // closes the dialog.
    AnswerNextDialog([&](QWidget* d) {
        Set<QLineEdit>(d, "etFile",
                       [&](QLineEdit* w) { w->setText(QString::fromStdString(missing)); });
        shown = RefusedWith(d);
    });
    e.win.FindAction("TbOpenPrj")->trigger();
    EXPECT_EQ(shown.toStdString(), "文件不存在：" + missing);
    // The same reason appears beside the field and in the log.
    EXPECT_TRUE(MemoHas(e.win, "文件不存在：" + missing));
    EXPECT_FALSE(e.app.project.IsOpen());

    // "网关编辑" with a device ID the gateway already has.
    OpenThroughDialog(e, Path("sample.xml"));
    TTreeNode* gw = e.app.ws.trees[catDevices].Root(0);
    // The caption of the gateway's first device; the refusal text has to name it.
    const std::string taken = gw->Child(0)->Caption();
    const size_t devices = gw->Count();
    AnswerNextDialog([&](QWidget* d) {
        Set<QComboBox>(d, "cbDevID", [](QComboBox* w) { w->setCurrentIndex(1); });
        Set<QComboBox>(d, "etDispSerial", [](QComboBox* w) { w->setCurrentIndex(0); });
        shown = RefusedWith(d);
    });
    // The tree's popup context is set to the gateway before the s1 menu action, which opens the
    // gateway-edit dialog, is triggered.
    e.app.ctl.PopupOpened(catDevices, gw);
    e.win.findChild<QAction*>("s1")->trigger();
    EXPECT_TRUE(shown.contains(QString::fromStdString(taken))) << shown.toStdString();
    EXPECT_TRUE(MemoHas(e.win, "参数输入ID存在请重新输入！"));
    // The refused dialog added no device.
    EXPECT_EQ(gw->Count(), devices);

    // The operation dialog of a scene row with a value outside its range.
    QTest::mouseClick(e.win.CategoryButton(catScenes), Qt::LeftButton);
    SelectFirstChild(e, catScenes);
    // Grid cell (4, 2) is the cell that the double-click on view row 2, column 4 opens below.
    const std::string op = e.app.ws.grids[catScenes]->Cell(4, 2);
    AnswerNextDialog([&](QWidget* d) {
        // 999 lies outside the range 0 to 255 that the message names.
        Set<QComboBox>(d, "ComboBox2", [](QComboBox* w) { w->setEditText("999"); });
        shown = RefusedWith(d);
    });
    QTableView* gv = e.win.Grid(catScenes);
    DoubleClick(gv, 2, 4);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("的值必须为0到255之间的整数")))
        << shown.toStdString();
    EXPECT_TRUE(MemoHas(e.win, shown.toStdString()));
    // The refused value did not reach the grid.
    EXPECT_EQ(e.app.ws.grids[catScenes]->Cell(4, 2), op);

    // "上传文件" without a file.
    AnswerNextDialog([&](QWidget* d) {
        // An empty file name is the refused input for the upload dialog that N23 opens.
        Set<QLineEdit>(d, "sFilenameEdit1", [](QLineEdit* w) { w->clear(); });
        shown = RefusedWith(d);
    });
    e.win.FindAction("N23")->trigger();
    EXPECT_EQ(shown, QStringLiteral("输入不能空！"));
    EXPECT_TRUE(MemoHas(e.win, "输入不能空！"));
}

TEST_F(TDesktop, DeleteQuestionsKeepTheirWordsAndSayWhatGoes) {
    TEditorUnderTest e;
    ShowActive(e.win);
    OpenThroughDialog(e, Path("sample.xml"));
    TTreeNode* gw = e.app.ws.trees[catDevices].Root(0);
    const size_t gateways = e.app.ws.trees[catDevices].Count();
    QString text, detail;
    AnswerNextDialog([&](QWidget* d) {
        auto* box = qobject_cast<QMessageBox*>(d);
        ASSERT_NE(box, nullptr);
        text = box->text();
        detail = box->informativeText();
        // Answering No keeps the gateway, so the count check below shows that nothing was deleted.
        PressBoxButton(d, QMessageBox::No);
    });
    e.app.ctl.PopupOpened(catDevices, gw);
    e.win.findChild<QAction*>("N41")->trigger();
    EXPECT_EQ(text, QStringLiteral("确定要删除吗？"));
    // The details have to begin with the gateway's address and its device count, taken from
    // gw->Count().
    EXPECT_TRUE(detail.startsWith(QStringLiteral("将删除网关127.0.0.1及其") +
                                  QString::number(gw->Count()) + QStringLiteral("个设备、")))
        << detail.toStdString();
    EXPECT_EQ(e.app.ws.trees[catDevices].Count(), gateways);
}

TEST_F(TDesktop, ADropDownCellShowsItsListOnOneClickWhenSelectedOrOnADoubleClick) {
    TEditorUnderTest e;
    ShowActive(e.win);
    OpenThroughDialog(e, Path("sample.xml"));
    QTest::mouseClick(e.win.CategoryButton(catScenes), Qt::LeftButton);
    SelectFirstChild(e, catScenes);
    QTableView* gv = e.win.Grid(catScenes);
    const TGridModel& g = *e.app.ws.grids[catScenes];
    QComboBox* box = nullptr;
    // Stores the open combo box in box, so the pick below can use it; the list counts as shown
    // only while its popup view is visible.
    auto listShown = [&] {
        box = OpenEditor<QComboBox>(gv);
        return box && box->view()->isVisible();
    };

    // A click on a cell that was not selected only selects it.
    QTest::mouseClick(gv->viewport(), Qt::LeftButton, {}, At(gv, 1, 1));
    // Waiting longer than the double-click interval stops the next click from being taken as a
    // double-click.
    QTest::qWait(QApplication::doubleClickInterval() + 300);
    // At(gv, 1, 1) is view index (0, 1), which the first click made current without opening an
    // editor.
    EXPECT_EQ(gv->currentIndex(), gv->model()->index(0, 1));
    EXPECT_EQ(OpenEditor<QComboBox>(gv), nullptr);

    // One more click on it shows the list; a pick from the list is stored.
    QTest::mouseClick(gv->viewport(), Qt::LeftButton, {}, At(gv, 1, 1));
    ASSERT_TRUE(QTest::qWaitFor(listShown, 3000));
    // The list needs at least two items. The pick is always the item that is not current: 1 if 0
    // is current, otherwise 0.
    const int other = box->currentIndex() == 0 ? 1 : 0;
    const std::string picked = box->itemText(other).toStdString();
    box->view()->setCurrentIndex(box->model()->index(other, 0));
    // Return in the list view commits the pick the way a user's choice does.
    QTest::keyClick(box->view(), Qt::Key_Return);
    QCoreApplication::processEvents();
    // Grid cell (1, 1) is the view cell (0, 1) that was just picked.
    EXPECT_EQ(g.Cell(1, 1), picked);

    // A double-click shows the list of a cell that was not selected.
    ASSERT_NE(gv->currentIndex(), gv->model()->index(1, 1));
    DoubleClick(gv, 2, 1);
    ASSERT_TRUE(QTest::qWaitFor(listShown, 3000));
    // Escape closes the list without storing a value.
    QTest::keyClick(box->view(), Qt::Key_Escape);
}

TEST_F(TDesktop, ARowTakenByItsDeleteCellIsNamedInTheLogAndUndoBringsItBack) {
    TEditorUnderTest e;
    ShowActive(e.win);
    OpenThroughDialog(e, Path("sample.xml"));
    struct TCase {
        TCategory category;
        int deleteCol;
        const char* said; // the row's cells in the log line
    };
    // The panel grid's "同步" and "删除" cells are not part of what went.
    for (const TCase& c : {TCase{catScenes, 6, "2 调光 2,1 客厅 灯带 调光(180,2,0,0) 0"},
                           TCase{catPanels, 10, nullptr}}) {
        // Failures inside the loop are tagged with the category that produced them.
        SCOPED_TRACE(c.category);
        QTest::mouseClick(e.win.CategoryButton(c.category), Qt::LeftButton);
        SelectFirstChild(e, c.category);
        const TGridModel& g = *e.app.ws.grids[static_cast<size_t>(c.category)];
        // The caption row plus at least two data rows, so that data row 2 exists.
        ASSERT_GE(g.RowCount(), 3);
        std::string row2;
        // Builds the expected log text from grid row 2. Columns whose caption (row 0) is 删除 or 同步
        // are left out, and so are empty cells; the rest are joined by single spaces.
        for (int col = 0; col < g.ColCount(); ++col)
            if (g.Cell(col, 0) != "删除" && g.Cell(col, 0) != "同步" && !g.Cell(col, 2).empty())
                row2 += (row2.empty() ? "" : " ") + g.Cell(col, 2);
        // Only the scene case fixes the exact text; the panel case relies on the same
        // construction.
        if (c.said) {
            ASSERT_EQ(row2, c.said);
        }
        const std::string caption =
            e.app.ws.trees[static_cast<size_t>(c.category)].Selected()->Caption();
        const int rows = g.RowCount();
        QTableView* gv = e.win.Grid(c.category);
        // A single click on the delete column of view row 2 (grid row 2) removes that row.
        QTest::mouseClick(gv->viewport(), Qt::LeftButton, {}, At(gv, 2, c.deleteCol));
        QCoreApplication::processEvents();
        EXPECT_EQ(g.RowCount(), rows - 1);
        EXPECT_TRUE(MemoHas(e.win, "已删除" + caption + "的第2行：" + row2))
            << MemoLines(e.win).back();
        // One undo brings the removed row back, so the row count is restored.
        Keys(e, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(g.RowCount(), rows);
    }
}

namespace {
// On a worker thread: waits until ready says yes, at most 5 s.
bool WaitOnWorker(const std::function<bool()>& ready) {
    // 500 tries of 10 ms each give up after about 5 s. The last call of ready() decides the
    // result.
    for (int i = 0; i < 500 && !ready(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ready();
}
} // namespace

TEST_F(TDesktop, OpeningReadsAndCountsTheFileWhileTheWindowRunsAndLogsAsEver) {
    TEditorUnderTest e;
    ShowActive(e.win);
    // The report's lines of the file (a control character replaced, an item twice) and
    // of what the editors do not keep.
    ASSERT_TRUE(WriteFileBytes(Path("u.xml"),
                               "<vesk><devName><host><ip>1.1.1.1</ip><dev>HX300R</dev>"
                               "<infor>a&#1;b</infor><list>"
                               "<device><id>1</id><dev>RL4</dev><colour>red</colour></device>"
                               "<device><id>+1</id><dev>RL4</dev></device></list></host>"
                               "</devName></vesk>",
                               nullptr));
    // ticks is atomic because workers read it while the GUI thread's timer increments it.
    std::atomic<int> ticks{0};
    QTimer tick;
    // A 1 ms timer on the GUI thread advances only while that thread's event loop is free to run.
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start();
    // Each piece of work done aside first waits for a tick of the window's timer: done
    // inline, it would wait in vain.
    std::vector<bool> live;
    // The window's own aside is kept and wrapped, so work still runs where the window sends it.
    const auto windowAside = e.app.project.aside;
    e.app.project.aside = [&](const std::function<void()>& work) {
        windowAside([&] {
            const int seen = ticks;
            // True only when the work runs off the GUI thread and the GUI timer ticks while it
            // waits. On the GUI thread the && stops before waiting, and the entry is false.
            live.push_back(QThread::currentThread() != e.win.thread() &&
                           WaitOnWorker([&] { return ticks > seen; }));
            work();
        });
    };
    OpenThroughDialog(e, Path("u.xml"));
    tick.stop();
    // The read with its checks, the count of the file, the count of what the editors kept.
    EXPECT_EQ(live, (std::vector<bool>{true, true, true}));
    ASSERT_TRUE(e.app.project.IsOpen());
    // The gateway caption is made of its ip and, in parentheses, its dev.
    EXPECT_EQ(e.app.ws.trees[catDevices].Root(0)->Caption(), "1.1.1.1 - (HX300R)");
    // The log holds exactly these three lines in this order, and nothing else, for this file.
    EXPECT_EQ(MemoLines(e.win),
              (std::vector<std::string>{"第1行（字节 62）起有 1 个控制字符，已替换为 \uFFFD",
                                        "devName: 网关 1.1.1.1 编号 1 重复",
                                        "未知内容 vesk/devName/host/list/device/colour 将被丢弃"}));
}

TEST_F(TDesktop, AWindowClosedWhileAProjectOpensClosesOnceItIsOpen) {
    TEditorUnderTest e;
    ShowActive(e.win);
    std::atomic<bool> tried{false};
    bool refused = false;
    const auto windowAside = e.app.project.aside;
    e.app.project.aside = [&](const std::function<void()>& work) {
        // Only on the first aside call is a close queued on the GUI thread, so it runs while the
        // open is still going on.
        if (!tried)
            QTimer::singleShot(0, &e.win, [&] {
                // close() returns false when the window refuses to close; that result is recorded.
                refused = !e.win.close();
                tried = true;
            });
        windowAside([&] {
            // A worker holds its work until the close has been tried, so the attempt always falls
            // in the middle of the open.
            if (QThread::currentThread() != e.win.thread()) WaitOnWorker([&] { return !!tried; });
            work();
        });
    };
    OpenThroughDialog(e, Path("sample.xml"));
    EXPECT_TRUE(refused);
    // The open went through whole: the project and its first undo snapshot.
    ASSERT_TRUE(e.app.project.IsOpen());
    // Waits for the snapshots to be written before the scratch folder is checked for 1.xml.
    e.app.project.WaitForSnapshots();
    EXPECT_TRUE(FileExists(JoinPath(e.app.project.ScratchDir(), "1.xml")));
    EXPECT_TRUE(e.win.isVisible());
    // Then the window closes as it was asked to.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !e.win.isVisible(); }, 5000));
    EXPECT_FALSE(e.app.project.IsOpen());
}
