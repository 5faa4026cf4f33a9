#pragma once

// The pictures and the icon built into the program, as Qt resources:
//   :/assets/main-artwork.png       main window skin, 410 x 250, 256-colour palette
//   :/assets/icon/tarvolo-<N>.png   application icon, N = 16, 22, 24, 32, 48, 64, 128, 256
//   :/assets/tarvolo.ico            the icon group (nine images)
//   :/assets/playlist-header.jpg    playlist window header, 450 x 100
//   :/assets/about.png              About window background, 320 x 320

namespace tarvolo {

// Registers the resources. Linking tarvolo_assets already registers them at start-up (its
// resource objects are linked in whole); the call is for programs that want to be explicit.
// Calling it again does no harm.
void InitAssets();

} // namespace tarvolo
