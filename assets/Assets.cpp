#include "Assets.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterTarvoloAssets() {
    Q_INIT_RESOURCE(tarvolo_assets);
}

namespace tarvolo {

void InitAssets() {
    RegisterTarvoloAssets();
}

} // namespace tarvolo
