#pragma once
// The one channel through which every control event reaches the dispatch: the control's
// number only, whatever the kind of control or event. UI thread only.

#include <QObject>

namespace ui {

class ControlEvents : public QObject {
    Q_OBJECT
public:
    static ControlEvents& instance();
    void raise(int control) { emit controlEvent(control); }

signals:
    void controlEvent(int control);
};

} // namespace ui
