/*
 * Tests that a prompter wrapping a scripted one holds message boxes back while a Handling guard
 * lives, and shows them later from the event loop. Guards nest, and handling() stays true until
 * the outermost one ends. Questions asked under a guard are answered no or empty and never reach
 * the wrapped prompter. A message still queued when its owner QObject is destroyed is never shown.
 */
#include "common/fakes/ScriptedPrompter.h"
#include "monitor/core/DeferredBoxPrompter.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

TEST(DeferredBoxPrompter, WhileADatagramIsHandledAMessageWaitsForTheEventLoop)
{
    ScriptedPrompter shown;
    QObject owner;
    DeferredBoxPrompter prompter(shown, owner);
    {
        const DeferredBoxPrompter::Handling handling(prompter);
        prompter.message(Prompter::Box::Warning, "first");
        {
            // The inner guard ends first, yet handling() is still true afterwards, so guards count
            // their depth rather than toggle one flag.
            const DeferredBoxPrompter::Handling nested(prompter);
            prompter.message(Prompter::Box::Plain, "second");
        }
        EXPECT_TRUE(prompter.handling());
        EXPECT_TRUE(shown.shown.isEmpty());
    }
    EXPECT_FALSE(prompter.handling());
    // Held-back boxes appear only once the event loop runs; qWaitFor spins it until both reach the
    // scripted prompter.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.shown.size() == 2; }, 5000));
    EXPECT_EQ(shown.texts("warning"), QStringList{"first"});
    EXPECT_EQ(shown.texts("plain"), QStringList{"second"});

    prompter.message(Prompter::Box::Information, "now");
    EXPECT_EQ(shown.texts("information"), QStringList{"now"}) << "outside the handling a box opens at once";
}

TEST(DeferredBoxPrompter, AQuestionWhileADatagramIsHandledIsAnsweredNoWithoutABox)
{
    ScriptedPrompter shown;
    QObject owner;
    DeferredBoxPrompter prompter(shown, owner);
    // The answers are queued before the guard. The true and "typed" returned afterwards show that
    // the guarded questions never consumed them.
    shown.confirmAnswers << true;
    shown.inputAnswers << QString("typed");
    {
        const DeferredBoxPrompter::Handling handling(prompter);
        EXPECT_FALSE(prompter.confirm("Reboot?"));
        EXPECT_FALSE(prompter.inputText("Name", "New name"));
        EXPECT_FALSE(prompter.saveFileName("Save", "/tmp/x.txt", "*.txt"));
    }
    EXPECT_TRUE(shown.shown.isEmpty());
    EXPECT_TRUE(prompter.confirm("Reboot?"));
    EXPECT_EQ(prompter.inputText("Name", "New name"), QString("typed"));
}

TEST(DeferredBoxPrompter, AMessageStillQueuedWhenItsOwnerGoesIsNotShown)
{
    ScriptedPrompter shown;
    auto owner = std::make_unique<QObject>();
    DeferredBoxPrompter prompter(shown, *owner);
    {
        const DeferredBoxPrompter::Handling handling(prompter);
        prompter.message(Prompter::Box::Warning, "late");
    }
    // The owner goes before the event loop has run, while the held-back message is still queued.
    owner.reset();
    // Runs the queued call the message left behind; nothing waits on the clock.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.shown.isEmpty());
}
