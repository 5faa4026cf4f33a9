#pragma once
// A fixture for window tests in-process: the real start-up, MainWindow and dispatch over the
// recording engine, on Qt's offscreen platform.

#include "ControlRegistry.h"
#include "Controls.h"
#include "RecordingEngine.h"
#include "StartUp.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

class ProgramInProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::RecordingEngine::Reset();
        app::StartUp();
    }
    void TearDown() override {
        app::ShutDown();
        QCoreApplication::processEvents();
    }
    // Clicks `link` of MainWindow as the user does and waits for window `number` to show.
    void OpenWithLink(int link, int number) {
        QWidget* w = ui::FindControl(link);
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(2, 2));
        window = ui::FindWindow(number);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    QPointer<ui::Window> window;
};
