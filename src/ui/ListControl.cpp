#include "ListControl.h"

#include "ControlEvents.h"
#include "ControlRegistry.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace ui {
namespace {

// The platform's list colours, whatever colours the parent window has set (they would reach
// the header's empty end and the item view's frame otherwise). The selected row keeps its
// highlight without the focus.
QPalette ListPalette() {
    QPalette pal = QApplication::palette();
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = static_cast<QPalette::ColorGroup>(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = static_cast<QPalette::ColorRole>(r);
            if (role != QPalette::NoRole)
                pal.setBrush(group, role, pal.brush(group, role)); // pins it against the parent's
        }
    }
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setBrush(QPalette::Inactive, role, pal.brush(QPalette::Active, role));
    return pal;
}

} // namespace

ListControl::ListControl(QWidget* parent, int number, QRect rect, const QString& firstColumnTitle,
                         int firstColumnWidth)
    : QTreeWidget(parent), number_(number) {
    setGeometry(rect);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setIconSize(QSize(0, 0));

    setPalette(ListPalette());

    QHeaderView* head = header();
    head->setSectionsMovable(false);
    head->setSectionsClickable(false);
    head->setSortIndicatorShown(false);
    head->setStretchLastSection(false);
    head->setSectionResizeMode(QHeaderView::Interactive);
    head->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    addColumn(firstColumnTitle, firstColumnWidth);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ListControl::onSelectionChanged);
    // A number names one control at a time: an earlier holder goes first.
    if (QWidget* old = FindControl(number_); old && old != this)
        delete old;
    RegisterControl(number_, this);
}

ListControl::~ListControl() {
    UnregisterControl(number_, this);
}

void ListControl::addColumn(const QString& title, int width) {
    titles_.append(title);
    setColumnCount(titles_.size());
    setHeaderLabels(titles_);
    header()->resizeSection(titles_.size() - 1, width);
}

void ListControl::addRow(const QString& text) {
    const QStringList pieces = text.split(QLatin1Char('\n'));
    QStringList columns;
    for (int c = 0; c < columnCount(); ++c)
        columns.append(c < pieces.size() ? pieces[c] : QString());
    auto* item = new QTreeWidgetItem(columns); // owned by the list once added
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    addTopLevelItem(item);
}

int ListControl::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString ListControl::text() const {
    const int row = selectedRow();
    return row < 0 ? QString() : topLevelItem(row)->text(0);
}

bool ListControl::raiseEvent() {
    QPointer<ListControl> self(this);
    ControlEvents::instance().raise(number_);
    return !self.isNull();
}

void ListControl::onSelectionChanged() {
    const int row = selectedRow();
    if (row < 0) {
        // Selecting the same row again later is a change of its own.
        reportedRow_ = -1;
        return;
    }
    if (row == reportedRow_)
        return;
    reportedRow_ = row;
    emptyReported_ = false;
    raiseEvent();
}

bool ListControl::selectAt(QPoint pos) {
    const QModelIndex index = indexAt(pos);
    if (index.isValid()) {
        QPointer<ListControl> self(this);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
        return !self.isNull();
    }
    selectionModel()->clearSelection();
    if (emptyReported_)
        return true;
    emptyReported_ = true;
    return raiseEvent();
}

// The mouse is handled here rather than by the item view, whose press and release logic would
// neither clear the selection on a click beside the rows nor keep the order change, click.
void ListControl::mousePressEvent(QMouseEvent* event) {
    pendingClick_ = Qt::NoButton;
    dragCandidate_ = false;
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    pressPos_ = event->position().toPoint();
    const bool onRow = indexAt(pressPos_).isValid();
    if (!selectAt(pressPos_))
        return;
    pendingClick_ = button;
    dragCandidate_ = button == Qt::LeftButton && onRow;
}

void ListControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != pendingClick_)
        return;
    pendingClick_ = Qt::NoButton;
    dragCandidate_ = false;
    raiseEvent();
}

// Qt delivers press, release, double click, release; the second release raises nothing, so a
// double click raises change (if any), click, double click.
void ListControl::mouseDoubleClickEvent(QMouseEvent* event) {
    pendingClick_ = Qt::NoButton;
    dragCandidate_ = false;
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    if (!selectAt(event->position().toPoint()))
        return;
    raiseEvent();
}

void ListControl::mouseMoveEvent(QMouseEvent* event) {
    if (!dragCandidate_ || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - pressPos_).manhattanLength() <
        QApplication::startDragDistance())
        return;
    // A drag is not a click.
    dragCandidate_ = false;
    pendingClick_ = Qt::NoButton;
    raiseEvent();
}

void ListControl::focusInEvent(QFocusEvent* event) {
    // The item view would make the first row current on focus, so that the first arrow key
    // skipped it; without a current row the first Down selects row 0.
    const bool hadCurrent = currentIndex().isValid();
    QTreeWidget::focusInEvent(event);
    if (!hadCurrent)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void ListControl::paintEvent(QPaintEvent* event) {
    QTreeWidget::paintEvent(event);
    paintGrid();
}

// Grid lines in the button-face colour: one at the bottom of every row, continued at the row
// pitch below the last row, and one at the right end of every column, down to the bottom.
void ListControl::paintGrid() {
    QWidget* area = viewport();
    QPainter painter(area);
    painter.setPen(palette().color(QPalette::Active, QPalette::Button));
    const int width = area->width();
    const int height = area->height();

    if (topLevelItemCount() > 0) {
        const QRect first = visualRect(model()->index(0, 0));
        const int pitch = first.height();
        if (pitch > 0) {
            // Rows above the view scrolled out of sight: start at the first bottom in view.
            int k = first.top() < 0 ? (-first.top()) / pitch : 0;
            for (int y = first.top() + (k + 1) * pitch - 1; y < height; y += pitch)
                painter.drawLine(0, y, width - 1, y);
        }
    }

    const QHeaderView* head = header();
    for (int visual = 0; visual < head->count(); ++visual) {
        const int logical = head->logicalIndex(visual);
        if (head->isSectionHidden(logical))
            continue;
        const int x = head->sectionViewportPosition(logical) + head->sectionSize(logical) - 1;
        if (x >= 0 && x < width)
            painter.drawLine(x, 0, x, height - 1);
    }
}

} // namespace ui
