#pragma once
// The Qt face of the discovery window TfmSerial ("在线搜索"). One window per main
// window, made on first use and kept, so the tree stays between openings.
namespace vesk {
class TVeskApp;
class TfmSerial;
} // namespace vesk

namespace vesk::ui {

class TfmMain;

void ShowDiscoveryForm(TfmMain& win, TVeskApp& app);
// The window's model (the window is made hidden when there is none yet).
TfmSerial& DiscoveryModel(TfmMain& win, TVeskApp& app);

} // namespace vesk::ui
