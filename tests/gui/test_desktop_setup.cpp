// Qt's own texts are Chinese and the CJK face is chosen by name.
#include "ui/desktop_setup.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Each standard button's text must contain its Chinese word, which holds only when Qt's own
// translation is installed before the tests run.
TEST(DesktopSetup, QtsOwnButtonsSpeakChinese) {
    // gui_main installed the translation as the editor's main does.
    QMessageBox box(QMessageBox::Question, "t", "q",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Each case pairs a standard button with the Chinese text it should show; contains() is used
    // rather than equality, so text Qt adds around the word does not fail the check.
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } cases[] = {{QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}, {QMessageBox::Cancel, "取消"}};
    // On failure the button's actual text is printed.
    for (const auto& c : cases)
        EXPECT_TRUE(box.button(c.button)->text().contains(QString::fromUtf8(c.text)))
            << box.button(c.button)->text().toStdString();

    QFileDialog files;
    // Without this option the platform may show a native dialog, which has no QDialogButtonBox
    // child to find.
    files.setOption(QFileDialog::DontUseNativeDialog);
    auto* buttons = files.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Cancel)->text().contains("取消"));
}

TEST(DesktopSetup, TheWindowUsesTheCjkFaceItChose) {
    // An empty family means ChooseCjkFont found no CJK face; otherwise its choice must be the
    // first family of the application font.
    QString family = QString::fromUtf8(vesk::ui::ChooseCjkFont(*qApp));
    ASSERT_FALSE(family.isEmpty())
        << "no CJK font installed (scripts/deps installs fonts-noto-cjk)";
    EXPECT_EQ(QApplication::font().families().value(0), family);
}

} // namespace
