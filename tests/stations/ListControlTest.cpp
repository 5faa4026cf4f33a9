// The list control kind on real widgets: which control events each user action raises, in
// which order, and what the list's text is when each one is raised.
#include "ListControl.h"
#include "ControlEvents.h"
#include "ControlRegistry.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Zero is a usable control number here: events must carry it and the lookup by number must find
// the list under it.
constexpr int kNumber = 0;

// Records each control event as a pair, the control's number and the list's text at that moment.
// The events carry no kind, so the tests tell a change from a click by how many entries arrive and
// in which situation. Tests act through click and doubleClick, then drain the record with
// takeTexts.
class ListControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->setFixedSize(450, 480);
        QPalette dark = window_->palette(); // the playlist window's colour must not reach the list
        dark.setColor(QPalette::Window, QColor(13, 13, 13));
        window_->setPalette(dark);
        window_->setAutoFillBackground(true);
        // The list is a child of the window, which deletes it, so the fixture keeps a plain
        // pointer and must not delete it.
        list_ =
            new ui::ListControl(window_.get(), kNumber, QRect(5, 100, 440, 350), "Address", 280);
        list_->addColumn("Name", 130);
        // The tests rely on these positions: row 0 is empty, rows 1 to 3 hold addresses, and rows
        // 4 and 5 are blank. A new row here would also change the last row index used in
        // belowRows.
        for (const char* row :
             {"", "http://one/\nOne", "http://two/\nTwo", "http://three/\nThree", "\n", "\n"})
            list_->addRow(QString::fromUtf8(row));
        // The lambda has no receiver object, so Qt calls it directly while the signal is being
        // emitted. That is why text() is the text at that very event and not a later one. Rows are
        // added before this, so filling the list leaves no entries.
        connection_ = QObject::connect(&ui::ControlEvents::instance(),
                                       &ui::ControlEvents::controlEvent, [this](int control) {
                                           controls_.push_back(control);
                                           texts_.push_back(list_->text());
                                       });
        window_->show();
        // The clicks are sent to the native window handle, which has to be on screen before it can
        // take them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    // The event source is shared and outlives the fixture, while the lambda holds this. Left
    // connected, it would write into a destroyed fixture during the next test.
    void TearDown() override { QObject::disconnect(connection_); }

    QPoint rowPoint(int row) const {
        return list_->visualRect(list_->model()->index(row, 0)).center();
    }
    // Row 5 is the last row; 40 pixels under its bottom edge is empty viewport that belongs to no
    // row.
    QPoint belowRows() const {
        const QRect last = list_->visualRect(list_->model()->index(5, 0));
        return QPoint(40, last.bottom() + 40);
    }
    QPoint inWindow(QWidget* from, QPoint p) const { return from->mapTo(window_.get(), p); }
    // Sent to the window and not to the viewport, so Qt finds the widget under the point itself as
    // it does for a real mouse. The viewport position therefore has to be mapped to the window
    // first.
    void click(QPoint viewportPos, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(window_->windowHandle(), button, {},
                          inWindow(list_->viewport(), viewportPos));
    }
    void doubleClick(QPoint viewportPos, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseDClick(window_->windowHandle(), button, {},
                           inWindow(list_->viewport(), viewportPos));
    }
    // Hands over the texts since the previous call and empties both records, so each expectation
    // covers just the actions between two calls. It also checks that each of those events came
    // from this list.
    std::vector<QString> takeTexts() {
        std::vector<QString> texts;
        texts.swap(texts_);
        for (int c : controls_)
            EXPECT_EQ(c, kNumber);
        controls_.clear();
        return texts;
    }

    std::unique_ptr<QWidget> window_;
    ui::ListControl* list_ = nullptr;
    QMetaObject::Connection connection_;
    std::vector<int> controls_;
    std::vector<QString> texts_;
};

using Texts = std::vector<QString>;

TEST_F(ListControlTest, StartsWithNothingSelectedAndTheGivenColumns) {
    EXPECT_EQ(list_->text(), "");
    // The text alone cannot show this, since an empty selection and the empty row 0 both give an
    // empty text.
    EXPECT_EQ(list_->selectedRow(), -1);
    EXPECT_EQ(list_->topLevelItemCount(), 6);
    EXPECT_EQ(list_->header()->sectionSize(0), 280);
    EXPECT_EQ(list_->header()->sectionSize(1), 130);
    EXPECT_EQ(list_->headerItem()->text(0), "Address");
    EXPECT_EQ(list_->headerItem()->text(1), "Name");
    EXPECT_EQ(ui::FindControl(kNumber), list_);
}

TEST_F(ListControlTest, LeftClickOnUnselectedRowRaisesChangeThenClick) {
    click(rowPoint(2));
    // Two entries, the change and then the click. Both already show the new address, because the
    // selection moves before the first event is raised.
    EXPECT_EQ(takeTexts(), (Texts{"http://two/", "http://two/"}));
    click(rowPoint(2));
    // The row is already selected, so there is no change and the click stands alone.
    EXPECT_EQ(takeTexts(), Texts{"http://two/"});
    click(rowPoint(1));
    EXPECT_EQ(takeTexts(), (Texts{"http://one/", "http://one/"}));
}

TEST_F(ListControlTest, RightClickSelectsLikeLeftClick) {
    click(rowPoint(3), Qt::RightButton);
    EXPECT_EQ(takeTexts(), (Texts{"http://three/", "http://three/"}));
    click(rowPoint(3), Qt::RightButton);
    EXPECT_EQ(takeTexts(), Texts{"http://three/"});
    EXPECT_EQ(list_->selectedRow(), 3);
}

TEST_F(ListControlTest, EmptySelectionIsReportedOnceUntilARowIsSelectedAgain) {
    click(belowRows());
    // Nothing was selected before either, yet the first click on empty space still raises a
    // change. The next ones raise the click only, until selecting a row makes the empty selection
    // news again.
    EXPECT_EQ(takeTexts(), (Texts{"", ""}));
    click(belowRows());
    EXPECT_EQ(takeTexts(), Texts{""});
    click(belowRows(), Qt::RightButton);
    EXPECT_EQ(takeTexts(), Texts{""});

    click(rowPoint(1));
    EXPECT_EQ(takeTexts(), (Texts{"http://one/", "http://one/"}));
    click(belowRows(), Qt::RightButton);
    EXPECT_EQ(takeTexts(), (Texts{"", ""}));
    EXPECT_EQ(list_->selectedRow(), -1);
}

TEST_F(ListControlTest, ClickBesideTheColumnsClearsTheSelection) {
    click(rowPoint(1));
    takeTexts();
    // Five pixels past the columns, 280 + 130 = 410, at the height of row 1. The check below makes
    // sure that the point is still inside the viewport.
    const QPoint beside(415, rowPoint(1).y()); // the columns end at x 410
    ASSERT_LT(beside.x(), list_->viewport()->width());
    click(beside);
    EXPECT_EQ(takeTexts(), (Texts{"", ""}));
}

TEST_F(ListControlTest, KeepsThePlatformColoursUnderAColouredWindow) {
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::Text})
        EXPECT_EQ(list_->palette().color(role), QApplication::palette().color(role)) << role;
    QHeaderView* head = list_->header();
    const QImage image = head->grab().toImage();
    // Beyond the last column the header shows its own empty end, not the window colour.
    EXPECT_NE(image.pixelColor(head->width() - 3, head->height() / 2), QColor(13, 13, 13));
}

TEST_F(ListControlTest, ClickOnAColumnTitleRaisesNothing) {
    QHeaderView* head = list_->header();
    // x 100 lies in the first column, which covers 0 to 279, and x 300 in the second, which covers
    // 280 to 409.
    for (QPoint p : {QPoint(100, head->height() / 2), QPoint(300, head->height() / 2)}) {
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, inWindow(head, p));
        QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {}, inWindow(head, p));
    }
    EXPECT_TRUE(takeTexts().empty());
    EXPECT_EQ(list_->selectedRow(), -1);
    EXPECT_EQ(list_->header()->sectionSize(0), 280);
}

TEST_F(ListControlTest, ArrowKeysRaiseAChangeForEveryRowPassed) {
    list_->setFocus();
    QTest::keyClick(list_, Qt::Key_Down);
    QTest::keyClick(list_, Qt::Key_Down);
    QTest::keyClick(list_, Qt::Key_Down);
    // The first key press lands on the empty row 0, hence the empty text. Keys raise the change
    // alone, with no click after it.
    EXPECT_EQ(takeTexts(), (Texts{"", "http://one/", "http://two/"}));
    QTest::keyClick(list_, Qt::Key_Up);
    EXPECT_EQ(takeTexts(), Texts{"http://one/"});
    QTest::keyClick(list_, Qt::Key_Home);
    QTest::keyClick(list_, Qt::Key_Up); // already at the top: nothing changes
    // One entry for two keys: Home moves from row 1 to row 0, and Up then has nowhere to go.
    EXPECT_EQ(takeTexts(), Texts{""});
}

TEST_F(ListControlTest, DoubleClicksAddOneEventAfterTheClick) {
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        SCOPED_TRACE(button == Qt::LeftButton ? "left" : "right");
        // Each button gets its own row, so that the row is still unselected when its turn comes
        // and the first double click includes a change.
        doubleClick(rowPoint(button == Qt::LeftButton ? 1 : 2));
        const QString url = button == Qt::LeftButton ? "http://one/" : "http://two/";
        // Change, click and double click. The repeat below is on a selected row and loses the
        // change, leaving two.
        EXPECT_EQ(takeTexts(), (Texts{url, url, url}));
        doubleClick(rowPoint(button == Qt::LeftButton ? 1 : 2));
        EXPECT_EQ(takeTexts(), (Texts{url, url}));
    }
}

TEST_F(ListControlTest, DraggingARowRaisesDragStartAndNoClick) {
    QWindow* w = window_->windowHandle();
    const QPoint start = inWindow(list_->viewport(), rowPoint(1));
    QTest::mousePress(w, Qt::LeftButton, {}, start);
    QTest::mouseMove(w, start + QPoint(30, 0));
    QTest::mouseMove(w, start + QPoint(60, 0));
    QTest::mouseRelease(w, Qt::LeftButton, {}, start + QPoint(60, 0));
    // The press selects the row and raises the change, and the move raises the drag start. A third
    // entry would mean that the release had raised a click as well.
    EXPECT_EQ(takeTexts(), (Texts{"http://one/", "http://one/"}));
    EXPECT_EQ(list_->selectedRow(), 1);
}

TEST_F(ListControlTest, ScrollingDoesNotChangeTheSelection) {
    click(rowPoint(1));
    takeTexts();
    list_->verticalScrollBar()->setValue(list_->verticalScrollBar()->maximum());
    EXPECT_TRUE(takeTexts().empty());
    EXPECT_EQ(list_->text(), "http://one/");
}

struct RowCase {
    const char* text;
    const char* first;
    const char* second;
};

// Text up to the first line feed goes to the first column, and text up to the second feed to the
// second column; the rest is dropped, so "a\nb\nc" shows a and b. A missing part leaves its column
// empty, and even an empty text makes a row.
TEST(ListControlRows, OneTextIsSplitAtLineFeeds) {
    const RowCase cases[] = {
        {"", "", ""},
        {"\n", "", ""},
        {"http://a:8000/x\nName", "http://a:8000/x", "Name"},
        {"only", "only", ""},
        {"\nname", "", "name"},
        {"a\nb\nc", "a", "b"},
        {"Радио\nСписок", "Радио", "Список"},
    };
    // Declared before the list so that it is destroyed after it. In the other order the parent
    // would try to delete a child that lives on the stack.
    QWidget parent;
    ui::ListControl list(&parent, 7, QRect(0, 0, 440, 350), "one", 280);
    list.addColumn("two", 130);
    for (const RowCase& c : cases)
        list.addRow(QString::fromUtf8(c.text));
    // Fatal, because the loop below uses the row number as an index into cases.
    ASSERT_EQ(list.topLevelItemCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(list.topLevelItem(i)->text(0), QString::fromUtf8(cases[i].first));
        EXPECT_EQ(list.topLevelItem(i)->text(1), QString::fromUtf8(cases[i].second));
    }
}

// The grid and the selection as drawn: grid lines in the button-face colour below the last row
// and at the right end of each column, and a selection that keeps the highlight without focus.
TEST_F(ListControlTest, PaintsGridBelowTheRowsAndKeepsTheHighlightWithoutFocus) {
    click(rowPoint(2));
    takeTexts();
    QWidget other(window_.get());
    other.setFocusPolicy(Qt::StrongFocus);
    other.setGeometry(0, 0, 5, 5);
    other.show();
    // Another widget has to take the focus, since the highlight is to be checked while the list is
    // without it.
    other.setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(list_->hasFocus());

    QWidget* area = list_->viewport();
    const QImage image = area->grab().toImage();
    const QColor grid = list_->palette().color(QPalette::Active, QPalette::Button);
    const QColor highlight = list_->palette().color(QPalette::Active, QPalette::Highlight);
    // If the two colours were equal, the line checks below would pass on an empty background.
    ASSERT_NE(grid, list_->palette().color(QPalette::Base));

    const QRect row = list_->visualRect(list_->model()->index(2, 0));
    EXPECT_EQ(image.pixelColor(150, row.center().y()), highlight);

    const int pitch = row.height();
    const int lastBottom = list_->visualRect(list_->model()->index(5, 0)).bottom();
    // The lines go on below the rows at the same spacing, starting from the last row's bottom
    // pixel. With rows 20 pixels high, the six rows end at y 119 and the next lines are at 139 and
    // 159.
    for (int y = lastBottom; y < area->height(); y += pitch) {
        EXPECT_EQ(image.pixelColor(150, y), grid) << "row line at y " << y;
        EXPECT_EQ(image.pixelColor(420, y), grid) << "row line beyond the columns at y " << y;
        // The pixel just below a line must differ, or an area filled with the grid colour would
        // pass too.
        if (y + 1 < area->height()) {
            EXPECT_NE(image.pixelColor(150, y + 1), grid) << "between lines at y " << y + 1;
        }
    }
    // The last pixel of each column: 280 - 1 = 279 and 280 + 130 - 1 = 409. The heights sample the
    // selected row, where the line must show over the highlight, the space just under the rows,
    // and the bottom of the viewport.
    for (int x : {279, 409})
        for (int y : {row.center().y(), lastBottom + pitch / 2, area->height() - 2})
            EXPECT_EQ(image.pixelColor(x, y), grid) << "column line at " << x << "," << y;
    EXPECT_NE(image.pixelColor(300, lastBottom + pitch / 2), grid);
}

} // namespace

namespace {

// Platforms whose inactive highlight differs (or is absent) must still show the selection
// while the list does not have the focus.
TEST(ListControlHighlight, SelectedRowKeepsTheActiveHighlightWithoutFocus) {
    // The application palette is shared by the whole process, so it is kept here and set back
    // after the block, when the widgets are gone.
    const QPalette saved = QApplication::palette();
    QPalette pale = saved;
    pale.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 90, 200));
    // With the inactive highlight equal to the base colour, a list that painted with the inactive
    // group would show no selection at all.
    pale.setColor(QPalette::Inactive, QPalette::Highlight, pale.color(QPalette::Base));
    QApplication::setPalette(pale);
    {
        QWidget window;
        window.setFixedSize(450, 480);
        auto* list = new ui::ListControl(&window, 5, QRect(5, 100, 440, 350), "one", 280);
        list->addColumn("two", 130);
        list->addRow("a\nb");
        list->addRow("c\nd");
        QWidget other(&window);
        other.setFocusPolicy(Qt::StrongFocus);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        list->setCurrentItem(list->topLevelItem(1));
        other.setFocus();
        QApplication::processEvents();
        ASSERT_FALSE(list->hasFocus());
        const QImage image = list->viewport()->grab().toImage();
        const QRect row = list->visualRect(list->model()->index(1, 0));
        EXPECT_EQ(image.pixelColor(150, row.center().y()), QColor(0, 90, 200));
    }
    QApplication::setPalette(saved);
}

} // namespace
