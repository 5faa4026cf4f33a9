/*
 * Maps control numbers to widgets in one table. Its QPointer entries turn null when their widget
 * is destroyed, so a lookup gives nullptr, not a dangling pointer.
 */
#include "ControlRegistry.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace ui {
namespace {
QHash<int, QPointer<QWidget>>& Registry() {
    static QHash<int, QPointer<QWidget>> registry;
    return registry;
}
} // namespace

// Replaces any earlier entry for the number without deleting the widget it named.
void RegisterControl(int number, QWidget* control) { Registry().insert(number, control); }

void UnregisterControl(int number, QWidget* control) {
    auto it = Registry().find(number);
    if (it != Registry().end() && (it->isNull() || it->data() == control))
        Registry().erase(it);
}

QWidget* FindControl(int number) { return Registry().value(number).data(); }

QString ControlText(int number) {
    // An unknown number gives nullptr, which qobject_cast passes through, so both tests fail.
    QWidget* w = FindControl(number);
    if (auto* field = qobject_cast<QLineEdit*>(w))
        return field->text();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    return {};
}

void SetControlText(int number, const QString& text) {
    QWidget* w = FindControl(number);
    if (auto* field = qobject_cast<QLineEdit*>(w))
        field->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
}

} // namespace ui
