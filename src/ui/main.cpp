// vesk-editor: the desktop configuration editor.
#include "common/prompt.hpp"
#include "shell/vesk_app.hpp"
#include "ui/desktop_setup.hpp"
#include "ui/forms.hpp"
#include "ui/main_window.hpp"

#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace {

// A screenshot run waits for no click: messages go to standard error and make the exit
// code 1, questions are answered No (or Cancel).
class TStderrPrompt : public vesk::IPrompt {
  public:
    bool failed = false;
    vesk::TAnswer Ask(const std::string& text, bool withCancel) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        return withCancel ? vesk::TAnswer::Cancel : vesk::TAnswer::No;
    }
    void Message(const std::string& text, const std::string& caption) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        failed = true;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("vesk");
    QApplication::setApplicationName("vesk-editor");
    QApplication::setApplicationVersion(VESK_VERSION);
    vesk::ui::InstallQtTranslations(app);
    vesk::ui::ChooseCjkFont(app);

    QCommandLineParser args;
    args.setApplicationDescription("Vesk editor");
    args.addHelpOption();
    args.addVersionOption();
    QCommandLineOption shot("screenshot", "Render the main window into a PNG file and exit.",
                            "FILE");
    QCommandLineOption catalogue("catalogue", "Folder holding devices/ and types/.", "DIR");
    QCommandLineOption open("open", "Open this project file at start.", "FILE");
    args.addOption(shot);
    args.addOption(catalogue);
    args.addOption(open);
    args.addPositionalArgument("file", "Project file to open (as --open).", "[FILE]");
    args.process(app);

    // A screenshot shows the window as on a first run and leaves the user's settings
    // (recent projects, geometry) alone.
    QTemporaryDir firstRun;
    if (args.isSet(shot))
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, firstRun.path());

    std::string dir = args.value(catalogue).toStdString();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    vesk::TVeskApp vesk(dir);
    vesk::ui::TfmMain win(vesk.ws, vesk.ctl);
    vesk::ui::BindForms(win, vesk);
    TStderrPrompt stderrPrompt;
    std::optional<vesk::TPromptScope> unattended;
    if (args.isSet(shot)) unattended.emplace(&stderrPrompt);
    vesk.ctl.SwitchCategory(vesk::catDevices);
    // The desktop entry passes a file as the only argument.
    QString file = args.isSet(open) ? args.value(open) : args.positionalArguments().value(0);
    if (!file.isEmpty()) vesk::ui::OpenProjectFile(vesk, file.toStdString());

    if (args.isSet(shot)) {
        win.resize(1280, 800);
        win.show();
        QString png = args.value(shot);
        QTimer::singleShot(300, &win, [&win, png, &stderrPrompt] {
            bool ok = win.grab().save(png, "PNG");
            if (!ok) std::fprintf(stderr, "%s: cannot be written\n", png.toLocal8Bit().constData());
            QApplication::exit(ok && !stderrPrompt.failed ? 0 : 1);
        });
        return app.exec();
    }
    // The first run opens maximised; later runs as the window was left.
    if (win.RestoreGeometry())
        win.show();
    else
        win.showMaximized();
    return app.exec();
}
