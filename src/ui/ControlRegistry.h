#pragma once
// Controls and windows are addressed by number. Every control kind registers itself here when
// created and leaves when destroyed, so operations can reach a control by its number alone.
// UI thread only.

#include <QString>

class QWidget;

namespace ui {

void RegisterControl(int number, QWidget* control);
// Removes the entry only while it still names this control (a replacement may have taken it).
void UnregisterControl(int number, QWidget* control);
QWidget* FindControl(int number);

// Text of a label, link or text field; empty for an unknown number.
QString ControlText(int number);
// Does nothing for an unknown number.
void SetControlText(int number, const QString& text);

} // namespace ui
