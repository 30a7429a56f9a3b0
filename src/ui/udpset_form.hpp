#pragma once
// The Qt face of the network settings dialog TfmUdpset ("设置网络"), modal. Its fields
// are kept for the run.
namespace vesk {
class TfmUdpset;
}

namespace vesk::ui {

class TfmMain;

void ShowNetworkSettings(TfmMain& win);
// The dialog's model, kept by the main window.
TfmUdpset& NetworkSettingsModel(TfmMain& win);

} // namespace vesk::ui
