/*
 * Creates the shared event channel on first use.
 */
#include "ControlEvents.h"

namespace ui {

ControlEvents& ControlEvents::instance() {
    static ControlEvents events;
    return events;
}

} // namespace ui
