// The playlist window of the real program in-process, over the recording engine: which URLs
// each mouse and keyboard action on the station list opens, in which order, and what the
// status line shows; and what opening, replacing and closing the window leave behind.

#include "ControlNumbers.h"
#include "ListControl.h"
#include "ProgramInProcess.h"
#include "StationTable.h"
#include "StreamControl.h"

#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testsupport::RecordingEngine;
using Urls = std::vector<std::string>;

// Expected after an opening from the list, for an empty URL as well as for a station.
const QString PlaylistStatus = QStringLiteral("Станция :    Плейлист    128 kbps");

std::string RowUrl(int row) {
    return stations::StationTable[row].url;
}

class PlaylistEvents : public ProgramInProcess {
  protected:
    void SetUp() override {
        ProgramInProcess::SetUp();
        ASSERT_NO_FATAL_FAILURE(Open());
    }

    // Used for the first opening and for replacing the window. The list has to be looked up anew
    // each time, because the one from the previous window is destroyed with it.
    void Open() {
        ASSERT_NO_FATAL_FAILURE(OpenWithLink(ids::PlaylistLink, ids::PlaylistWindow));
        list = qobject_cast<ui::ListControl*>(ui::FindControl(ids::StationList));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->window(), window);
    }

    QPoint RowPoint(int row) {
        // The 54 rows do not fit into the viewport. Without scrolling first, the rectangle of a
        // distant row would lie outside it and the click would miss the row.
        list->scrollToItem(list->topLevelItem(row));
        return list->visualRect(list->model()->index(row, 0)).center();
    }
    void At(QPoint viewportPos, Qt::MouseButton button, bool twice = false) {
        // Clicks go through the native window, as a real mouse would, so the viewport position is
        // mapped to window coordinates.
        const QPoint p = list->viewport()->mapTo(window, viewportPos);
        if (twice)
            QTest::mouseDClick(window->windowHandle(), button, {}, p);
        else
            QTest::mouseClick(window->windowHandle(), button, {}, p);
    }
    void ClickRow(int row, Qt::MouseButton button = Qt::LeftButton) { At(RowPoint(row), button); }
    // Beside the rows: right of the last column, left of the scroll bar.
    QPoint Beside() {
        // Where the second column starts plus its width, 280 + 130 = 410 when not scrolled
        // sideways. The point is 4 pixels further right, and the check makes sure that it does not
        // fall on the scroll bar.
        const int columnsEnd =
            list->header()->sectionViewportPosition(1) + list->header()->sectionSize(1);
        EXPECT_LT(columnsEnd + 4, list->viewport()->width());
        return QPoint(columnsEnd + 4, list->viewport()->height() / 2);
    }
    // URLs opened since the last call.
    Urls Opened() {
        // The engine's list of URLs keeps growing, and seen remembers how much of it was already
        // returned. After a first click with two openings seen is 2, so the next call starts at
        // the third URL. A call whose result is dropped just skips what came before.
        const Urls all = RecordingEngine::OpenedUrls();
        Urls fresh(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        return fresh;
    }

    // Turns null when the window is replaced or closed, so a test can see that the old list was
    // really destroyed.
    QPointer<ui::ListControl> list;
    std::size_t seen = 0;
};

TEST_F(PlaylistEvents, OpensCentredWithAllRowsNothingSelectedAndNothingPlayed) {
    EXPECT_EQ(window->windowTitle(), "Плейлист");
    EXPECT_EQ(window->size(), QSize(450, 480));
    EXPECT_EQ(list->geometry(), QRect(5, 100, 440, 350));
    EXPECT_EQ(list->topLevelItemCount(), 54);
    EXPECT_EQ(list->headerItem()->text(0), "   http  адресс  FM  радиостанций");
    EXPECT_EQ(list->headerItem()->text(1), "Название");
    EXPECT_EQ(list->header()->sectionSize(0), 280);
    EXPECT_EQ(list->header()->sectionSize(1), 130);
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    for (int row = 0; row < 54; ++row) {
        const stations::StationRow& r = stations::StationTable[row];
        EXPECT_EQ(list->topLevelItem(row)->text(0), QString::fromUtf8(r.url)) << row;
        EXPECT_EQ(list->topLevelItem(row)->text(1), QString::fromUtf8(r.name)) << row;
    }
    auto* header = qobject_cast<ui::ImageView*>(ui::FindControl(ids::PlaylistHeaderView));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->geometry(), QRect(0, 0, 450, 100));
    EXPECT_FALSE(header->image().isNull());
    EXPECT_EQ(list->selectedRow(), -1);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    // Filling and showing the list must not raise an event that reaches the engine, or opening the
    // playlist would change what is playing.
    EXPECT_TRUE(Opened().empty());
}

TEST_F(PlaylistEvents, AClickOnAnUnselectedRowOpensItTwiceOnTheSelectedRowOnce) {
    ClickRow(3);
    // The change opens the URL and the click opens it again. On a row that is already selected
    // only the click remains, so it is opened once.
    EXPECT_EQ(Opened(), (Urls{RowUrl(3), RowUrl(3)}));
    EXPECT_EQ(playback::CurrentStream.load(), 2u);
    EXPECT_EQ(RecordingEngine::State(1), "none"); // the first opening was freed by the second
    EXPECT_EQ(RecordingEngine::State(2), "playing");
    EXPECT_EQ(ui::ControlText(ids::StatusLine), PlaylistStatus);

    ClickRow(3);
    EXPECT_EQ(Opened(), Urls{RowUrl(3)});
    ClickRow(15);
    EXPECT_EQ(Opened(), (Urls{RowUrl(15), RowUrl(15)}));
}

TEST_F(PlaylistEvents, ArrowKeysOpenEveryRowPassed) {
    list->setFocus();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    // The first key press selects row 0, whose URL is empty, and that is opened like the others.
    // Each row passed is opened once, as keys raise no click.
    EXPECT_EQ(Opened(), (Urls{"", RowUrl(1), RowUrl(2), RowUrl(3)}));
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(Opened(), Urls{RowUrl(2)});
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(Opened(), Urls{""}); // the last of the eight empty rows
}

TEST_F(PlaylistEvents, AClickBesideTheRowsOpensTheEmptyUrlTwiceTheFirstTimeThenOnce) {
    At(Beside(), Qt::LeftButton);
    // The first click on empty space counts as a change although nothing was selected, so there
    // are two openings; the second click adds just one.
    EXPECT_EQ(Opened(), (Urls{"", ""}));
    At(Beside(), Qt::LeftButton);
    EXPECT_EQ(Opened(), Urls{""});
    ClickRow(4);
    EXPECT_EQ(Opened(), (Urls{RowUrl(4), RowUrl(4)}));
    At(Beside(), Qt::RightButton);
    EXPECT_EQ(Opened(), (Urls{"", ""}));
    EXPECT_EQ(list->selectedRow(), -1);
    // Opening the empty URL replaced the station from row 4 and left no current stream.
    EXPECT_EQ(playback::CurrentStream.load(), 0u);
}

TEST_F(PlaylistEvents, BlankAndEmptyRowsSilenceThePlayerWithThePlaylistStatus) {
    ClickRow(5);
    // Makes sure that a station is playing first, since otherwise the zero after row 9 would prove
    // nothing.
    ASSERT_NE(playback::CurrentStream.load(), 0u);
    for (int row : {9, 50}) {
        SCOPED_TRACE(row);
        ClickRow(row);
        // A click on an unselected row opens twice; the last opening decides what the player is
        // left with.
        EXPECT_EQ(Opened().back(), "");
        EXPECT_EQ(playback::CurrentStream.load(), 0u);
        EXPECT_EQ(ui::ControlText(ids::StatusLine), PlaylistStatus);
    }
}

TEST_F(PlaylistEvents, AClickOnAColumnTitleOpensNothing) {
    QHeaderView* head = list->header();
    // One point in each column title: the first column ends at 280 and the second at 410.
    for (int x : {60, 300}) {
        const QPoint p = head->mapTo(window, QPoint(x, head->height() / 2));
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, p);
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, p);
    }
    EXPECT_TRUE(Opened().empty());
    EXPECT_EQ(list->selectedRow(), -1);
}

TEST_F(PlaylistEvents, RightClicksDoubleClicksAndDragsOpenTheRowForEachEvent) {
    ClickRow(6, Qt::RightButton);
    // Each part of this test starts on a row that is not yet selected, so its first action
    // includes the change; the repeat on the same row shows the count without it.
    EXPECT_EQ(Opened(), (Urls{RowUrl(6), RowUrl(6)}));
    ClickRow(6, Qt::RightButton);
    EXPECT_EQ(Opened(), Urls{RowUrl(6)});

    At(RowPoint(7), Qt::LeftButton, true); // change, click, double click
    EXPECT_EQ(Opened(), (Urls{RowUrl(7), RowUrl(7), RowUrl(7)}));
    At(RowPoint(7), Qt::RightButton, true); // right click, right double click
    EXPECT_EQ(Opened(), (Urls{RowUrl(7), RowUrl(7)}));

    const QPoint start = list->viewport()->mapTo(window, RowPoint(8));
    QWindow* w = window->windowHandle();
    QTest::mousePress(w, Qt::LeftButton, {}, start);
    QTest::mouseMove(w, start + QPoint(20, 0));
    QTest::mouseMove(w, start + QPoint(40, 0));
    QTest::mouseRelease(w, Qt::LeftButton, {}, start + QPoint(40, 0));
    EXPECT_EQ(Opened(), (Urls{RowUrl(8), RowUrl(8)})); // change, drag start; no click
}

TEST_F(PlaylistEvents, OpeningAgainReplacesTheWindowScrolledToTheTopWithNothingSelected) {
    ClickRow(40);
    // The list must be scrolled down here, or finding it at the top afterwards would not show that
    // the new window starts afresh.
    ASSERT_GT(list->verticalScrollBar()->value(), 0);
    const QPointer<ui::Window> first = window;
    const QPointer<ui::ListControl> firstList = list;
    first->move(0, 0);
    // Drops the openings made by the click on row 40, so that the check at the end covers the new
    // window alone.
    Opened();
    const QPoint centre = first->screen()->availableGeometry().center();

    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(firstList.isNull());
    EXPECT_NE(window, first);
    EXPECT_LE((window->geometry().center() - centre).manhattanLength(), 2);
    EXPECT_EQ(list->selectedRow(), -1);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(Opened().empty());
    // Replacing the window leaves the stream started from the old one running.
    EXPECT_EQ(RecordingEngine::State(playback::CurrentStream.load()), "playing");
}

TEST_F(PlaylistEvents, ClosingTheWindowLeavesTheStationPlaying) {
    ClickRow(12);
    const std::uint32_t playing = playback::CurrentStream.load();
    const auto callsBefore = RecordingEngine::Calls().size();
    window->close(); // the close box: the program's close handling destroys the window
    // The window need not be gone when close returns, so the event loop gets up to two seconds to
    // finish destroying it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000));
    EXPECT_EQ(ui::FindControl(ids::StationList), nullptr);
    // The engine gets no call at all during the close, not even one that would leave the same
    // stream playing in the end.
    EXPECT_EQ(RecordingEngine::Calls().size(), callsBefore);
    EXPECT_EQ(playback::CurrentStream.load(), playing);
    EXPECT_EQ(RecordingEngine::State(playing), "playing");
    // Fatal, because the next line dereferences the result. Closing the playlist must leave the
    // main window open.
    ASSERT_NE(ui::FindWindow(ids::MainWindow), nullptr);
    EXPECT_TRUE(ui::FindWindow(ids::MainWindow)->isVisible());
}

} // namespace
