#pragma once
// The Qt face of "与网关比较".
#include <functional>

namespace vesk {
class TVeskApp;
class TfmGatewayDiff;
} // namespace vesk

namespace vesk::ui {

class TfmMain;

std::function<void()> GatewayDiffCommand(TfmMain& win, TVeskApp& app);
// The window's model (null before the command was made); tests point it at a gateway.
TfmGatewayDiff* GatewayDiffModel(TfmMain& win);

} // namespace vesk::ui
