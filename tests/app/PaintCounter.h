#pragma once
// Counts the paint events a widget receives, to tell whether a window went on repainting.

#include <QEvent>
#include <QObject>
#include <QWidget>

class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count() const { return count_; }

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++count_;
        return false;
    }

  private:
    int count_ = 0;
};
