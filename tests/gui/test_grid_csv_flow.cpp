// "导出", "导入" and "打印" through the window's menu, its file dialogs and TfmLoad.
#include "gui_util.hpp"

#include "common/csv.hpp"
#include "common/paths.hpp"
#include "ui/grid_printer.hpp"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// Runs f on the first shown modal dialog that match accepts; several answers may wait
// at once. A dialog that stays open after f (a loaded machine can leave Qt's file dialog
// still reading its folder) is answered again. A dialog nobody answers in time is
// closed, so a failing test cannot hang.
void AnswerWhen(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> f) {
    // The state is shared through a shared_ptr because each timeout runs a copy of the lambda, and
    // the caller returns long before the dialog appears.
    struct TState {
        QElapsedTimer started;
        bool done = false;
        QPointer<QWidget> answered;
    };
    // The timer is parented to the application so it outlives this call, and it removes itself
    // with deleteLater once done or timed out.
    auto* timer = new QTimer(qApp);
    auto state = std::make_shared<TState>();
    state->started.start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, state, match, f] {
        QWidget* w = QApplication::activeModalWidget();
        // stillOpen is true only while the dialog already answered is visible and is still the
        // active modal widget.
        bool stillOpen = state->answered && state->answered->isVisible() && w == state->answered;
        // After an answer, polling stops once that dialog has gone or another modal is on top;
        // while it stays open, f runs on it again.
        if (state->done && !stillOpen) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        // For twenty seconds a matching visible modal is answered; after that, whatever modal is
        // open is reported as a failure and closed.
        if (state->started.elapsed() < 20000) {
            if (w && w->isVisible() && match(w)) {
                state->done = true;
                state->answered = w;
                f(w);
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (w) {
            ADD_FAILURE() << "unanswered dialog " << w->objectName().toStdString();
            w->close();
        }
    });
    timer->start();
}

struct TGridCsvFlow : ::testing::Test {
    TGridCsvFlow() {
        char tmpl[] = "/tmp/vesk-gui-XXXXXX";
        dir = mkdtemp(tmpl);
        // The sample project is copied into the temporary folder, so the test's edits and exports
        // never touch the data directory.
        WriteFileBytes(Path("sample.xml"), *ReadFileBytes(std::string(VESK_DATA) + "/sample.xml"),
                       nullptr);
        ui::OpenProjectFile(e.app, Path("sample.xml"));
    }
    ~TGridCsvFlow() override { DeleteDirTree(dir); }

    std::string Path(const std::string& name) const { return JoinPath(dir, name); }

    // Clicks the category and selects the item in its tree view as the user does.
    void ShowItem(TCategory category, TTreeNode* node) {
        QTest::mouseClick(e.win.CategoryButton(category), Qt::LeftButton);
        ASSERT_NE(node, nullptr);
        QTreeView* tv = e.win.Tree(category);
        auto& tree = e.app.ws.trees[static_cast<size_t>(category)];
        // A top-level node is its own row; a child is found by its index under its parent's row.
        TTreeNode* top = node->Parent() ? node->Parent() : node;
        QModelIndex host = tv->model()->index(tree.RowOf(top), 0);
        QModelIndex index =
            node->Parent() ? tv->model()->index(node->IndexInParent(), 0, host) : host;
        tv->setCurrentIndex(index);
        // This confirms the view's selection reached the category editor, which the menu commands
        // act on.
        ASSERT_EQ(e.app.ws.Editor(category)->CurrentNode(), node);
    }

    // Answers the next file dialog with name.
    static void ChooseFile(const std::string& name) {
        AnswerWhen([](QWidget* d) { return qobject_cast<QFileDialog*>(d) != nullptr; },
                   [name](QWidget* d) {
                       auto* fd = qobject_cast<QFileDialog*>(d);
                       // selectFile leaves the name field alone while it has focus.
                       auto* field = fd->findChild<QLineEdit*>("fileNameEdit");
                       ASSERT_NE(field, nullptr);
                       field->setText(QString::fromStdString(name));
                       // The dialog is accepted directly with the typed name instead of through
                       // its buttons.
                       static_cast<QDialog*>(fd)->accept();
                   });
    }
    static void ClickInLoadForm(const char* button) {
        AnswerWhen([](QWidget* d) { return d->objectName() == "TfmLoad"; },
                   [button](QWidget* d) {
                       // The load form must be the one titled "导入" before its button is clicked.
                       EXPECT_EQ(d->windowTitle(), QStringLiteral("导入"));
                       Click(d, button);
                   });
    }

    void Trigger(const char* name) { e.win.FindAction(name)->trigger(); }

    TGridModel& Grid(TCategory category) { return *e.app.ws.grids[static_cast<size_t>(category)]; }

    TEditorUnderTest e;
    std::string dir;
};

// Runs a shell command and returns all of its standard output, or an empty string when popen
// fails.
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        // fread returns 0 at end of output, which ends the loop.
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

} // namespace

TEST_F(TGridCsvFlow, ExportThenAppendImportThroughTheMenu) {
    ShowItem(catScenes, e.app.scenes.FindScene("127.0.0.1", 1));
    // Four rows are the header plus the scene's three actions, matching the four CSV rows written
    // below.
    ASSERT_EQ(Grid(catScenes).RowCount(), 4);

    ChooseFile(Path("scene1"));
    Trigger("N8");
    ASSERT_TRUE(FileExists(Path("scene1.csv")));
    TCsvTable rows = DecodeCsvFile(*ReadFileBytes(Path("scene1.csv")));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], "序号");

    // The dialog's "取消" leaves the scene alone; "追加" puts the file's rows first.
    ChooseFile(Path("scene1.csv"));
    ClickInLoadForm("Button3");
    Trigger("N9");
    EXPECT_EQ(Grid(catScenes).RowCount(), 4);

    ChooseFile(Path("scene1.csv"));
    // Appending the file's three rows to the scene's three gives six actions.
    ClickInLoadForm("Button2");
    Trigger("N9");
    auto* scene = e.app.scenes.FindScene("127.0.0.1", 1)->DataAs<TSceneNodeData>();
    EXPECT_EQ(scene->actions.size(), 6u);
    EXPECT_EQ(e.win.Grid(catScenes)->model()->rowCount(), 6);

    // "覆盖" with the exported file gives the three rows back, as one undo step.
    ChooseFile(Path("scene1.csv"));
    ClickInLoadForm("Button1");
    Trigger("N9");
    EXPECT_EQ(scene->actions.size(), 3u);
    Trigger("N15");
    // After undo the scene's data is looked up again rather than reusing the earlier pointer.
    scene = e.app.scenes.FindScene("127.0.0.1", 1)->DataAs<TSceneNodeData>();
    EXPECT_EQ(scene->actions.size(), 6u);
}

TEST_F(TGridCsvFlow, WithoutAnItemTheLogSaysTheTableHoldsNoData) {
    QTest::mouseClick(e.win.CategoryButton(catTimers), Qt::LeftButton);
    // Row 0 of the timers tree is a top-level row, not a timer, so the grid has no data and
    // nothing is written.
    e.win.Tree(catTimers)->setCurrentIndex(e.win.Tree(catTimers)->model()->index(0, 0));
    ChooseFile(Path("t.csv"));
    Trigger("N8");
    EXPECT_TRUE(MemoHas(e.win, "表格无数据"));
    EXPECT_FALSE(FileExists(Path("t.csv")));
}

TEST_F(TGridCsvFlow, UnreadableFileShowsTheSystemsErrorText) {
    ShowItem(catTimers, e.app.timers.FindTimer("127.0.0.1", 2));
    int rows = Grid(catTimers).RowCount();
    ChooseFile(Path("missing.csv"));
    QString text;
    AnswerWhen([](QWidget* d) { return qobject_cast<QMessageBox*>(d) != nullptr; },
               [&text](QWidget* d) {
                   // The message box label holds the text of the system's error for the missing
                   // file.
                   text = d->findChild<QLabel*>("qt_msgbox_label")->text();
                   d->close();
               });
    Trigger("N9");
    EXPECT_TRUE(text.contains(QStringLiteral("No such file or directory"))) << text.toStdString();
    // The failed import leaves the grid's row count unchanged.
    EXPECT_EQ(Grid(catTimers).RowCount(), rows);
}

TEST_F(TGridCsvFlow, WideGridIsShrunkToThePageNarrowOneIsNot) {
    QPdfWriter pdf(QString::fromStdString(Path("probe.pdf")));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(600);
    // The page rectangle is the paintable area in device pixels at 600 dpi, the unit LayoutGrid
    // measures in.
    QRectF page(QPointF(0, 0), pdf.pageLayout().paintRectPixels(600).size());
    ui::TPrintRows narrow = {{"按键", "编组"}, {"1", "200"}};
    EXPECT_EQ(ui::LayoutGrid(narrow, ui::PrintFont(), &pdf, page).scale, 1.0);
    ui::TPrintRows wide = {std::vector<std::string>(11, std::string(40, 'W'))};
    ui::TPrintLayout l = ui::LayoutGrid(wide, ui::PrintFont(), &pdf, page);
    // Eleven columns of forty 'W's do not fit the page, so the scale must shrink the grid to the
    // page width, within one pixel.
    EXPECT_LT(l.scale, 1.0);
    EXPECT_NEAR(l.GridWidth() * l.scale, page.width(), 1.0);
}

TEST_F(TGridCsvFlow, WideLongGridPrintsToPdfOnScaledPages) {
    ShowItem(catVirtual, e.app.virtualKeys.FindHostNode("127.0.0.1"));
    TGridModel& g = Grid(catVirtual);
    // Row 0 is the header; rows 1 to 300 are filled with wide text so the grid is both too wide
    // and too long for one page.
    g.SetRowCount(301);
    for (int r = 1; r <= 300; ++r)
        g.SetRowCells(r, {std::to_string(r), "200", "场景", "1", std::string(60, 'N') + "宽", "无",
                          "场景", "1", "无", "同步", "删除"});
    ChooseFile(Path("grid"));
    Trigger("N11Pdf");
    ASSERT_TRUE(FileExists(Path("grid.pdf")));

    QPdfWriter probe(QString::fromStdString(Path("probe.pdf")));
    probe.setPageSize(QPageSize(QPageSize::A4));
    // The probe's layout is compared with the written PDF, so its A4 size, 10 mm margins and 600
    // dpi must lead to the same page count.
    probe.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    probe.setResolution(600);
    QRectF page(QPointF(0, 0), probe.pageLayout().paintRectPixels(600).size());
    ui::TPrintLayout l =
        ui::LayoutGrid(e.app.gridCsv.GridRows(catVirtual), ui::PrintFont(), &probe, page);
    ASSERT_LT(l.scale, 1.0);
    ASSERT_GT(l.pages.size(), 1u);

    // Shared CJK glyphs extract as Kangxi radicals ("⾏"); NFKC folds them back.
    std::string text =
        QString::fromStdString(Capture("pdftotext -layout '" + Path("grid.pdf") + "' -"))
            .normalized(QString::NormalizationForm_KC)
            .toStdString();
    // pdftotext ends each page with a form feed, so counting them gives the number of pages in the
    // file.
    size_t pages = static_cast<size_t>(std::count(text.begin(), text.end(), '\f'));
    EXPECT_EQ(pages, l.pages.size());
    EXPECT_NE(text.find("执行对象"), std::string::npos);
    // Each page carries a "page/total" footer, so both "1/N" and "N/N" must appear, along with
    // today's date.
    EXPECT_NE(text.find("1/" + std::to_string(pages)), std::string::npos);
    EXPECT_NE(text.find(std::to_string(pages) + "/" + std::to_string(pages)), std::string::npos);
    EXPECT_NE(text.find(QDate::currentDate().toString("dd/MM/yyyy").toStdString()),
              std::string::npos);
}

TEST_F(TGridCsvFlow, PreviewShowsThePagesAndThePrintDialogCancels) {
    ShowItem(catScenes, e.app.scenes.FindScene("127.0.0.1", 1));
    int shown = 0;
    AnswerNextDialog([&shown](QWidget* d) {
        auto* preview = d->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        shown = preview->pageCount();
        d->close();
    });
    Trigger("N11Preview");
    // The selected scene has only three actions, which fit on one preview page.
    EXPECT_EQ(shown, 1);

    bool asked = false;
    AnswerNextDialog([&asked](QWidget* d) {
        asked = qobject_cast<QPrintDialog*>(d) != nullptr;
        // Rejecting the print dialog cancels printing; the test only checks that a QPrintDialog
        // was shown.
        qobject_cast<QDialog*>(d)->reject();
    });
    Trigger("N11");
    EXPECT_TRUE(asked);
}
