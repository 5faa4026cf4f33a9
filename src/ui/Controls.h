#pragma once
// The control kinds of the program's windows. Each control registers under its number
// (ControlRegistry.h) and raises its events through ControlEvents. Positions are client
// coordinates of the parent window, in pixels. UI thread only.

#include "Colour.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QWidget>
#include <optional>
#include <vector>

namespace ui {

// A top-level window of fixed client size with a title bar, close and minimise boxes, no
// maximise box, the application icon, centred on the screen when shown. A close request
// (close box, system menu, window manager) goes to the handler set with SetCloseHandler,
// which decides whether and when the window is destroyed.
class Window : public QWidget {
    Q_OBJECT
  public:
    Window(int number, QSize client, const QString& title);
    ~Window() override;
    int number() const { return number_; }
    void setBackgroundColour(Colour colour);
    // Tiled from the client area's top-left corner; a null image keeps the default background.
    void setBackgroundImage(const QImage& image);
    void centreOnScreen();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    int number_;
};

// Called with the window's number for every close request of any Window.
void SetCloseHandler(void (*handler)(int window));
Window* FindWindow(int number);
// Hides the window at once and destroys it with its controls when the event loop next turns
// (it may be inside its own event handler now). Does nothing for an unknown number.
void DestroyWindow(int number);
// Destroys every window now; for shutdown, after the event loop has ended.
void DestroyAllWindows();

// One-line text with a hand cursor and a hover colour, never underlined; every release of the
// left button over it raises a control event (a double click raises two).
class Link : public QLabel {
    Q_OBJECT
  public:
    Link(QWidget* parent, int number, QRect rect, const QString& text);
    ~Link() override;
    void setTextColour(Colour colour);
    void setHoverColour(Colour colour);
    // std::nullopt: transparent, the window background shows through.
    void setBackgroundColour(std::optional<Colour> colour);
    int number() const { return number_; }

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int number_;
    bool hovered_ = false;
    std::optional<Colour> textColour_;
    std::optional<Colour> hoverColour_;
};

// Left-aligned static text, wrapped at word boundaries, clipped to its rectangle.
class TextLabel : public QLabel {
    Q_OBJECT
  public:
    TextLabel(QWidget* parent, int number, QRect rect, const QString& text);
    ~TextLabel() override;
    void setTextColour(Colour colour);
    void setBackgroundColour(Colour colour);
    int number() const { return number_; }

  private:
    int number_;
};

// Single-line editable text without a border, scrolling horizontally.
class TextField : public QLineEdit {
    Q_OBJECT
  public:
    TextField(QWidget* parent, int number, QRect rect, const QString& text);
    ~TextField() override;
    void setTextColour(Colour colour);
    void setBackgroundColour(Colour colour);
    int number() const { return number_; }

  private:
    int number_;
};

// Shows an image at its own size from the view's top-left corner. Keeps its own copy, so a
// repaint shows the picture last handed over.
class ImageView : public QWidget {
    Q_OBJECT
  public:
    // A size of 0 x 0 takes the image's size.
    ImageView(QWidget* parent, int number, QRect rect, const QImage& image);
    ~ImageView() override;
    // Takes the image's size and has painted it before returning.
    void setImage(const QImage& image);
    // Takes the image and its size without painting, for a caller that repaints many views in
    // one go.
    void takeImage(const QImage& image);
    const QImage& image() const { return image_; }
    int number() const { return number_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool copyIntoTarget(const QRegion& region) const;

    int number_;
    QImage image_;
};

// Has painted each view's picture before returning, all views of a window together: the
// views have taken their pictures (takeImage) beforehand.
void PaintImageViewsNow(const std::vector<ImageView*>& views);

} // namespace ui
