#pragma once
// Every control event, of whatever kind, is dispatched by its control number alone.

#include <span>

namespace app {

// An operation receives the number it was dispatched for, so one operation can serve several
// controls (the quick stations).
using Operation = void (*)(int control);

struct DispatchRow {
    int control;
    Operation operation;
};

std::span<const DispatchRow> DispatchTable();
// nullptr for a number without a row.
Operation FindOperation(int control);
// Runs the operation of the control's row; a number without a row does nothing.
void Dispatch(int control);

} // namespace app
