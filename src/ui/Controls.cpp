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
#include <optional>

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

// Copies the part of the picture inside rect (picture coordinates) to target, the picture's
// top-left corner going to at; the caller has checked CopiesAsRows.
void CopyRect(QImage& target, QPoint at, const QImage& picture, const QRect& rect) {
    const QRect onTarget = (rect & picture.rect()).translated(at) & target.rect();
    if (onTarget.isEmpty())
        return;
    const QPoint source = onTarget.topLeft() - at;
    const qsizetype bytes = qsizetype(onTarget.width()) * 4;
    // Taken once: scanLine() checks for sharing at every call.
    const qsizetype toStride = target.bytesPerLine();
    const qsizetype fromStride = picture.bytesPerLine();
    uchar* row = target.bits() + onTarget.top() * toStride + qsizetype(onTarget.left()) * 4;
    const uchar* sourceRow =
        picture.constBits() + source.y() * fromStride + qsizetype(source.x()) * 4;
    for (int y = 0; y < onTarget.height(); ++y, row += toStride, sourceRow += fromStride)
        std::memcpy(row, sourceRow, bytes);
}

void CopyRows(QImage& target, QPoint at, const QImage& picture, const QRegion& region) {
    for (const QRect& rect : region)
        CopyRect(target, at, picture, rect);
}

// Whether a sibling stacked above a view hides what lies beneath it: it paints every pixel of
// its own. One that lets the view show through needs the usual repaint of what lies beneath.
bool HidesWhatLiesBeneath(const QWidget* above) {
    const bool opaque = !above->testAttribute(Qt::WA_NoSystemBackground) &&
                        (above->testAttribute(Qt::WA_OpaquePaintEvent) ||
                         (above->autoFillBackground() &&
                          above->palette().brush(above->backgroundRole()).isOpaque()));
    return opaque && above->mask().isEmpty();
}

// A child of the window, in stacking order, that overlaps some of the views.
struct Cover {
    qsizetype index;
    QRect geometry;
    bool hides;
};

// The window's visible children over area, found in one walk of its children: 44 views each
// walking ~60 siblings cost more than the rest of a pass.
std::vector<Cover> CoversOver(const QWidget* window, const QRect& area) {
    std::vector<Cover> covers;
    const QObjectList& children = window->children();
    for (qsizetype i = 0; i < children.size(); ++i) {
        // isWidgetType(), not a cast through the meta-object.
        if (!children[i]->isWidgetType())
            continue;
        const auto* child = static_cast<const QWidget*>(children[i]);
        if (child->isWindow() || !child->isVisible() || !child->geometry().intersects(area))
            continue;
        covers.push_back({i, child->geometry(), HidesWhatLiesBeneath(child)});
    }
    return covers;
}

// rect less cut, if that is still one rectangle: cut spans rect's width or height and lies at
// one end of it, as the status line lies over the bars' top row.
std::optional<QRect> Less(QRect rect, const QRect& cut) {
    const QRect over = rect & cut;
    if (over.isEmpty())
        return rect;
    if (over == rect)
        return QRect();
    if (over.left() == rect.left() && over.right() == rect.right()) {
        if (over.top() == rect.top()) {
            rect.setTop(over.bottom() + 1);
            return rect;
        }
        if (over.bottom() == rect.bottom()) {
            rect.setBottom(over.top() - 1);
            return rect;
        }
    }
    if (over.top() == rect.top() && over.bottom() == rect.bottom()) {
        if (over.left() == rect.left()) {
            rect.setLeft(over.right() + 1);
            return rect;
        }
        if (over.right() == rect.right()) {
            rect.setRight(over.left() - 1);
            return rect;
        }
    }
    return std::nullopt;
}

// What of the view's picture shows, in the window's coordinates: the picture's part of the view
// less the siblings stacked above it. A rectangle where it stays one (every pass of the
// visualiser), else a region.
struct Showing {
    QRect rect;
    QRegion region; // used when !isRect
    bool isRect = true;
    bool isEmpty() const { return isRect ? rect.isEmpty() : region.isEmpty(); }
};

// Empty if a sibling that lets the view show through lies above it.
Showing ShowingPart(const ImageView* view, qsizetype index, const std::vector<Cover>& covers) {
    Showing showing;
    showing.rect = view->geometry() & QRect(view->pos(), view->image().size());
    for (const Cover& above : covers) {
        if (above.index <= index || !above.geometry.intersects(view->geometry()))
            continue;
        if (!above.hides)
            return {};
        if (!showing.isRect) {
            showing.region -= above.geometry;
        } else if (const std::optional<QRect> less = Less(showing.rect, above.geometry)) {
            showing.rect = *less;
        } else {
            showing.region = QRegion(showing.rect) - above.geometry;
            showing.isRect = false;
        }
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
    QWidget* window = nullptr;
    QRect area;
    for (ImageView* view : views) {
        QWidget* parent = view->parentWidget();
        if (parent && parent->isWindow() && (!window || parent == window)) {
            window = parent;
            area |= view->geometry();
        }
    }
    std::vector<Cover> covers;
    if (window)
        covers = CoversOver(window, area);

    std::vector<std::pair<ImageView*, Showing>> direct;
    std::vector<ImageView*> usual;
    // The paint and flush cover the bounding rectangle of the showing parts: the pixels between
    // them are already the window's own, and one rectangle is one request to the display, where
    // 44 cost a clip list and a request each. A translucent window's store clears what is to be
    // painted, so there only the showing parts themselves.
    const bool exact = window && window->testAttribute(Qt::WA_TranslucentBackground);
    QRect bounds;
    QRegion exactRegion;
    for (ImageView* view : views) {
        Showing showing;
        if (view->parentWidget() == window && view->isVisible() && view->updatesEnabled() &&
            view->mask().isEmpty()) {
            const auto it = std::find_if(covers.begin(), covers.end(), [&](const Cover& c) {
                return window->children()[c.index] == view;
            });
            if (it != covers.end())
                showing = ShowingPart(view, it->index, covers);
        }
        if (showing.isEmpty()) {
            usual.push_back(view);
            continue;
        }
        if (exact)
            exactRegion += showing.isRect ? QRegion(showing.rect) : showing.region;
        else
            bounds |= showing.isRect ? showing.rect : showing.region.boundingRect();
        direct.emplace_back(view, std::move(showing));
    }
    const QRegion region = exact ? exactRegion : QRegion(bounds);

    QBackingStore* store = window ? window->backingStore() : nullptr;
    QWindow* handle = window ? window->windowHandle() : nullptr;
    bool painted = false;
    if (!direct.empty() && store && handle && handle->isExposed() && window->updatesEnabled() &&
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
                for (const auto& [view, showing] : direct) {
                    // Window coordinates: the picture's corner lies at the view's position.
                    const QPoint at = view->pos();
                    if (showing.isRect)
                        CopyRect(*target, at, view->image(), showing.rect.translated(-at));
                    else
                        CopyRows(*target, at, view->image(), showing.region.translated(-at));
                }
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
