#include "Controls.h"

#include "ControlEvents.h"
#include "ControlRegistry.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstring>

namespace ui {
namespace {

QHash<int, QPointer<Window>>& Windows() {
    static QHash<int, QPointer<Window>> windows;
    return windows;
}

void (*closeHandler)(int) = nullptr;

// A number names one control at a time: the newcomer releases the old holder first. The old
// holder is never the control whose event is being handled (operations create controls only in
// other windows or after their own event), so deleting it here is safe.
void TakeControlNumber(int number, QWidget* control) {
    if (QWidget* old = FindControl(number); old && old != control)
        delete old;
    RegisterControl(number, control);
}

void SetPaletteColour(QWidget* w, QPalette::ColorRole role, Colour colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Active, role, ToQColor(colour));
    p.setColor(QPalette::Inactive, role, ToQColor(colour));
    p.setColor(QPalette::Disabled, role, ToQColor(colour));
    w->setPalette(p);
}

void SetFilledBackground(QWidget* w, Colour colour) {
    SetPaletteColour(w, QPalette::Window, colour);
    w->setAutoFillBackground(true);
}

void PlainOneLineLook(QLabel* label) {
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setMargin(0);
    label->setIndent(0);
    label->setContentsMargins(0, 0, 0, 0);
}

} // namespace

// --- Window -------------------------------------------------------------------------------

Window::Window(int number, QSize client, const QString& title)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      number_(number) {
    if (Window* old = FindWindow(number))
        delete old;
    Windows().insert(number, this);
    setWindowTitle(title);
    setFixedSize(client);
    centreOnScreen();
}

Window::~Window() {
    auto it = Windows().find(number_);
    if (it != Windows().end() && (it->isNull() || it->data() == this))
        Windows().erase(it);
}

void Window::setBackgroundColour(Colour colour) {
    QPalette p = palette();
    p.setBrush(QPalette::Window, ToQColor(colour));
    setPalette(p);
    setAutoFillBackground(true);
    update();
}

void Window::setBackgroundImage(const QImage& image) {
    if (image.isNull())
        return;
    QPalette p = palette();
    p.setBrush(QPalette::Window, QBrush(QPixmap::fromImage(image)));
    setPalette(p);
    setAutoFillBackground(true);
    update();
}

void Window::centreOnScreen() {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void Window::closeEvent(QCloseEvent* event) {
    // The handler owns the window's fate; Qt must not close or delete it on its own.
    event->ignore();
    if (closeHandler)
        closeHandler(number_);
}

void SetCloseHandler(void (*handler)(int window)) {
    closeHandler = handler;
}

Window* FindWindow(int number) {
    return Windows().value(number).data();
}

void DestroyWindow(int number) {
    if (Window* w = FindWindow(number)) {
        w->hide();
        w->deleteLater();
    }
}

void DestroyAllWindows() {
    // Windows are top-level and parentless: the registry is their owner of record.
    const auto windows = Windows().values();
    for (const QPointer<Window>& w : windows)
        delete w.data();
}

// --- Link ---------------------------------------------------------------------------------

Link::Link(QWidget* parent, int number, QRect rect, const QString& text)
    : QLabel(text, parent), number_(number) {
    TakeControlNumber(number, this);
    PlainOneLineLook(this);
    setWordWrap(false);
    setCursor(Qt::PointingHandCursor);
    setGeometry(rect);
    show();
}

Link::~Link() {
    UnregisterControl(number_, this);
}

void Link::setTextColour(Colour colour) {
    textColour_ = colour;
    SetPaletteColour(this, QPalette::WindowText, hovered_ && hoverColour_ ? *hoverColour_ : colour);
}

void Link::setHoverColour(Colour colour) {
    hoverColour_ = colour;
    if (hovered_)
        SetPaletteColour(this, QPalette::WindowText, colour);
}

void Link::setBackgroundColour(std::optional<Colour> colour) {
    if (colour) {
        SetFilledBackground(this, *colour);
    } else {
        setAutoFillBackground(false);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    update();
}

void Link::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    if (hoverColour_)
        SetPaletteColour(this, QPalette::WindowText, *hoverColour_);
    QLabel::enterEvent(event);
}

void Link::leaveEvent(QEvent* event) {
    hovered_ = false;
    if (textColour_)
        SetPaletteColour(this, QPalette::WindowText, *textColour_);
    QLabel::leaveEvent(event);
}

void Link::mouseReleaseEvent(QMouseEvent* event) {
    // Every release counts: the release after a double click raises a second event.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        ControlEvents::instance().raise(number_);
    QLabel::mouseReleaseEvent(event);
}

// --- TextLabel ----------------------------------------------------------------------------

TextLabel::TextLabel(QWidget* parent, int number, QRect rect, const QString& text)
    : QLabel(text, parent), number_(number) {
    TakeControlNumber(number, this);
    PlainOneLineLook(this);
    setWordWrap(true);
    setGeometry(rect);
    show();
}

TextLabel::~TextLabel() {
    UnregisterControl(number_, this);
}

void TextLabel::setTextColour(Colour colour) {
    SetPaletteColour(this, QPalette::WindowText, colour);
}

void TextLabel::setBackgroundColour(Colour colour) {
    SetFilledBackground(this, colour);
    update();
}

// --- TextField ----------------------------------------------------------------------------

TextField::TextField(QWidget* parent, int number, QRect rect, const QString& text)
    : QLineEdit(text, parent), number_(number) {
    TakeControlNumber(number, this);
    setFrame(false);
    setGeometry(rect);
    setCursorPosition(0);
    // Edits go to the dispatch like every control event; the field has no row there today.
    connect(this, &QLineEdit::textEdited, this,
            [this] { ControlEvents::instance().raise(number_); });
    show();
}

TextField::~TextField() {
    UnregisterControl(number_, this);
}

void TextField::setTextColour(Colour colour) {
    SetPaletteColour(this, QPalette::Text, colour);
}

void TextField::setBackgroundColour(Colour colour) {
    SetPaletteColour(this, QPalette::Base, colour);
    SetFilledBackground(this, colour);
}

// --- ImageView ----------------------------------------------------------------------------

ImageView::ImageView(QWidget* parent, int number, QRect rect, const QImage& image)
    : QWidget(parent), number_(number), image_(image) {
    TakeControlNumber(number, this);
    if (rect.width() == 0 && rect.height() == 0)
        rect.setSize(image.size());
    setGeometry(rect);
    setAttribute(Qt::WA_OpaquePaintEvent, !image.hasAlphaChannel());
    show();
}

ImageView::~ImageView() {
    UnregisterControl(number_, this);
}

void ImageView::setImage(const QImage& image) {
    takeImage(image);
    repaint();
}

void ImageView::takeImage(const QImage& image) {
    image_ = image;
    if (size() != image.size())
        resize(image.size());
}

namespace {

// An RGB32 pixel is 0xffRRGGBB, which is also its opaque premultiplied ARGB32 form. A picture
// with alpha is blended over what lies beneath, so it goes through a painter.
bool CopiesAsRows(const QImage& target, const QImage& picture) {
    if (picture.hasAlphaChannel())
        return false;
    const bool sameLayout = target.format() == picture.format() ||
                            (picture.format() == QImage::Format_RGB32 &&
                             target.format() == QImage::Format_ARGB32_Premultiplied);
    return sameLayout && picture.depth() == 32 && target.devicePixelRatio() == 1.0 &&
           picture.devicePixelRatio() == 1.0;
}

// Copies the parts of the picture inside region (picture coordinates) to target, the picture's
// top-left corner going to at; the caller has checked CopiesAsRows.
void CopyRows(QImage& target, QPoint at, const QImage& picture, const QRegion& region) {
    const QRect bounds = target.rect();
    // Taken once: scanLine() checks for sharing at every call.
    uchar* to = target.bits();
    const uchar* from = picture.constBits();
    const qsizetype toStride = target.bytesPerLine();
    const qsizetype fromStride = picture.bytesPerLine();
    for (const QRect& rect : region& picture.rect()) {
        const QRect onTarget = rect.translated(at) & bounds;
        if (onTarget.isEmpty())
            continue;
        const QPoint source = onTarget.topLeft() - at;
        const qsizetype bytes = qsizetype(onTarget.width()) * 4;
        uchar* row = to + onTarget.top() * toStride + qsizetype(onTarget.left()) * 4;
        const uchar* sourceRow = from + source.y() * fromStride + qsizetype(source.x()) * 4;
        for (int y = 0; y < onTarget.height(); ++y, row += toStride, sourceRow += fromStride)
            std::memcpy(row, sourceRow, bytes);
    }
}

// What of the view's picture shows, in its parent's coordinates: the picture's part of the view
// less the siblings stacked above it that paint every pixel of their own (the status line
// covers the bars' top row). Empty if a sibling that lets the view show through lies above it.
QRegion ShowingPart(const ImageView* view) {
    QRegion showing = view->geometry() & QRect(view->pos(), view->image().size());
    const QObjectList& siblings = view->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(view) + 1; i < siblings.size(); ++i) {
        // isWidgetType(), not a cast through the meta-object: 44 views pass over ~60 siblings.
        if (!siblings[i]->isWidgetType())
            continue;
        const auto* above = static_cast<const QWidget*>(siblings[i]);
        if (!above->geometry().intersects(view->geometry()) || above->isWindow() ||
            !above->isVisible())
            continue;
        const bool opaque = !above->testAttribute(Qt::WA_NoSystemBackground) &&
                            (above->testAttribute(Qt::WA_OpaquePaintEvent) ||
                             (above->autoFillBackground() &&
                              above->palette().brush(above->backgroundRole()).isOpaque()));
        if (!opaque || !above->mask().isEmpty())
            return QRegion();
        showing -= above->geometry();
    }
    return showing;
}

} // namespace

// The visualiser repaints 44 small views 20 times a second; opening a painter on each cost
// about as much as the rest of its pass. Where the paint goes straight to an image with the
// picture's pixel layout (the window's backing store under X), the rows are copied instead.
bool ImageView::copyIntoTarget(const QRegion& region) const {
    QPoint offset;
    QPaintDevice* device = redirected(&offset);
    if (!device || device->devType() != QInternal::Image || sharedPainter())
        return false;
    auto* target = static_cast<QImage*>(device);
    if (!CopiesAsRows(*target, image_))
        return false;
    // The redirection offset is the device's origin in this widget's coordinates.
    CopyRows(*target, -offset, image_, region);
    return true;
}

void ImageView::paintEvent(QPaintEvent* event) {
    if (copyIntoTarget(event->region()))
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

// Even batched into one repaint of their window, the widget machinery (a paint event, a
// clip and the stacking checks for each view) cost about 0.5 ms a pass here. The showing part
// of each view on an exposed window is copied into its backing store and flushed together;
// any other view is repainted the usual way.
void PaintImageViewsNow(const std::vector<ImageView*>& views) {
    std::vector<std::pair<ImageView*, QRegion>> direct;
    std::vector<ImageView*> usual;
    QWidget* window = nullptr;
    QRegion region;
    for (ImageView* view : views) {
        QWidget* parent = view->parentWidget();
        QRegion showing;
        if (parent && parent->isWindow() && (!window || parent == window) && view->isVisible() &&
            view->updatesEnabled() && view->mask().isEmpty())
            showing = ShowingPart(view);
        if (showing.isEmpty()) {
            usual.push_back(view);
            continue;
        }
        window = parent;
        region += showing;
        direct.emplace_back(view, showing.translated(-view->pos()));
    }
    QBackingStore* store = window ? window->backingStore() : nullptr;
    QWindow* handle = window ? window->windowHandle() : nullptr;
    bool painted = false;
    if (store && handle && handle->isExposed() && window->updatesEnabled() &&
        store->size() == window->size()) {
        store->beginPaint(region);
        auto* target = store->paintDevice() && store->paintDevice()->devType() == QInternal::Image
                           ? static_cast<QImage*>(store->paintDevice())
                           : nullptr;
        if (target) {
            painted = std::all_of(direct.begin(), direct.end(), [target](const auto& entry) {
                return CopiesAsRows(*target, entry.first->image());
            });
            if (painted)
                for (const auto& [view, showing] : direct)
                    CopyRows(*target, view->pos(), view->image(), showing);
        }
        store->endPaint();
        if (painted)
            store->flush(region, handle);
    }
    if (!painted)
        for (const auto& entry : direct)
            usual.push_back(entry.first);
    // Marked dirty, then one synchronous repaint of each window paints all its dirty views.
    // The repaint of the window's region alone would paint none: its opaque children are left
    // out of it.
    std::vector<std::pair<QWidget*, QRegion>> windows;
    for (ImageView* view : usual) {
        view->update();
        QWidget* w = view->window();
        auto it = std::find_if(windows.begin(), windows.end(),
                               [w](const auto& entry) { return entry.first == w; });
        if (it == windows.end())
            it = windows.insert(windows.end(), {w, QRegion()});
        it->second += QRect(view->mapTo(w, QPoint()), view->size());
    }
    for (auto& [w, area] : windows)
        w->repaint(area);
}

} // namespace ui
