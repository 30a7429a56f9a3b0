#pragma once
// The online tools' windows: clock, key check, binding reset, upload and read-back. Each
// function makes the tool's window model (kept by the main window for the whole run)
// and returns the command that opens its dialog.
#include <functional>

namespace vesk {
class TVeskApp;
class TfmSetTime;
class TfmKeyCheck;
class TfmClearTie;
class TfmUpload;
class TfmReadFile;
class TfmSimulation;
} // namespace vesk

namespace vesk::ui {

class TfmMain;

std::function<void()> SetTimeCommand(TfmMain& win, TVeskApp& app);
std::function<void()> KeyCheckCommand(TfmMain& win, TVeskApp& app);
std::function<void()> ClearTieCommand(TfmMain& win, TVeskApp& app);
// kind: TfmUpload's 1 firmware, 2 application, 3 file; the three share one dialog.
std::function<void()> UploadCommand(TfmMain& win, TVeskApp& app, int kind);
std::function<void()> ReadFileCommand(TfmMain& win, TVeskApp& app);
// The "仿真" dock (ports with live values, panel keys pressed on a virtual gateway).
std::function<void()> SimulationCommand(TfmMain& win, TVeskApp& app);

// The models the main window keeps (null before their command was made); tests point
// them at a gateway.
TfmSetTime* SetTimeModel(TfmMain& win);
TfmKeyCheck* KeyCheckModel(TfmMain& win);
TfmClearTie* ClearTieModel(TfmMain& win);
TfmUpload* UploadModel(TfmMain& win);
TfmReadFile* ReadFileModel(TfmMain& win);
TfmSimulation* SimulationModel(TfmMain& win);

} // namespace vesk::ui
