/*
 * Checks LongOperation with a counting program-end hook. A requested end stops the running work
 * and runs only once the operation is destroyed. An end requested while idle runs later, and only
 * once. The progress callback takes the total it is given. While an operation lives, its parent
 * form ignores clicks, keys and closing, but windows the work opens and the progress dialog's
 * cancel button still answer.
 */
#include "widgets/longoperation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using talvera::widgets::LongOperation;

namespace {

// Counts the calls of the program-end hook; the destructor clears the hook so a later test's
// request never reaches a destroyed scope.
struct ProgramEndScope {
    int ends = 0;
    ProgramEndScope() { talvera::widgets::setProgramEnd([this] { ++ends; }); }
    ~ProgramEndScope() { talvera::widgets::setProgramEnd({}); }
};

} // namespace

TEST(LongOperationTest, AnEndAskedDuringTheWorkStopsItAndRunsOnceTheWorkIsGone)
{
    ProgramEndScope scope;
    {
        LongOperation operation(nullptr, QStringLiteral("Importando"), 10);
        EXPECT_TRUE(operation.step(1, QStringLiteral("Hospitais")));
        talvera::widgets::requestProgramEnd();
        // Once an end has been asked, the next step reports false and the operation counts as
        // stopped.
        EXPECT_FALSE(operation.step(2));
        EXPECT_TRUE(operation.stopped());
        QCoreApplication::processEvents();
        EXPECT_EQ(scope.ends, 0) << "the end waits for the work to unwind";
    }
    // The end is queued until the operation leaves its scope, so the test polls for up to 1000 ms
    // instead of checking at once.
    QTRY_COMPARE_WITH_TIMEOUT(scope.ends, 1, 1000);
    EXPECT_FALSE(talvera::widgets::longOperationRunning());
}

TEST(LongOperationTest, AnEndAskedWhileIdleRunsAtOnceButNotInsideTheCaller)
{
    ProgramEndScope scope;
    talvera::widgets::requestProgramEnd();
    // Two requests still give a single end, and neither runs inside the requesting call.
    talvera::widgets::requestProgramEnd();
    EXPECT_EQ(scope.ends, 0);
    QTRY_COMPARE_WITH_TIMEOUT(scope.ends, 1, 1000);
}

TEST(LongOperationTest, TheProgressCallbackTakesTheTotalItIsGiven)
{
    ProgramEndScope scope;
    LongOperation operation(nullptr, QStringLiteral("Gravando"));
    const auto progress = operation.progress();
    // The operation was built without a total, so each call's own total sets the scale; it returns
    // true while nothing has stopped it.
    EXPECT_TRUE(progress(50, 100));
    EXPECT_TRUE(progress(100, 100));
    EXPECT_FALSE(operation.stopped());
}

TEST(LongOperationTest, OnlyTheProgressWindowTakesInputWhileTheWorkRuns)
{
    QDialog form;
    auto* ok = new QPushButton(QStringLiteral("OK"), &form);
    (new QVBoxLayout(&form))->addWidget(ok);
    form.show();
    int clicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&clicks] { ++clicks; });
    {
        LongOperation operation(&form, QStringLiteral("Importando"), 10);
        // A click queued before the work next lets events through.
        const QPointF centre = QRectF(ok->rect()).center();
        // The press and release are posted before the step, so they arrive when the step lets
        // events through, and the form must drop them.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(ok, new QMouseEvent(type, centre, ok->mapToGlobal(centre), Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                             : Qt::NoButton,
                                                            Qt::NoModifier));
        EXPECT_TRUE(operation.step(1));
        QTest::mouseClick(ok, Qt::LeftButton);
        QTest::keyClick(ok, Qt::Key_Space);
        QTest::keyClick(&form, Qt::Key_Escape);
        QCloseEvent closeBox;
        // The close box is simulated by sending the close event straight to the form.
        QApplication::sendEvent(&form, &closeBox);
        EXPECT_EQ(clicks, 0);
        EXPECT_TRUE(form.isVisible()) << "neither Esc nor the close box closed the form";

        // A window opened by the work itself (a message box) answers.
        QPushButton later(QStringLiteral("Sim"));
        later.show();
        int laterClicks = 0;
        QObject::connect(&later, &QPushButton::clicked, [&laterClicks] { ++laterClicks; });
        QTest::mouseClick(&later, Qt::LeftButton);
        EXPECT_EQ(laterClicks, 1);

        // And so does the progress window's "Cancelar".
        auto* progress = form.findChild<QProgressDialog*>();
        ASSERT_NE(progress, nullptr);
        progress->show();
        auto* cancel = progress->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Clicking Cancelar makes the next step report false.
        EXPECT_FALSE(operation.step(2));
        EXPECT_TRUE(operation.stopped());
    }
    // With the operation destroyed, the form's own click counts again.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(clicks, 1) << "the form takes input again once the work is gone";
}
