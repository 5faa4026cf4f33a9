#pragma once
// The font the layout was drawn for, as the application's default. UI thread only.

namespace app {

void SetApplicationFont();

} // namespace app
